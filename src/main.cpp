#include "app/application.h"
#include "app/core/logging.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onStopSignal(int) {
  // Only a write is safe here; the event loop does the rest.
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM (a service manager, a session ending) and SIGINT close the window
// and end the process the normal way: settings closed, their lock released.
void quitOnStopSignals(QCoreApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
    char byte;
    [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
    app.quit();
  });
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  velquor::useMessagePattern();
  velquor::Application::prepareEnvironment();
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Velquor: ticket panel and keypad"));
  parser.addHelpOption();
  const QCommandLineOption settingsDir(
      QStringLiteral("settings-dir"),
      QStringLiteral("Folder of the settings file (default: the documents folder). "
                     "Lets several Velquor windows run side by side on one machine."),
      QStringLiteral("folder"));
  parser.addOption(settingsDir);
  parser.process(app);
  quitOnStopSignals(app);
  velquor::Application velquor({parser.value(settingsDir)});
  if (!velquor.start()) return 1;
  return QGuiApplication::exec();
}
