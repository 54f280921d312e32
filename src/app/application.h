#pragma once

#include "app/app_module.h"
#include "app/core/injector.h"
#include "app/core/router.h"
#include "app/core/wake_lock.h"
#include "app/core/window_control.h"
#include "app/shared/components/tavkin_snackbar.h"

#include <QQmlApplicationEngine>

#include <memory>

class QQuickWindow;

namespace velquor {

// Everything main() starts, kept in one object so that benchmarks and tests
// start the application exactly as the executable does.
class Application {
 public:
  struct Options {
    QString settingsFolder;  // empty: the user's documents folder
  };

  explicit Application(const Options& options = {});
  ~Application();

  // Call before the QGuiApplication exists.
  static void prepareEnvironment();

  // Loads the root view and opens the start route. False when the view fails.
  bool start();

  QQmlApplicationEngine& engine() { return *engine_; }
  QQuickWindow* window() const;
  Router& router() { return *router_; }
  Injector& injector() { return injector_; }

 private:
  Injector injector_;
  AppModule appModule_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<WindowControl> windowControl_;
  std::unique_ptr<WakeLock> wakeLock_;
  std::unique_ptr<SnackBarMessenger> messenger_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
};

// Registers the bundled font under the family the screens ask for.
void registerFonts();
// Makes the Velquor QML module known to an engine.
void registerQmlTypes();

}  // namespace velquor
