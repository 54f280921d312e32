/*
 * Backs the QML singleton of the root view. It turns theme updates from AppBloc into colour
 * properties, follows the desktop text scale under a cap, and filters the root window's key
 * events. attachWindow must be given the window before key handling, post-frame callbacks or
 * window control work. The filter keeps a set of held keys that handleKeyEvent inspects after each
 * counted press or release.
 */
#include "app_widget.h"

#include "app/core/desktop_text_scale.h"
#include "app/core/injector.h"
#include "app/core/platform.h"
#include "app/core/post_frame.h"
#include "app/core/router.h"
#include "app/core/wake_lock.h"
#include "app/core/window_control.h"
#include "app/shared/colors_utils.h"

#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace velquor {

AppWidgetState::AppWidgetState(std::shared_ptr<AppBloc> appBloc, QObject* parent)
    : QObject(parent), appBloc_(std::move(appBloc)), colors_(themeColors(ThemeJson::defaults())) {
  if (appBloc_) {
    appBloc_->themeJsonStream().listen(this, [this](const ThemeJson& theme) {
      const ThemeColors next = themeColors(theme);
      // Theme posts that map to the same colours emit nothing, so QML bindings are not
      // re-evaluated.
      if (next == colors_) return;
      colors_ = next;
      emit themeChanged();
    });
  }
  desktopTextScale_ = new DesktopTextScale(this);
  // The value is seeded before connecting, so textScale is correct even if changed never fires.
  systemTextScale_ = desktopTextScale_->value();
  connect(desktopTextScale_, &DesktopTextScale::changed, this, &AppWidgetState::setSystemTextScale);
  // Keep the display awake for the whole run; never released.
  if (auto* lock = PlatformServices::wakeLock()) lock->acquire();
}

AppWidgetState::~AppWidgetState() = default;

// QML calls this to build the singleton. The injector must already be installed, or
// Injector::current asserts.
AppWidgetState* AppWidgetState::create(QQmlEngine*, QJSEngine*) {
  return new AppWidgetState(Injector::current().get<AppBloc>());
}

QColor AppWidgetState::primaryLight() const { return lighten(colors_.primary); }

QColor AppWidgetState::primaryDark() const { return darken(colors_.primary); }

// Only the upper end is capped: 2.0 becomes 1.3, while 0.8 stays 0.8.
qreal AppWidgetState::capTextScale(qreal scale) { return std::min(scale, kMaxTextScale); }

qreal AppWidgetState::textScale() const { return capTextScale(systemTextScale_); }

void AppWidgetState::setSystemTextScale(qreal scale) {
  if (qFuzzyCompare(scale, systemTextScale_)) return;
  systemTextScale_ = scale;
  emit textScaleChanged();
}

bool AppWidgetState::showsWhenReady() const { return velquor::showsWhenReady(currentOs()); }

void AppWidgetState::attachWindow(QQuickWindow* window) {
  // A replaced window stops feeding held_ before the new one is hooked.
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (!window) return;
  window->installEventFilter(this);
  PostFrame::setDefaultWindow(window);
  if (auto* control = PlatformServices::windowControl()) control->setWindow(window);
}

void AppWidgetState::toggleTelaCheia() {
  auto* control = PlatformServices::windowControl();
  if (!control) return;
  control->setFullScreen(!control->isFullScreen());
}

bool AppWidgetState::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    // An auto-repeat arrives as a release and a press; only the press counts.
    if (event->type() == QEvent::KeyRelease && key->isAutoRepeat())
      return QObject::eventFilter(watched, event);
    // held_ is a set, so a repeated press of a held key adds nothing, but handleKeyEvent still
    // runs for it.
    if (event->type() == QEvent::KeyPress)
      held_.insert(key->key());
    else
      held_.remove(key->key());
    handleKeyEvent();
  } else if (event->type() == QEvent::FocusOut) {
    held_.clear();  // releases are not delivered to a window without focus
  }
  return QObject::eventFilter(watched, event);
}

void AppWidgetState::handleKeyEvent() {
  if (held_.contains(Qt::Key_Escape)) {
    // Recognised but deliberately inert: going back to the start screen would
    // leave an empty window.
    ++escapeChecks_;
    if (auto* router = Router::current()) (void)router->canPop();
  }
  // F11 acts only where the platform has window control. Because it is read from the held set, it
  // acts on presses and not on its own release.
  if (hasWindowControl(currentOs()) && held_.contains(Qt::Key_F11)) toggleTelaCheia();
}

}  // namespace velquor
