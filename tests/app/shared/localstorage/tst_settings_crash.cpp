#include "app/shared/localstorage/local_storage_hive.h"
#include "app/shared/localstorage/settings_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace velquor;

// The puts of the writer form one endless sequence; put i is fully determined
// by i, so any state of the store says which prefix of it the store holds.
namespace {

constexpr int kKeys = 13;

QByteArray keyOf(qint64 i) { return "k" + QByteArray::number(i % kKeys); }
// Of varying length, so that a torn frame is any size; the index comes first.
QByteArray valueOf(qint64 i) { return QByteArray::number(i) + ':' + QByteArray(int(i * 7 % 90), 'x'); }

// The child: puts i = first, first + 1, ... one after another through the
// application's store, and prints i once put i has completed.
QCoro::Task<void> writeForever(LocalStorageHive* store, qint64 first) {
  if (!co_await store->whenOpen()) {
    std::printf("failed: %s\n", qPrintable(store->openError()->message));
    std::fflush(stdout);
    QCoreApplication::exit(3);
    co_return;
  }
  for (qint64 i = first;; ++i) {
    co_await store->put(QString::fromLatin1(keyOf(i)), QString::fromLatin1(valueOf(i)));
    std::printf("%lld\n", i);
    std::fflush(stdout);
  }
}

int runWriter(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  LocalStorageHive store(QString::fromLocal8Bit(argv[2]));
  auto task = writeForever(&store, QByteArray(argv[3]).toLongLong());
  return app.exec();
}

// The highest put the store holds, or -1; fails unless the store holds exactly
// puts 0..n.
qint64 heldPrefix(const SettingsFile& file) {
  qint64 n = -1;
  QHash<QByteArray, QByteArray> held;
  for (const auto& [keyId, entry] : file.log().liveInFileOrder()) {
    held.insert(keyId.mid(2), entry.value);
    n = qMax(n, entry.value.left(entry.value.indexOf(':')).toLongLong());
  }
  for (int k = 0; k < kKeys; ++k) {
    const qint64 last = n - ((n - k) % kKeys + kKeys) % kKeys;  // last i <= n with i % kKeys == k
    const QByteArray key = "k" + QByteArray::number(k);
    const QByteArray expected = last >= 0 ? valueOf(last) : QByteArray();
    if (held.value(key) != expected) {
      qWarning() << "key" << key << "holds" << held.value(key).left(12) << "but put" << last << "wrote"
                 << expected.left(12);
      return -2;
    }
  }
  return n;
}

qint64 lastLine(const QByteArray& output) {
  const QList<QByteArray> lines = output.split('\n');
  // The last piece is empty or a line cut short by the kill.
  return lines.size() >= 2 ? lines[lines.size() - 2].toLongLong() : -1;
}

}  // namespace

class TestSettingsCrash : public QObject {
  Q_OBJECT

 private slots:
  void killedWriterLosesNoAcknowledgedPut() {
    const int rounds = qEnvironmentVariableIsSet("VELQUOR_CRASH_ROUNDS")
                           ? qEnvironmentVariableIntValue("VELQUOR_CRASH_ROUNDS")
                           : 60;
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u, %d rounds", seed, rounds);
    QRandomGenerator random(seed);
    QTemporaryDir dir;
    qint64 held = -1;
    int midCompaction = 0;  // rounds killed between creating the copy and renaming it
    int tornTails = 0;
    for (int round = 0; round < rounds; ++round) {
      QProcess writer;
      writer.start(QCoreApplication::applicationFilePath(),
                   {"--writer", dir.path(), QString::number(held + 1)});
      QVERIFY(writer.waitForStarted());
      // Every other round the kill comes only once the writer has acknowledged a
      // put, so that a loaded machine (slow process start) still makes progress;
      // the rest may land anywhere, opening and recovery included.
      if (round % 2 == 0) QTRY_VERIFY_WITH_TIMEOUT(writer.canReadLine(), 15000);
      QTest::qWait(int(random.bounded(150)));
      writer.kill();
      QVERIFY(writer.waitForFinished());
      const QByteArray output = writer.readAllStandardOutput();
      QVERIFY2(!output.startsWith("failed"), output.constData());
      const qint64 acknowledged = qMax(held, lastLine(output));

      auto file = SettingsFile::open(dir.path());
      QVERIFY2(file, file ? "" : qPrintable(file.error().message));
      const qint64 now = heldPrefix(**file);
      QVERIFY2(now >= acknowledged && now <= acknowledged + 1,
               qPrintable(QStringLiteral("round %1: acknowledged %2, store holds %3").arg(round).arg(acknowledged).arg(now)));
      if ((*file)->report().damagedAt >= 0) ++tornTails;
      if ((*file)->report().staleCompactionFile) ++midCompaction;
      held = now;
    }
    qInfo("%lld puts in %d rounds; killed mid-compaction %d times; %d torn tails cut", held + 1, rounds,
          midCompaction, tornTails);
    QVERIFY(held >= rounds / 2);
  }

  void secondProcessCannotOpenTheStore() {
    QTemporaryDir dir;
    QProcess first;
    first.start(QCoreApplication::applicationFilePath(), {"--writer", dir.path(), "0"});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY(first.canReadLine());
    QVERIFY(!first.peek(64).startsWith("failed"));

    QProcess second;
    second.start(QCoreApplication::applicationFilePath(), {"--writer", dir.path(), "0"});
    QVERIFY(second.waitForFinished());
    QCOMPARE(second.exitCode(), 3);
    QVERIFY2(second.readAllStandardOutput().contains("in use by another running instance"), "no reason given");
    auto here = SettingsFile::open(dir.path());
    QVERIFY(!here);
    QCOMPARE(here.error().kind, StorageError::Kind::Locked);

    first.kill();
    QVERIFY(first.waitForFinished());
    // The lock dies with its holder, though the lock file stays behind.
    QVERIFY(QFile::exists(QDir(dir.path()).filePath("db.lock")));
    QVERIFY(SettingsFile::open(dir.path()));
  }
};

int main(int argc, char** argv) {
  if (argc == 4 && qstrcmp(argv[1], "--writer") == 0) return runWriter(argc, argv);
  QCoreApplication app(argc, argv);
  TestSettingsCrash test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_crash.moc"
