/*
 * Reports which operating system the application behaves as, and which window behaviours follow
 * from it. It also holds the process-wide platform services. The system is the build's own unless
 * a test has set an override, which resetCurrentOs removes. The services are two pointers that
 * install stores as given; they stay null until install is called.
 */
#include "platform.h"

#include <optional>

namespace velquor {

namespace {

OperatingSystem buildOs() {
#if defined(Q_OS_WIN)
  return OperatingSystem::Windows;
#elif defined(Q_OS_MACOS)
  return OperatingSystem::MacOS;
#elif defined(Q_OS_LINUX)
  return OperatingSystem::Linux;
#else
  return OperatingSystem::Other;
#endif
}

// A function-local static, so the override exists before its first use and stays empty until
// setCurrentOs runs.
std::optional<OperatingSystem>& override() {
  static std::optional<OperatingSystem> os;
  return os;
}

}  // namespace

OperatingSystem currentOs() { return override().value_or(buildOs()); }

void setCurrentOs(OperatingSystem os) { override() = os; }

void resetCurrentOs() { override().reset(); }

bool hasWindowControl(OperatingSystem os) {
  return os == OperatingSystem::Linux || os == OperatingSystem::Windows || os == OperatingSystem::MacOS;
}

bool showsWhenReady(OperatingSystem os) { return os == OperatingSystem::Windows || os == OperatingSystem::MacOS; }

QString osName(OperatingSystem os) {
  switch (os) {
    case OperatingSystem::Linux: return QStringLiteral("linux");
    case OperatingSystem::Windows: return QStringLiteral("windows");
    case OperatingSystem::MacOS: return QStringLiteral("macos");
    case OperatingSystem::Other: break;
  }
  return QStringLiteral("other");
}

}  // namespace velquor

namespace velquor {

namespace {
WindowControl* g_windowControl = nullptr;
WakeLock* g_wakeLock = nullptr;
}  // namespace

void PlatformServices::install(WindowControl* windowControl, WakeLock* wakeLock) {
  g_windowControl = windowControl;
  g_wakeLock = wakeLock;
}

WindowControl* PlatformServices::windowControl() { return g_windowControl; }

WakeLock* PlatformServices::wakeLock() { return g_wakeLock; }

}  // namespace velquor
