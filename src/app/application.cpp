/*
 * Wires up the running application. The constructor makes its injector current, creates the
 * router, window control, wake lock and messenger, and publishes the platform services. start()
 * names the app, registers fonts and QML types, loads the root view and opens the start route. The
 * destructor tears these down in a fixed order.
 */
#include "application.h"

#include "app/core/logging.h"
#include "app/core/platform.h"
#include "app/core/post_frame.h"

#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>

void qml_register_types_Velquor();

namespace velquor {

void registerQmlTypes() { qml_register_types_Velquor(); }

void registerFonts() {
  // The static guard makes every later call in the process do nothing.
  static bool done = false;
  if (done) return;
  done = true;
  const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/LeagueSpartan-Bold.otf"));
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) {
    qCWarning(lcApp, "Fonts: the bundled font could not be loaded; using the system font");
    return;
  }
  // Screens ask for "Crossten"; this maps that name to whatever family the bundled file declares.
  QFont::insertSubstitution(QStringLiteral("Crossten"), families.first());
}

void Application::prepareEnvironment() {
  // A style set in the environment takes precedence over Material.
  if (!qEnvironmentVariableIsSet("QT_QUICK_CONTROLS_STYLE")) QQuickStyle::setStyle(QStringLiteral("Material"));
}

Application::Application(const Options& options) : appModule_(options.settingsFolder) {
  Injector::setCurrent(&injector_);
  router_ = std::make_unique<Router>(injector_, appModule_);
  windowControl_ = std::make_unique<WindowControl>();
  wakeLock_ = WakeLock::createForPlatform();
  messenger_ = std::make_unique<SnackBarMessenger>(nullptr);
  PlatformServices::install(windowControl_.get(), wakeLock_.get());
}

Application::~Application() {
  // The engine goes first, so QML objects are destroyed while the platform services and the router
  // still exist.
  engine_.reset();
  PlatformServices::install(nullptr, nullptr);
  router_.reset();
}

QQuickWindow* Application::window() const {
  if (!engine_ || engine_->rootObjects().isEmpty()) return nullptr;
  return qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
}

bool Application::start() {
  QGuiApplication::setApplicationName(QStringLiteral("Velquor"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Velquor"));
  QGuiApplication::setOrganizationName(QStringLiteral("Velquor"));
  registerFonts();
  registerQmlTypes();

  // On Windows and macOS the window stays hidden until the window control says
  // it is ready; elsewhere the platform shows it as usual.
  if (showsWhenReady(currentOs())) windowControl_->showWhenReady();

  engine_ = std::make_unique<QQmlApplicationEngine>();
  engine_->addImportPath(QStringLiteral("qrc:/"));
  engine_->load(QUrl(QStringLiteral("qrc:/Velquor/AppWidget.qml")));
  // window() returns null when loading failed or when the root object is not a QQuickWindow.
  if (!window()) {
    qCCritical(lcApp, "Velquor: the main window could not be created");
    return false;
  }
  router_->push(QStringLiteral("/"));
  return true;
}

}  // namespace velquor
