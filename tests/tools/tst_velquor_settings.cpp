/*
 * Tests the velquor-settings tool by running its built executable in temporary folders and
 * checking exit codes, output and the bytes of db.hive. It also opens the same folders with
 * SettingsFile, to check that the application reads what the tool wrote and that an open
 * SettingsFile keeps the tool out.
 */
#include "app/shared/localstorage/frame.h"
#include "app/shared/localstorage/settings_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace velquor;

namespace {

struct Run {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// The tool is expected at ../tools/velquor-settings relative to the test's own folder, and
// initTestCase fails at once when it is missing.
QString toolPath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath("../tools/velquor-settings");
}

// exitCode stays -1 when the tool runs past 30 s or crashes, and no expected code matches that.
Run tool(const QStringList& args) {
  QProcess p;
  p.start(toolPath(), args);
  Run r;
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) return r;
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestVelquorSettings : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(QFile::exists(toolPath()), qPrintable(toolPath())); }

  void setGetAndList() {
    QTemporaryDir dir;
    const QString d = dir.path();
    // The exact bytes after a single set pin down the file format, so any change to it fails here.
    QCOMPARE(tool({"--dir", d, "set", "som", "1"}).exitCode, 0);
    QCOMPARE(readFile(QDir(d).filePath("db.hive")),
             QByteArray::fromHex("130000000103736f6d040100000031ac99de75"));
    // A value starting with a dash is accepted because it comes after the command.
    QCOMPARE(tool({"--dir", d, "set", "ip", "-10.0.0.1"}).exitCode, 0);
    // Both --dir forms are accepted, and this second set of som must replace the first in list and
    // in SettingsFile.
    QCOMPARE(tool({"--dir=" + d, "set", "som", "4"}).exitCode, 0);

    const Run got = tool({"--dir", d, "get", "ip"});
    QCOMPARE(got.exitCode, 0);
    QCOMPARE(got.out, QByteArray("-10.0.0.1\n"));
    QCOMPARE(tool({"--dir", d, "get", "porta"}).exitCode, 1);
    // list shows live entries in file order: ip comes before som because som's live write came
    // after ip.
    QCOMPARE(tool({"--dir", d, "list"}).out, QByteArray("ip=-10.0.0.1\nsom=4\n"));
    // What the tool wrote, the application's store reads.
    auto file = SettingsFile::open(d);
    QVERIFY(file);
    QCOMPARE((*file)->value("som"), std::optional<QByteArray>("4"));
  }

  void wrongUsage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"frob"};
    QTest::newRow("get without key") << QStringList{"get"};
    QTest::newRow("set without value") << QStringList{"set", "ip"};
    QTest::newRow("unknown option") << QStringList{"--verbose", "list"};
    // 256 one-byte characters are one byte over the limit.
    QTest::newRow("key over 255 bytes") << QStringList{"set", QString(256, 'k'), "x"};
  }
  void wrongUsage() {
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    const Run r = tool(QStringList{"--dir", dir.path()} + args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(!r.err.isEmpty());
    // A usage error must leave no settings file behind.
    QVERIFY(!QFile::exists(QDir(dir.path()).filePath("db.hive")));
  }

  void checkReportsDamageWithoutChangingTheFile() {
    QTemporaryDir dir;
    const QString data = QDir(dir.path()).filePath("db.hive");
    QCOMPARE(tool({"--dir", dir.path(), "set", "porta", "8080"}).exitCode, 0);
    const Run clean = tool({"--dir", dir.path(), "check"});
    QCOMPARE(clean.exitCode, 0);
    QVERIFY2(clean.out.contains("1 live keys"), clean.out.constData());

    QFile f(data);
    QVERIFY(f.open(QIODevice::Append));
    // Appends the first 20 bytes of a valid frame, like a partial write. The report below then
    // places the tail after the 24 bytes of the porta frame.
    f.write(Frame::encodeValue(Frame::textKeyId("ip"), "10.0.0.9").left(20));
    f.close();
    const QByteArray damaged = readFile(data);
    const Run r = tool({"--dir", dir.path(), "check"});
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.out.contains("damaged tail: 20 bytes (offset 24:"), r.out.constData());
    // check and get only read, so the damaged bytes stay in place until a set.
    QCOMPARE(readFile(data), damaged);
    QCOMPARE(tool({"--dir", dir.path(), "get", "porta"}).exitCode, 0);
    QCOMPARE(readFile(data), damaged);

    // A write mends it.
    QCOMPARE(tool({"--dir", dir.path(), "set", "ip", "10.0.0.9"}).exitCode, 0);
    QCOMPARE(tool({"--dir", dir.path(), "check"}).exitCode, 0);
  }

  void refusesWhileTheSettingsAreInUse() {
    QTemporaryDir dir;
    auto held = SettingsFile::open(dir.path());
    QVERIFY(held);
    // Read and write commands alike must exit 3 while the file is held.
    for (const QStringList& command : {QStringList{"list"}, QStringList{"check"}, QStringList{"set", "ip", "1"}}) {
      const Run r = tool(QStringList{"--dir", dir.path()} + command);
      QCOMPARE(r.exitCode, 3);
      QVERIFY2(r.err.contains("in use by a running Velquor"), r.err.constData());
    }
    QCOMPARE((*held)->value("ip"), std::nullopt);
    // Releasing the held SettingsFile frees the folder for the tool.
    held->reset();
    QCOMPARE(tool({"--dir", dir.path(), "set", "ip", "1"}).exitCode, 0);
  }
};

QTEST_GUILESS_MAIN(TestVelquorSettings)
#include "tst_velquor_settings.moc"
