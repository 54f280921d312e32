#include "support/check.h"
#include "support/keypad_driver.h"
#include "support/pulse_sink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The whole service point on one machine: our ticket server and a panel, each
// its own process started from the installed-style executables, and a keypad
// (the same application, in this process so that real mouse events press its
// keys). The panel's chime goes to a private PulseAudio null sink.

namespace {

// A child process whose output (both streams) is kept for reading.
class Child {
 public:
  explicit Child(const QString& name) : name_(name) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, [this] { output_ += QString::fromUtf8(process_.readAll()); });
  }
  ~Child() { stop(); }

  bool start(const QString& program, const QStringList& args) {
    process_.start(program, args);
    return process_.waitForStarted(10000);
  }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(2000);
    }
  }
  bool running() const { return process_.state() == QProcess::Running; }
  const QString& output() const { return output_; }
  QStringList lines(const QString& prefix) const {
    QStringList out;
    for (const QString& line : output_.split(u'\n'))
      if (line.startsWith(prefix)) out << line.trimmed();
    return out;
  }
  bool hasLine(const QString& line) const { return lines(line).contains(line); }
  QString name() const { return name_; }
  QProcess& process() { return process_; }

 private:
  QString name_;
  QProcess process_;
  QString output_;
};

QString settingsTool() { return QStringLiteral(VELQUOR_SETTINGS_BIN); }

bool provision(const QString& folder, const QMap<QString, QString>& values) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    QProcess tool;
    tool.start(settingsTool(), {QStringLiteral("--dir"), folder, QStringLiteral("set"), it.key(), it.value()});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0) return false;
  }
  return true;
}

// The server's last tickets, newest first, as any client reads them.
QJsonArray historico(const QString& port) {
  QNetworkAccessManager net;
  QNetworkReply* reply = net.get(QNetworkRequest(
      QUrl(QStringLiteral("http://127.0.0.1:%1/datasnap/rest/TServerMethods/HistoricoSenhasPainel/5").arg(port))));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
  return QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("Senhas")).toArray();
}

quint16 freePort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QString panelLine(const QStringList& textos) {
  QStringList quoted;
  for (const QString& t : textos) quoted << QStringLiteral("\"%1\"").arg(t);
  return QStringLiteral("Painel: senhas [%1]").arg(quoted.join(u','));
}

}  // namespace

