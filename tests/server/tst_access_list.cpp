// Who may call: the allow-lists as an operator writes them, and the addresses
// they let in.
#include "server/access_list.h"
#include "server/server_config.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velquor::server;

// Each test reads allow-lists either through AccessList::parse or through loadConfig, then asks
// allows() about single peers. The rows cover both how entries are read and how peers are matched,
// including IPv4 peers that a socket reports in IPv4-mapped IPv6 form.
class TestAccessList : public QObject {
  Q_OBJECT

 private slots:
  void matches_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allowed");
    const QString lan = QStringLiteral("192.168.0.0/24, 10.0.0.5");
    QTest::newRow("inside the range") << lan << QStringLiteral("192.168.0.77") << true;
    QTest::newRow("just outside the range") << lan << QStringLiteral("192.168.1.1") << false;
    QTest::newRow("the single address") << lan << QStringLiteral("10.0.0.5") << true;
    QTest::newRow("its neighbour") << lan << QStringLiteral("10.0.0.6") << false;
    // A dual-stack socket reports IPv4 clients as ::ffff:a.b.c.d.
    QTest::newRow("mapped peer, IPv4 range") << lan << QStringLiteral("::ffff:192.168.0.9") << true;
    QTest::newRow("mapped peer, IPv4 address") << lan << QStringLiteral("::ffff:10.0.0.5") << true;
    QTest::newRow("mapped peer outside") << lan << QStringLiteral("::ffff:10.0.0.7") << false;
    QTest::newRow("mapped entry, IPv4 peer") << QStringLiteral("::ffff:10.1.0.0/112") << QStringLiteral("10.1.3.4") << true;
    QTest::newRow("IPv6 range") << QStringLiteral("fd00::/8") << QStringLiteral("fd12::1") << true;
    // A native IPv6 peer is not matched against IPv4 entries.
    QTest::newRow("IPv6 peer, IPv4 list") << lan << QStringLiteral("fd12::1") << false;
    // An empty list text parses to a list that lets every peer in.
    QTest::newRow("no list: everyone") << QString() << QStringLiteral("203.0.113.9") << true;
  }
  void matches() {
    QFETCH(QString, list);
    QFETCH(QString, peer);
    QFETCH(bool, allowed);
    // The list is parsed under the label "allow", the name its error messages would carry. A
    // failed parse prints that message instead of failing silently.
    const auto parsed = AccessList::parse(QStringLiteral("allow"), list);
    QVERIFY2(parsed, parsed ? "" : qPrintable(parsed.error()));
    QCOMPARE(parsed->allows(QHostAddress(peer)), allowed);
  }

  void loopbackByDefault_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("127.0.0.2") << QStringLiteral("127.0.0.2") << true;
    QTest::newRow("::1") << QStringLiteral("::1") << true;
    QTest::newRow("mapped loopback") << QStringLiteral("::ffff:127.0.0.1") << true;
    QTest::newRow("LAN") << QStringLiteral("192.168.0.10") << false;
  }
  void loopbackByDefault() {
    QFETCH(QString, peer);
    QFETCH(bool, allowed);
    ServerConfig c;
    // loadConfig returns an error only when something is wrong. An empty result with only the
    // program name means the defaults applied: no general list, and a monitor list that, per the
    // rows, takes any 127.x address, ::1 and its mapped form.
    QVERIFY(!loadConfig({QStringLiteral("velquor-server")}, c));
    QVERIFY(c.allow.isEmpty());
    QCOMPARE(c.monitorAllow.allows(QHostAddress(peer)), allowed);
  }

  // Every bad entry stops the start with a message naming the setting and the entry.
  void badEntries_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("named");
    // The named column is a piece of text the error must contain. It is the quoted entry when one
    // entry is malformed, otherwise the setting's name or a phrase.
    QTest::newRow("host name") << QStringLiteral("--allow") << QStringLiteral("10.0.0.1, caixa1") << QStringLiteral("\"caixa1\"");
    QTest::newRow("prefix too long") << QStringLiteral("--allow") << QStringLiteral("10.0.0.0/33") << QStringLiteral("\"10.0.0.0/33\"");
    QTest::newRow("netmask, not a prefix") << QStringLiteral("--allow") << QStringLiteral("10.0.0.0/255.0.0.0") << QStringLiteral("\"10.0.0.0/255.0.0.0\"");
    QTest::newRow("empty prefix") << QStringLiteral("--allow") << QStringLiteral("10.0.0.0/") << QStringLiteral("\"10.0.0.0/\"");
    QTest::newRow("octet over 255") << QStringLiteral("--monitor-allow") << QStringLiteral("10.0.0.256") << QStringLiteral("monitor-allow");
    QTest::newRow("empty entry") << QStringLiteral("--allow") << QStringLiteral("10.0.0.1,,10.0.0.2") << QStringLiteral("empty entry");
    // A mapped entry shorter than /96 no longer stays inside the IPv4 part, so the error is
    // expected to mention IPv4.
    QTest::newRow("mapped range too wide") << QStringLiteral("--allow") << QStringLiteral("::ffff:0.0.0.0/80") << QStringLiteral("IPv4");
    // The same loader checks monitor-silence, and zero is refused.
    QTest::newRow("silence zero") << QStringLiteral("--monitor-silence") << QStringLiteral("0") << QStringLiteral("monitor-silence");
  }
  void badEntries() {
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(QString, named);
    ServerConfig c;
    // The first argument stands in the place of the program name, as in argv.
    const auto error = loadConfig({QStringLiteral("velquor-server"), option, value}, c);
    QVERIFY(error);
    QVERIFY2(error->contains(named), qPrintable(*error));
  }

  // QSettings splits "a, b" into a list; the file's list must not come out empty.
  void listFromTheFile() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("server.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The allow value is written with a comma and a space, so the loader must still see both
    // entries once QSettings hands them over as a list.
    f.write("[server]\nallow = 192.168.0.0/24, 10.0.0.5\nmonitor-allow = 10.9.9.9\nmonitor-silence = 30\n");
    f.close();
    ServerConfig c;
    const auto error = loadConfig({QStringLiteral("velquor-server"), QStringLiteral("--config"), ini}, c);
    QVERIFY2(!error, error ? qPrintable(*error) : "");
    QVERIFY(c.allow.allows(QHostAddress(QStringLiteral("10.0.0.5"))));
    QVERIFY(c.allow.allows(QHostAddress(QStringLiteral("192.168.0.200"))));
    QVERIFY(!c.allow.allows(QHostAddress(QStringLiteral("127.0.0.1"))));
    QVERIFY(c.monitorAllow.allows(QHostAddress(QStringLiteral("10.9.9.9"))));
    QVERIFY(!c.monitorAllow.allows(QHostAddress(QStringLiteral("127.0.0.1"))));  // the setting replaces the default
    QCOMPARE(c.monitorSilence, 30);
  }
};

QTEST_GUILESS_MAIN(TestAccessList)
#include "tst_access_list.moc"
