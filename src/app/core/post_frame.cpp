/*
 * Runs a callback after the next frame swap of the window that shows an object. It falls back to a
 * default window, and to a zero-delay timer when nothing is being drawn.
 */
#include "post_frame.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace velquor {

namespace {
QPointer<QQuickWindow> g_window;

// Climbs the parent chain to the first item that sits in a window. Otherwise it uses the default
// window, which is null once that window is gone.
QQuickWindow* windowOf(QObject* context) {
  for (QObject* o = context; o; o = o->parent())
    if (auto* item = qobject_cast<QQuickItem*>(o); item && item->window()) return item->window();
  return g_window.data();
}
}  // namespace

void PostFrame::setDefaultWindow(QQuickWindow* window) { g_window = window; }

QQuickWindow* PostFrame::defaultWindow() { return g_window.data(); }

void PostFrame::run(QObject* context, std::function<void()> callback) {
  QObject* guard = context ? context : qApp;
  QQuickWindow* window = windowOf(context);
  if (!window || !window->isExposed()) {
    // Nothing is being drawn (hidden or no window): run after the current event.
    QTimer::singleShot(0, guard, std::move(callback));
    return;
  }
  QObject::connect(window, &QQuickWindow::frameSwapped, guard, std::move(callback),
                   static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
  // Requests a frame, so that frameSwapped follows even when nothing else has changed.
  window->update();
}

}  // namespace velquor
