#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <expected>

namespace velquor::server {

// Client addresses and CIDR ranges allowed to call, read from a setting such as
// "192.168.0.0/24, 10.0.0.5". An empty list stands for "no list": everyone.
class AccessList {
 public:
  // The list from its text; the error names the setting and the bad entry.
  static std::expected<AccessList, QString> parse(const QString& setting, const QString& text);
  // 127.0.0.0/8 and ::1: this machine only.
  static AccessList loopback();

  bool isEmpty() const { return ranges_.isEmpty(); }
  // An IPv4-mapped IPv6 peer (::ffff:a.b.c.d, as a dual-stack socket reports
  // IPv4 clients) matches the IPv4 entries.
  bool allows(const QHostAddress& peer) const;
  QString text() const { return text_; }

 private:
  QList<QPair<QHostAddress, int>> ranges_;
  QString text_;
};

// a.b.c.d for an IPv4-mapped IPv6 address, the address itself otherwise.
QHostAddress plainAddress(const QHostAddress& address);

}  // namespace velquor::server
