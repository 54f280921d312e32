# Fails when a program that must run on a machine without a desktop needs a
# graphical library at run time: reads the ELF's NEEDED entries with objdump.
# Usage: cmake -DOBJDUMP=objdump -DPROGRAM=path/to/program -P check_needed.cmake
# Qt modules are allowed by name (Core, Network, Sql); anything else of Qt, and
# the sound, GLib and X/Wayland/GL libraries the app brings, is refused.
foreach(var OBJDUMP PROGRAM)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
                OUTPUT_VARIABLE headers ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM}: ${errors}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" entries "${headers}")
if(NOT entries)
  message(FATAL_ERROR "${PROGRAM}: no NEEDED entries read; is it a dynamic ELF?")
endif()
set(refused "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "NEEDED +" "" lib "${entry}")
  string(STRIP "${lib}" lib)
  message(STATUS "${lib}")
  if(lib MATCHES "^libQt6" AND NOT lib MATCHES "^libQt6(Core|Network|Sql)\\.so")
    list(APPEND refused ${lib})
  elseif(lib MATCHES "^lib(QCoro6(Qml|Quick|DBus)|pulse|gio|glib|gobject|gst|GL|EGL|OpenGL|X11|xcb|xkbcommon|wayland|asound|dbus)")
    list(APPEND refused ${lib})
  endif()
endforeach()
if(refused)
  message(FATAL_ERROR "${PROGRAM} needs graphical or desktop libraries at run time: ${refused}")
endif()
