#pragma once

#include "app/shared/localstorage/local_storage_hive.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A real settings store in a temporary folder holding the ticket server's
// address, as the settings screen would have saved it.
class TicketStorage {
 public:
  TicketStorage(const QString& ip, const QString& porta);

  std::shared_ptr<velquor::LocalStorageHive> store() const { return store_; }
  void setPorta(const QString& porta);

 private:
  QTemporaryDir dir_;
  std::shared_ptr<velquor::LocalStorageHive> store_;
};