class TestEndToEnd : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Before anything of ours touches sound: the children inherit it.
    QVERIFY2(pulse.start(), qPrintable(pulse.error()));
  }

  void cleanup() {
    keypad.reset();
    panel.reset();
    server.reset();
    qunsetenv("VELQUOR_CATALOG_URL");
    qunsetenv("VELQUOR_CATALOG_CA_FILE");
  }

  void callShowsOnThePanelAndWithdrawalRemovesIt_data() {
    QTest::addColumn<int>("modulo");
    QTest::addColumn<qint64>("catalogoId");
    QTest::newRow("single list") << 1 << qint64(0);
    // The keypad opens on the first catalog of the demo company ("Caixa").
    QTest::newRow("catalogs over HTTPS") << 3 << qint64(1);
  }
  void callShowsOnThePanelAndWithdrawalRemovesIt() {
    QFETCH(int, modulo);
    QFETCH(qint64, catalogoId);
    const bool catalogs = modulo == 3;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString demo = QStringLiteral(VELQUOR_SOURCE_DIR "/demo");

    // Our server, with the demo's configuration and a fresh database.
    QStringList serverArgs{QStringLiteral("--config"), demo + QStringLiteral("/server.ini"),
                           QStringLiteral("--port"), QStringLiteral("0"),
                           QStringLiteral("--database"), dir.filePath(QStringLiteral("tickets.sqlite")),
                           QStringLiteral("--modulo"), QString::number(modulo)};
    if (catalogs) {
      // The demo's own authority; the apps trust it only because they are told to.
      QProcess ca;
      ca.start(QStringLiteral("bash"), {demo + QStringLiteral("/make_ca.sh"), dir.filePath(QStringLiteral("pki"))});
      QVERIFY(ca.waitForFinished(30000) && ca.exitCode() == 0);
      const quint16 catalogPort = freePort();
      QVERIFY(catalogPort != 0);
      serverArgs << QStringLiteral("--catalog-port") << QString::number(catalogPort) << QStringLiteral("--tls-cert")
                 << dir.filePath(QStringLiteral("pki/catalog.pem")) << QStringLiteral("--tls-key")
                 << dir.filePath(QStringLiteral("pki/catalog.key")) << QStringLiteral("--catalogs")
                 << demo + QStringLiteral("/catalogs.json");
      qputenv("VELQUOR_CATALOG_URL", QStringLiteral("https://127.0.0.1:%1").arg(catalogPort).toUtf8());
      qputenv("VELQUOR_CATALOG_CA_FILE", dir.filePath(QStringLiteral("pki/ca.pem")).toUtf8());
    }
    server = std::make_unique<Child>(QStringLiteral("server"));
    QVERIFY(server->start(QStringLiteral(VELQUOR_SERVER_BIN), serverArgs));
    static const QRegularExpression listening(QStringLiteral("tickets on http://127\\.0\\.0\\.1:(\\d+)"));
    QTRY_VERIFY2_WITH_TIMEOUT(listening.match(server->output()).hasMatch() || !server->running(),
                              qPrintable(server->output()), 10000);
    QVERIFY2(server->running(), qPrintable(server->output()));
    const QString port = listening.match(server->output()).captured(1);
    if (catalogs) QTRY_VERIFY_WITH_TIMEOUT(server->output().contains(u"catalogs on https://"), 10000);

    // The panel, provisioned as an installer would.
    const QString painelDir = dir.filePath(QStringLiteral("painel"));
    QVERIFY(provision(painelDir, {{"ip", "127.0.0.1"}, {"porta", port}, {"tipoApp", "painel"}, {"fullscreen", "false"}}));
    panel = std::make_unique<Child>(QStringLiteral("panel"));
    panel->process().setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    QVERIFY(panel->start(QStringLiteral(VELQUOR_APP_BIN), {QStringLiteral("--settings-dir"), painelDir}));

    // The keypad, here.
    keypad = std::make_unique<AppHarness>();
    keypad->seed({{"ip", "127.0.0.1"}, {"porta", port}, {"tipoApp", "teclado"}, {"fullscreen", "false"}});
    QVERIFY(keypad->startApp());
    QTRY_COMPARE_WITH_TIMEOUT(keypad->page(), QStringLiteral("tecladoPage"), 10000);
    QVERIFY(keypad::resize(*keypad, QSize(1280, 720)));
    if (catalogs) QTRY_VERIFY_WITH_TIMEOUT(keypad::find(*keypad, QStringLiteral("catalogo:Caixa")), 10000);

    // A first ticket shows the panel is up and polling; its chime is let to end.
    QVERIFY(call({QStringLiteral("tecla4"), QStringLiteral("tecla1")}));
    QTRY_VERIFY2_WITH_TIMEOUT(panel->hasLine(panelLine({"41"})), qPrintable(panel->output()), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->lines(QStringLiteral("Painel: anunciada")).isEmpty(), 10000);
    QTest::qWait(1500);

    // 42 on the keypad: first on the panel at its next poll, with one chime.
    QVERIFY(pulse.startRecording());
    QElapsedTimer sincePress;
    QVERIFY(call({QStringLiteral("tecla4"), QStringLiteral("tecla2")}, &sincePress));
    QTRY_VERIFY2_WITH_TIMEOUT(panel->hasLine(panelLine({"42", "41"})), qPrintable(panel->output()), 2500);
    qInfo("42 on the panel %lld ms after \"Adicionar\"", sincePress.elapsed());
    static const QRegularExpression announced(QStringLiteral("^Painel: anunciada a senha (\\d+) \"42\"$"));
    QTRY_VERIFY_WITH_TIMEOUT(!panel->lines(QStringLiteral("Painel: anunciada")).filter(announced).isEmpty(), 5000);
    QTest::qWait(2500);  // the chime lasts about 1.2 s; one more poll of the same list
    const auto chime = PulseSink::measure(pulse.stopRecording());
    qInfo("chime: peak %.3f, %.2f s audible in %.2f s", chime.maxAmplitude, chime.soundSeconds, chime.seconds);
    QVERIFY(chime.maxAmplitude > 0.3);
    QVERIFY2(chime.soundSeconds > 0.9 && chime.soundSeconds < 1.6, qPrintable(QString::number(chime.soundSeconds)));
    QCOMPARE(panel->lines(QStringLiteral("Painel: anunciada")).filter(announced).size(), 1);
    // The panel plays its chime itself: no media framework is loaded.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(panel->process().processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libpulse"));
    QVERIFY(!mapped.contains("libgst"));
    QVERIFY(!mapped.contains("libQt6Multimedia"));

    // The server holds it under the keypad's catalog.
    const auto match = announced.match(panel->lines(QStringLiteral("Painel: anunciada")).filter(announced).first());
    const qint64 id = match.captured(1).toLongLong();
    const QJsonObject stored = historico(port).at(0).toObject();
    QCOMPARE(stored.value(QStringLiteral("SenhaPainelId")).toInteger(), id);
    QCOMPARE(stored.value(QStringLiteral("SenhaPainel")).toString(), QStringLiteral("42"));
    QCOMPARE(stored.value(QStringLiteral("CatalogoId")).toInteger(), catalogoId);

    // Withdrawn from the history screen: gone from the panel at a later poll.
    QVERIFY(keypad::click(*keypad, QStringLiteral("recentesBand")));
    QTRY_COMPARE(keypad->page(), QStringLiteral("tecladoHistoricoPage"));
    QTRY_VERIFY_WITH_TIMEOUT(keypad::historyRow(*keypad, id), 8000);
    QVERIFY(keypad::openSwipe(*keypad, keypad::historyRow(*keypad, id), 1));
    QVERIFY(keypad::pressSwipeAction(*keypad, keypad::historyRow(*keypad, id), 1));
    QTRY_VERIFY2_WITH_TIMEOUT(panel->lines(QStringLiteral("Painel: senhas")).endsWith(panelLine({"41"})),
                              qPrintable(panel->output()), 8000);
    QVERIFY(panel->running());
    QVERIFY(server->running());

    // Stopped as a service manager or a closing session stops it: a normal
    // exit that lets go of its settings.
    panel->process().terminate();
    QVERIFY(panel->process().waitForFinished(15000));
    QCOMPARE(panel->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel->process().exitCode(), 0);
    QProcess tool;
    tool.start(settingsTool(), {QStringLiteral("--dir"), painelDir, QStringLiteral("get"), QStringLiteral("tipoApp")});
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()).trimmed(), QStringLiteral("painel"));

    // The panel drew the catalogs it fetched over HTTPS, or none without them.
    QCOMPARE(panel->lines(QStringLiteral("Início:")),
             QStringList{QStringLiteral("Início: empresa 402 - %1 catálogos - abrindo /painel/").arg(catalogs ? 3 : 0)});
  }

 private:
  // Types the keys on the keypad and presses "Adicionar"; the timer starts at the press.
  [[nodiscard]] bool call(const QStringList& keys, QElapsedTimer* sincePress = nullptr) {
    for (const QString& key : keys) HELPER_VERIFY(keypad::click(*keypad, key));
    HELPER_TRY_VERIFY(keypad::find(*keypad, QStringLiteral("adicionarButton"))->isEnabled());
    if (sincePress) sincePress->start();
    HELPER_VERIFY(keypad::click(*keypad, QStringLiteral("adicionarButton")));
    return true;
  }

  PulseSink pulse;
  std::unique_ptr<Child> server;
  std::unique_ptr<Child> panel;
  std::unique_ptr<AppHarness> keypad;
};

QTEST_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
