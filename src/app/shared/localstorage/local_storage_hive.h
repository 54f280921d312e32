#pragma once

#include <QString>

#include <coroutine>
#include <deque>
#include <memory>

#include "local_storage_interface.h"

namespace velquor {

class SettingsFile;

// The settings store over the settings file "db" in the user's documents
// folder. Opening starts on the event loop right after construction; all file
// work runs on that loop.
class LocalStorageHive : public ILocalStorage {
  Q_OBJECT

 public:
  // An empty folder means the user's documents folder.
  explicit LocalStorageHive(QString folder = {}, QObject* parent = nullptr);
  ~LocalStorageHive() override;

  QCoro::Task<QString> get(QString key) override;
  QCoro::Task<void> put(QString key, QString value) override;
  Readiness readiness() const override { return readiness_; }
  std::optional<StorageError> openError() const override { return openError_; }
  QCoro::Task<bool> whenOpen() override;

  const QString& folder() const { return folder_; }

 private:
  // Suspends until the store is open and every operation issued earlier has run.
  struct Turn {
    LocalStorageHive* store;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept {}
  };

  void open();
  void runWaiting();

  QString folder_;
  Readiness readiness_ = Readiness::Pending;
  std::optional<StorageError> openError_;
  std::unique_ptr<SettingsFile> file_;
  std::deque<std::coroutine_handle<>> waiting_;
  bool running_ = false;
};

}  // namespace velquor
