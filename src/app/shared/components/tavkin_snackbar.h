#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace velquor {

// The application's message bars: one on screen at a time, the rest waiting in
// order. The QML host draws whatever is current.
class SnackBarMessenger : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SnackBars)
  QML_SINGLETON
  Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
  Q_PROPERTY(QString text READ text NOTIFY currentChanged)
  Q_PROPERTY(bool error READ isError NOTIFY currentChanged)

 public:
  enum class Kind { Error, Success };
  struct Bar {
    Kind kind;
    QString text;
    bool operator==(const Bar&) const = default;
  };

  // No default argument: QML must use create(), which returns the shared instance.
  explicit SnackBarMessenger(QObject* parent);
  ~SnackBarMessenger() override;

  static SnackBarMessenger* instance();
  static SnackBarMessenger* create(QQmlEngine*, QJSEngine*);

  // How long a bar stays; the defaults are 3 s for errors and 1 s for successes.
  void setDurations(int errorMs, int successMs);
  int durationMs(Kind kind) const;

  void enqueue(Bar bar);  // shown now, or after the bars before it
  void clear();           // removes the bar on screen and every waiting one

  bool showing() const { return current_.has_value(); }
  QString text() const { return current_ ? current_->text : QString(); }
  bool isError() const { return current_ && current_->kind == Kind::Error; }
  std::optional<Bar> current() const { return current_; }
  std::size_t waiting() const { return queue_.size(); }

  Q_INVOKABLE void showError(const QString& message);
  Q_INVOKABLE void showSuccess(const QString& message);

 signals:
  void currentChanged();
  void barShown(const QString& text, bool error);

 private:
  void showNext();

  std::optional<Bar> current_;
  std::deque<Bar> queue_;
  QTimer timer_;
  int errorMs_ = 3000;
  int successMs_ = 1000;
};

// Shown after the current frame, so screens may call them while building.
// The error bar first removes every bar on screen or waiting.
void errorSnackBar(const QString& message, QObject* context);
// The success bar waits behind a bar already on screen.
void successSnackBar(const QString& message, QObject* context);

}  // namespace velquor
