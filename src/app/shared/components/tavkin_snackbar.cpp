/*
 * Keeps one process-wide messenger, either the first one built or one created on demand under the
 * application object. enqueue shows a bar at once when none is on screen. Each shown bar arms the
 * single-shot timer, and its timeout clears the bar and shows the next one waiting. The free
 * helpers defer their work by a frame, and the error helper clears every bar first.
 */
#include "tavkin_snackbar.h"

#include "app/core/post_frame.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>

namespace velquor {

namespace {
// This is a QPointer, so a destroyed messenger reads as null and instance() builds a new one.
QPointer<SnackBarMessenger> g_messenger;
}

SnackBarMessenger::SnackBarMessenger(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    current_.reset();
    emit currentChanged();
    showNext();
  });
  if (!g_messenger) g_messenger = this;
}

SnackBarMessenger::~SnackBarMessenger() = default;

SnackBarMessenger* SnackBarMessenger::instance() {
  if (!g_messenger) g_messenger = new SnackBarMessenger(QCoreApplication::instance());
  return g_messenger.data();
}

SnackBarMessenger* SnackBarMessenger::create(QQmlEngine*, QJSEngine*) {
  auto* m = instance();
  // The QML engine must not delete the shared instance, because C++ code keeps using it.
  QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
  return m;
}

void SnackBarMessenger::setDurations(int errorMs, int successMs) {
  errorMs_ = errorMs;
  successMs_ = successMs;
}

int SnackBarMessenger::durationMs(Kind kind) const {
  return kind == Kind::Error ? errorMs_ : successMs_;
}

void SnackBarMessenger::enqueue(Bar bar) {
  queue_.push_back(std::move(bar));
  if (!current_) showNext();
}

void SnackBarMessenger::clear() {
  queue_.clear();
  // Stopping the timer keeps a pending timeout from dismissing a bar that is enqueued afterwards.
  timer_.stop();
  if (current_) {
    current_.reset();
    emit currentChanged();
  }
}

void SnackBarMessenger::showNext() {
  if (queue_.empty()) return;
  current_ = queue_.front();
  queue_.pop_front();
  timer_.start(durationMs(current_->kind));
  emit currentChanged();
  emit barShown(current_->text, current_->kind == Kind::Error);
}

void SnackBarMessenger::showError(const QString& message) { errorSnackBar(message, this); }

void SnackBarMessenger::showSuccess(const QString& message) { successSnackBar(message, this); }

void errorSnackBar(const QString& message, QObject* context) {
  PostFrame::run(context, [message] {
    auto* m = SnackBarMessenger::instance();
    m->clear();
    m->enqueue({SnackBarMessenger::Kind::Error, message});
  });
}

void successSnackBar(const QString& message, QObject* context) {
  PostFrame::run(context, [message] {
    SnackBarMessenger::instance()->enqueue({SnackBarMessenger::Kind::Success, message});
  });
}

}  // namespace velquor
