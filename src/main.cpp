#include "app/application.h"

#include <QGuiApplication>

int main(int argc, char* argv[]) {
  velquor::Application::prepareEnvironment();
  QGuiApplication app(argc, argv);
  velquor::Application velquor;
  if (!velquor.start()) return 1;
  return QGuiApplication::exec();
}
