#pragma once

#include <QObject>

#include <functional>

class QQuickWindow;

namespace velquor {

// Runs a callback once, after the frame that is being built has been drawn, so
// that code running during a build can act on what that build shows.
class PostFrame {
 public:
  // The window used when the context is not an item of a window.
  static void setDefaultWindow(QQuickWindow* window);
  static QQuickWindow* defaultWindow();

  // context: the item (or any object) asking; the callback is dropped if it dies.
  static void run(QObject* context, std::function<void()> callback);
};

}  // namespace velquor
