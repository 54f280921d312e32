/*
 * Keeps a guarded pointer to the application window and defers a show request until a window is
 * set: showWhenReady records showPending_ when there is none, and setWindow replays the request
 * once. A full-screen change is skipped when there is no window or the state already matches, so
 * fullScreenChanged fires only on a real change.
 */
#include "window_control.h"

namespace velquor {

WindowControl::WindowControl(QObject* parent) : QObject(parent) {}

void WindowControl::setWindow(QWindow* window) {
  window_ = window;
  if (window_ && showPending_) {
    showPending_ = false;
    showWhenReady();
  }
}

void WindowControl::showWhenReady() {
  if (!window_) {
    showPending_ = true;
    return;
  }
  window_->show();
  window_->requestActivate();
}

bool WindowControl::isFullScreen() const {
  return window_ && window_->visibility() == QWindow::FullScreen;
}

void WindowControl::setFullScreen(bool on) {
  if (!window_ || isFullScreen() == on) return;
  if (on)
    window_->showFullScreen();
  else
    window_->showNormal();
  emit fullScreenChanged(on);
}

}  // namespace velquor
