#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace velquor {

// Desktop window control: show and focus once ready, query and set full screen.
// Only Windows and macOS initialise it at start-up; elsewhere the platform shows
// the window and the calls act on it directly.
class WindowControl : public QObject {
  Q_OBJECT

 public:
  explicit WindowControl(QObject* parent = nullptr);

  void setWindow(QWindow* window);
  QWindow* window() const { return window_.data(); }

  // Shows and focuses the window once it exists; before that, remembers the wish.
  void showWhenReady();
  bool isFullScreen() const;
  void setFullScreen(bool on);

 signals:
  void fullScreenChanged(bool on);

 private:
  QPointer<QWindow> window_;
  bool showPending_ = false;
};

}  // namespace velquor
