#pragma once

#include <QString>

namespace velquor {

// The operating system the application behaves as; tests set another value to
// exercise the other systems' paths.
enum class OperatingSystem { Linux, Windows, MacOS, Other };

OperatingSystem currentOs();
void setCurrentOs(OperatingSystem os);
void resetCurrentOs();
// The desktops (Linux, Windows, macOS): F11 and the settings screen's
// full-screen switch control the window.
bool hasWindowControl(OperatingSystem os);
// Windows and macOS keep the window hidden until the window control has it
// ready; Linux and the rest let the platform show it as usual.
bool showsWhenReady(OperatingSystem os);
QString osName(OperatingSystem os);

}  // namespace velquor

namespace velquor {

class WindowControl;
class WakeLock;

// The platform facilities the root view uses; installed once by the application
// (or by a test) before the first screen is built.
class PlatformServices {
 public:
  static void install(WindowControl* windowControl, WakeLock* wakeLock);
  static WindowControl* windowControl();
  static WakeLock* wakeLock();
};

}  // namespace velquor
