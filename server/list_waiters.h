#pragma once

#include "server/http_server.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace velquor::server {

// Panels that hold a request open until the panel list changes. Each waiter
// names the version of the list it shows and is answered with the current one
// as soon as they differ, or after the wait limit with its own.
class ListWaiters : public QObject {
 public:
  // The version of the list as it is now; nullopt when it cannot be read.
  using Version = std::function<std::optional<quint64>()>;

  static constexpr int kWaitMs = 25000;
  // Expiries and changes made by another instance show up within this.
  static constexpr int kCheckMs = 250;
  // Waiters answered in one pass of the event loop.
  static constexpr int kBatch = 100;

  explicit ListWaiters(Version current, QObject* parent = nullptr);

  void setWaitMs(int ms) { waitMs_ = ms; }
  // GET ...AguardarSenhas?versao=N.
  HttpResponse wait(const HttpRequest& request);
  // Answers every waiter whose version is stale or whose time is up.
  void check();
  qsizetype count() const { return qsizetype(waiters_.size()); }

  // {"Versao":M}
  static QByteArray body(quint64 version);

 private:
  struct Waiter {
    quint64 version;
    QDeadlineTimer until;
    Responder responder;
  };

  Version current_;
  int waitMs_ = kWaitMs;
  std::vector<Waiter> waiters_;
  QTimer tick_;
};

}  // namespace velquor::server
