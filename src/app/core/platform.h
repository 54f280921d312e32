#pragma once

#include <QString>

namespace velquor {

// The operating system the application behaves as. Window control and F11 exist
// only on Windows and macOS; tests set another value to exercise those paths.
enum class OperatingSystem { Linux, Windows, MacOS, Other };

OperatingSystem currentOs();
void setCurrentOs(OperatingSystem os);
void resetCurrentOs();
bool hasWindowControl(OperatingSystem os);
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
