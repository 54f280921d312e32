#include "app/application.h"

#include <QCommandLineParser>
#include <QGuiApplication>

int main(int argc, char* argv[]) {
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
  velquor::Application velquor({parser.value(settingsDir)});
  if (!velquor.start()) return 1;
  return QGuiApplication::exec();
}
