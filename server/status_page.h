#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace velquor::server {

// One client on the status page.
struct StatusRow {
  QString address;
  QString kind;  // "painel", "teclado", "painel e teclado", "só configuração", "recusado", "outro"
  QDateTime lastRequest;
  qint64 secondsAgo = 0;
  quint64 requests = 0;
  bool panel = false;
  bool silent = false;  // a panel that has not polled for the silence threshold
};

// The status page: plain HTML with inline CSS and no script, refreshed by the
// browser every few seconds.
QByteArray statusPage(const std::vector<StatusRow>& rows, const QDateTime& now, int silenceSeconds);

}  // namespace velquor::server
