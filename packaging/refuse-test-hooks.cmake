# Read by cpack in a tree configured with VELQUOR_TEST_HOOKS=ON.
message(FATAL_ERROR "This build tree has VELQUOR_TEST_HOOKS=ON, whose panel honours VELQUOR_POLL_PERIOD_MS; "
                    "build the package from a tree configured with -DVELQUOR_TEST_HOOKS=OFF (see README).")
