/*
 * Turns a comma-separated setting into (address, prefix length) ranges and checks peers against
 * them. parse turns bare addresses into /32 or /128 ranges and rewrites IPv4-mapped IPv6 entries
 * as IPv4 ranges. allows folds a mapped peer to IPv4 through plainAddress in the same way, so
 * entry and peer are always compared within one address family.
 */
#include "access_list.h"

#include <QStringList>

namespace velquor::server {

QHostAddress plainAddress(const QHostAddress& address) {
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return address;
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  return mapped ? QHostAddress(v4) : address;
}

std::expected<AccessList, QString> AccessList::parse(const QString& setting, const QString& text) {
  AccessList list;
  // Blank or all-space text gives a list with no ranges and empty text, which allows every peer.
  if (text.trimmed().isEmpty()) return list;
  QStringList shown;
  for (const QString& raw : text.split(u',')) {
    const QString entry = raw.trimmed();
    // One empty entry rejects the whole setting, as in "a,,b" or a trailing comma.
    if (entry.isEmpty())
      return std::unexpected(QStringLiteral("%1: empty entry in \"%2\"").arg(setting, text));
    QPair<QHostAddress, int> range;
    if (entry.contains(u'/')) {
      range = QHostAddress::parseSubnet(entry);
      // parseSubnet also takes "10.0.0.0/255.0.0.0"; we only promise prefix lengths.
      bool digits = !entry.section(u'/', 1).isEmpty();
      for (QChar c : entry.section(u'/', 1)) digits = digits && c.isDigit();
      if (!digits) range = {QHostAddress(), -1};
    } else {
      QHostAddress a;
      // An address with a scope such as "fe80::1%eth0" is refused even when setAddress accepts it.
      if (a.setAddress(entry) && !entry.contains(u'%'))
        range = {a, a.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
      else
        range = {QHostAddress(), -1};
    }
    if (range.first.isNull() || range.second < 0)
      return std::unexpected(QStringLiteral("%1: \"%2\" is neither an IP address nor a range such as "
                                            "192.168.0.0/24")
                                 .arg(setting, entry));
    // An entry written as ::ffff:a.b.c.d(/n >= 96) is the IPv4 entry it stands for.
    const QHostAddress plain = plainAddress(range.first);
    if (plain.protocol() == QAbstractSocket::IPv4Protocol && range.first.protocol() == QAbstractSocket::IPv6Protocol) {
      if (range.second < 96)
        return std::unexpected(
            QStringLiteral("%1: \"%2\" reaches beyond the IPv4-mapped addresses; write the IPv4 range").arg(setting, entry));
      range = {plain, range.second - 96};
    }
    list.ranges_ << range;
    shown << entry;
  }
  // The shown text is rebuilt from the trimmed entries, so " a ,b" is kept as "a, b".
  list.text_ = shown.join(QStringLiteral(", "));
  return list;
}

AccessList AccessList::loopback() {
  AccessList list;
  list.ranges_ = {{QHostAddress(QStringLiteral("127.0.0.0")), 8}, {QHostAddress::LocalHostIPv6, 128}};
  list.text_ = QStringLiteral("127.0.0.0/8, ::1");
  return list;
}

bool AccessList::allows(const QHostAddress& peer) const {
  if (ranges_.isEmpty()) return true;
  const QHostAddress plain = plainAddress(peer);
  for (const auto& range : ranges_)
    if (plain.isInSubnet(range.first, range.second)) return true;
  return false;
}

}  // namespace velquor::server
