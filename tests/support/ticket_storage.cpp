/*
 * Writes ip and porta into a store in its own temporary folder, waiting on each put so that the
 * value is stored on return.
 */
#include "ticket_storage.h"

#include <QCoroTask>

TicketStorage::TicketStorage(const QString& ip, const QString& porta)
    : store_(std::make_shared<velquor::LocalStorageHive>(dir_.path())) {
  QCoro::waitFor(store_->put(QStringLiteral("ip"), ip));
  setPorta(porta);
}

void TicketStorage::setPorta(const QString& porta) { QCoro::waitFor(store_->put(QStringLiteral("porta"), porta)); }
