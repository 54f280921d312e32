/*
 * Checks loadConfig, which fills a ServerConfig from the command-line arguments and an optional
 * INI file and returns an error text when it refuses, and loadCatalogs, which reads a JSON file
 * into a map of catalogs keyed by company id. For both, a returned value means failure and an
 * empty result means success. One test runs the real server binary with --help and reads what it
 * prints.
 */
#include "server/server_config.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace velquor::server;

class TestServerConfig : public QObject {
  Q_OBJECT

 private slots:
  void fileThenFlags() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("server.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file sets port 9000 and a relative database path; the flag below sets port 9100, and
    // corSecundaria is left out so its default shows.
    f.write("[server]\naddress=0.0.0.0\nport=9000\ndatabase=data/t.sqlite\n"
            "[painel]\nmodulo=3\ntempo=15\nempresa=401\ncorPrimaria=112233\n");
    f.close();
    ServerConfig c;
    const auto error = loadConfig({QStringLiteral("velquor-server"), QStringLiteral("--config"), ini,
                                   QStringLiteral("--port"), QStringLiteral("9100")},
                                  c);
    // On failure the refusal text is printed; the ternary avoids dereferencing an empty result.
    QVERIFY2(!error, error ? qPrintable(*error) : "");
    QCOMPARE(c.address, QHostAddress(QStringLiteral("0.0.0.0")));
    QCOMPARE(c.port, quint16(9100));  // the flag wins
    QCOMPARE(c.database, dir.filePath(QStringLiteral("data/t.sqlite")));  // relative to the file
    QCOMPARE(c.modulo, 3);
    QCOMPARE(c.tempo, 15);
    QCOMPARE(c.empresa, 401);
    QCOMPARE(c.corPrimaria, QStringLiteral("112233"));
    // Not in the file, so this is the default value.
    QCOMPARE(c.corSecundaria, QStringLiteral("ffffff"));
  }

  void defaultsListenOnLoopback() {
    ServerConfig c;
    // With only the program name and no file: loopback, port 8080 and a database file ending in
    // tickets.sqlite.
    QVERIFY(!loadConfig({QStringLiteral("velquor-server")}, c));
    QCOMPARE(c.address, QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(c.port, quint16(8080));
    QVERIFY(c.database.endsWith(QStringLiteral("tickets.sqlite")));
  }

  void badValuesAreRefused_data() {
    // Each row adds flags that must be refused on their own. "catalogs without tls" gives a
    // catalog port with no TLS settings; "password file for sqlite" pairs an existing file with a
    // non-PostgreSQL database, so the refusal comes from the pairing, not from reading the file.
    QTest::addColumn<QStringList>("flags");
    QTest::newRow("port text") << QStringList{"--port", "http"};
    QTest::newRow("port too big") << QStringList{"--port", "70000"};
    QTest::newRow("address") << QStringList{"--address", "nowhere"};
    QTest::newRow("colour short") << QStringList{"--cor-primaria", "fff"};
    QTest::newRow("colour not hex") << QStringList{"--cor-secundaria", "12345g"};
    QTest::newRow("tempo zero") << QStringList{"--tempo", "0"};
    QTest::newRow("catalogs without tls") << QStringList{"--catalog-port", "8443"};
    QTest::newRow("unknown flag") << QStringList{"--porta", "1"};
    QTest::newRow("missing file") << QStringList{"--config", "/nonexistent/server.ini"};
    QTest::newRow("postgres without database name") << QStringList{"--database", "postgresql://velquor@db:5432/"};
    QTest::newRow("postgres without host") << QStringList{"--database", "postgresql:///fila"};
    QTest::newRow("postgres with options") << QStringList{"--database", "postgresql://velquor@db/fila?sslmode=disable"};
    QTest::newRow("postgres port text") << QStringList{"--database", "postgresql://velquor@db:porta/fila"};
    QTest::newRow("password file for sqlite") << QStringList{"--database", "t.sqlite", "--database-password-file", "/etc/hostname"};
    QTest::newRow("password file missing") << QStringList{"--database", "postgresql://velquor@db/fila", "--database-password-file", "/nonexistent/pw"};
  }

  void badValuesAreRefused() {
    QFETCH(QStringList, flags);
    ServerConfig c;
    // The program name goes first, standing as argv[0] as the parser expects.
    const auto error = loadConfig(QStringList{QStringLiteral("velquor-server")} + flags, c);
    QVERIFY(error);
    QVERIFY(!error->isEmpty());
  }

  // A PostgreSQL URL is taken as it stands (not as a path beside the file),
  // and the password comes from its own file.
  void postgresDatabaseFromTheFile() {
    QTemporaryDir dir;
    QFile pw(dir.filePath(QStringLiteral("pw")));
    QVERIFY(pw.open(QIODevice::WriteOnly));
    // Written with a trailing newline; databasePassword is compared without it, so the line end is
    // dropped on reading.
    pw.write("s3gr3do\n");
    pw.close();
    const QString ini = dir.filePath(QStringLiteral("server.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The password file "pw" is named relative to the INI's folder, where it was written.
    f.write("[server]\ndatabase=postgresql://velquor@db.local:5433/fila\ndatabase-password-file=pw\n");
    f.close();
    ServerConfig c;
    const auto error = loadConfig({QStringLiteral("velquor-server"), QStringLiteral("--config"), ini}, c);
    QVERIFY2(!error, error ? qPrintable(*error) : "");
    QCOMPARE(c.database, QStringLiteral("postgresql://velquor@db.local:5433/fila"));
    QCOMPARE(c.databasePassword, QStringLiteral("s3gr3do"));
  }

  // A password written into the URL is refused, and the refusal, which is
  // printed, does not repeat it.
  void passwordInTheUrlIsRefusedWithoutRepeatingIt() {
    ServerConfig c;
    const auto error = loadConfig({QStringLiteral("velquor-server"), QStringLiteral("--database"),
                                   QStringLiteral("postgresql://velquor:s3gr3do@db/fila")},
                                  c);
    QVERIFY(error);
    // The refusal points to the setting to use instead.
    QVERIFY2(error->contains(QStringLiteral("database-password-file")), qPrintable(*error));
    QVERIFY2(!error->contains(QStringLiteral("s3gr3do")), qPrintable(*error));
  }

  // --help lists the settings, the password's among them, and never a password
  // itself, wherever one is set.
  void helpListsTheSettingsAndNoPassword() {
    QTemporaryDir dir;
    QFile pw(dir.filePath(QStringLiteral("pw")));
    QVERIFY(pw.open(QIODevice::WriteOnly));
    pw.write("s3gr3do-do-arquivo\n");
    pw.close();
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password is set in two places, a file and PGPASSWORD, with different values; both
    // contain "s3gr3do", so the one check below covers both.
    env.insert(QStringLiteral("PGPASSWORD"), QStringLiteral("s3gr3do-do-ambiente"));
    server.setProcessEnvironment(env);
    // VELQUOR_SERVER_BIN is a compile-time path to the real binary; --help must exit with code 0
    // after the other flags are parsed.
    server.start(QStringLiteral(VELQUOR_SERVER_BIN),
                 {QStringLiteral("--database"), QStringLiteral("postgresql://velquor@db/fila"),
                  QStringLiteral("--database-password-file"), pw.fileName(), QStringLiteral("--help")});
    QVERIFY(server.waitForFinished(5000));
    QCOMPARE(server.exitCode(), 0);
    // Both streams are searched, since help may go to either.
    const QByteArray help = server.readAllStandardOutput() + server.readAllStandardError();
    QVERIFY2(help.contains("--database <file|url>") && help.contains("--database-password-file <file>"), help.constData());
    QVERIFY(!help.contains("s3gr3do"));
  }

  void catalogsFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.json"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Company 7 has an empty list and must still be kept as a key.
    f.write("{\"401\": [{\"CatalogoId\": 1, \"Descricao\": \"Caixa\", \"NomeArquivoImagem\": \"c.png\"}], \"7\": []}");
    f.close();
    QMap<qint64, QList<velquor::Catalogo>> catalogs;
    QVERIFY(!loadCatalogs(path, catalogs));
    QCOMPARE(catalogs.value(401).size(), 1);
    QCOMPARE(catalogs.value(401).first().descricao, QStringLiteral("Caixa"));
    QVERIFY(catalogs.contains(7));
    // A catalog the apps could not read is refused at start, not served.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{\"401\": [{\"CatalogoId\": 1}]}");
    f.close();
    QVERIFY(loadCatalogs(path, catalogs));
    QFile bad(path);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("{\"x\": 1}");
    bad.close();
    QVERIFY(loadCatalogs(path, catalogs));
  }
};

QTEST_GUILESS_MAIN(TestServerConfig)
#include "tst_server_config.moc"
