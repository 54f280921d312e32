/*
 * Tests SettingsFile, an on-disk log of checksummed key-value frames in db.hive, by calling it
 * directly and synchronously. Frames are built with Frame's encoders, so expected file bytes can
 * be compared exactly. The damage tests cut or flip bytes and check that open keeps the good
 * prefix, truncates the file at the first bad frame and reports damagedAt. Well-sealed frames of
 * unknown shape fail the open instead. Further tests cover a db.hivec compaction file found at
 * open, the obsolete-frame threshold for compaction, a failed append under a file-size limit,
 * db.lock exclusion, read-only opens and folder errors. The unwritable-folder test runs as nobody
 * in a forked child when the suite runs as root.
 */
#include "app/shared/localstorage/frame.h"
#include "app/shared/localstorage/settings_file.h"
#include "support/check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velquor;

namespace {

// Encodes a value frame under a text key, so expected file bytes are built the same way the store
// writes them.
QByteArray textFrame(QByteArrayView key, QByteArrayView value) {
  return Frame::encodeValue(Frame::textKeyId(key), value);
}

// The three frames of the fault suite: 29 + 24 + 19 bytes.
const QByteArray kIp = textFrame("ip", "192.168.0.10");
const QByteArray kPorta = textFrame("porta", "8080");
const QByteArray kSom = textFrame("som", "2");
// The three frames end at offsets 29, 53 and 72, the points the damage rows cut back to.
const QByteArray kThree = kIp + kPorta + kSom;
// What contents() reports for kThree; each row expects a prefix of this list.
const QStringList kIpPortaSom = {"ip=192.168.0.10", "porta=8080", "som=2"};

QString dataPath(const QString& dir) { return QDir(dir).filePath("db.hive"); }
QString compactionPath(const QString& dir) { return QDir(dir).filePath("db.hivec"); }

// Replaces the file's whole content, truncating anything longer that was there.
[[nodiscard]] bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  HELPER_VERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  HELPER_COMPARE(f.write(bytes), bytes.size());
  return true;
}

// A missing file reads as "<missing>", so an absent file is told apart from an empty one.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// "key=value" for every live text key, in the order of the frames.
QStringList contents(const SettingsFile& file) {
  QStringList out;
  for (const auto& [keyId, entry] : file.log().liveInFileOrder()) {
    if (keyId[0] == char(Frame::kTextKey))
      out << QString::fromUtf8(keyId.mid(2)) + '=' + QString::fromUtf8(entry.value);
    else
      out << QStringLiteral("#%1=%2").arg(Frame::readU32(keyId.constData() + 1)).arg(QString::fromUtf8(entry.value));
  }
  return out;
}

// Logs the error message and returns null, so a failing QVERIFY(file) leaves the reason in the
// output.
std::unique_ptr<SettingsFile> openOk(const QString& dir) {
  auto file = SettingsFile::open(dir);
  if (!file) qWarning() << "open failed:" << file.error().message;
  return file ? std::move(*file) : nullptr;
}

// A frame with a correct checksum around arbitrary content.
QByteArray sealed(const QByteArray& body) {
  QByteArray frame;
  Frame::appendU32(frame, quint32(4 + body.size() + 4));
  frame += body;
  Frame::appendU32(frame, Frame::checksum(frame));
  return frame;
}

// What an open did, possibly in another process.
struct OpenOutcome {
  // The child's effective uid, so the caller can confirm the open really ran as the dropped user.
  uid_t euid = 0;
  int kind = -2;  // -1: opened; else StorageError::Kind; -2: the child said nothing
  QString message;
};

// Runs `work` in a child process that first drops to uid/gid, and brings its
// outcome back through a pipe.
OpenOutcome inChildAs(uid_t uid, gid_t gid, const std::function<OpenOutcome()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return {0, -2, QStringLiteral("pipe failed")};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    QByteArray out;
    // setgroups comes first and setgid before setuid, because once setuid drops root the process
    // can no longer change its groups or gid.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
      out = "0 -2 cannot drop privileges";
    } else {
      const OpenOutcome o = work();
      out = QByteArray::number(o.euid) + ' ' + QByteArray::number(o.kind) + ' ' + o.message.toUtf8();
    }
    // The result travels as one line, "euid kind message". _exit skips atexit handlers and static
    // destructors in the forked copy of the test process.
    [[maybe_unused]] const ssize_t n = write(fds[1], out.constData(), size_t(out.size()));
    _exit(0);
  }
  close(fds[1]);
  QByteArray in;
  char buffer[4096];
  // Closing fds[1] first is what lets read return 0 once the child has closed its end.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) in.append(buffer, n);
  close(fds[0]);
  int status = 0;
  // A fork failure or any abnormal or non-zero exit maps to kind -2.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {0, -2, QStringLiteral("child failed, status %1").arg(status)};
  const QList<QByteArray> parts = in.split(' ');
  if (parts.size() < 2) return {0, -2, QString::fromUtf8(in)};
  // The message is everything after the second space, so spaces inside it survive.
  return {uid_t(parts[0].toUInt()), parts[1].toInt(), QString::fromUtf8(in.mid(parts[0].size() + parts[1].size() + 2))};
}

}  // namespace

class TestSettingsFile : public QObject {
  Q_OBJECT

 private slots:
  // The expected bytes are fixed as a hex literal. One put must produce exactly these bytes, and a
  // file holding exactly them must read back without being rewritten.
  void workedExampleIsWrittenAndReadBack() {
    const QByteArray example = QByteArray::fromHex("130000000103736f6d040100000031ac99de75");
    QTemporaryDir dir;
    {
      auto file = openOk(dir.path());
      QVERIFY(file);
      QVERIFY(file->put("som", "1"));
    }
    QCOMPARE(readFile(dataPath(dir.path())), example);

    QTemporaryDir field;
    QVERIFY(writeFile(dataPath(field.path()), example));
    auto file = openOk(field.path());
    QVERIFY(file);
    QCOMPARE(file->value("som"), std::optional<QByteArray>("1"));
    QCOMPARE(file->value("ip"), std::nullopt);
    QCOMPARE(readFile(dataPath(field.path())), example);
  }

  // Each row is a damaged file: the open keeps exactly the good frames before
  // the damage and cuts the file there.
  void damagedFileIsCut_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<qint64>("sizeAfter");

    const qint64 ends[] = {0, kIp.size(), kIp.size() + kPorta.size(), kThree.size()};
    // Covers every cut from 0 to 72 bytes. complete counts the frames ending at or before the cut.
    // For example, cut 60 gives complete 2, since ends 29 and 53 fit but 72 does not, so ip and
    // porta are kept and the file shrinks to 53.
    for (qint64 cut = 0; cut <= kThree.size(); ++cut) {
      int complete = 0;
      while (complete < 3 && ends[complete + 1] <= cut) ++complete;
      QTest::addRow("cut at %lld", cut) << kThree.left(cut) << kIpPortaSom.first(complete) << ends[complete];
    }
    // Each of the third frame's 152 bits is flipped in turn. Every flip must be detected and the
    // file cut back to 53.
    for (int bit = 0; bit < kSom.size() * 8; ++bit) {
      QByteArray bytes = kThree;
      bytes[ends[2] + bit / 8] = char(bytes[ends[2] + bit / 8] ^ (1 << (bit % 8)));
      QTest::addRow("bit %d of the third frame flipped", bit) << bytes << kIpPortaSom.first(2) << ends[2];
    }
    {
      QByteArray bytes = kThree;
      // A flip at byte 8 of the second frame also drops the intact third frame, because nothing
      // after the first damage is kept.
      bytes[ends[1] + 8] = char(bytes[ends[1] + 8] ^ 0x10);
      QTest::addRow("second frame damaged, third intact") << bytes << kIpPortaSom.first(1) << ends[1];
    }
    // A run of zeros reads as a length of 0, which is damage like the short lengths below, so the
    // whole tail is cut.
    QTest::addRow("zero-filled tail of 40 KiB") << kThree + QByteArray(40 * 1024, '\0') << kIpPortaSom << ends[3];
    // A length under 8 cannot hold the length and checksum fields, so it counts as damage even
    // with bytes after it.
    for (quint32 length : {0u, 4u, 7u}) {
      QByteArray tail;
      Frame::appendU32(tail, length);
      tail += QByteArray(12, 'x');
      QTest::addRow("length %u below 8", length) << kThree + tail << kIpPortaSom << ends[3];
    }
    {
      QByteArray tail;
      // A length of 1000 points past the end of the file, so the embedded valid frame after it is
      // not read either.
      Frame::appendU32(tail, 1000);
      tail += textFrame("x", "y");
      QTest::addRow("length past the end of the file") << kThree + tail << kIpPortaSom << ends[3];
      QByteArray huge;
      Frame::appendU32(huge, 0xFFFFFFFFu);
      QTest::addRow("length 4 GiB") << kThree + huge << kIpPortaSom << ends[3];
    }
  }
  void damagedFileIsCut() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(qint64, sizeAfter);
    QTemporaryDir dir;
    QVERIFY(writeFile(dataPath(dir.path()), bytes));
    {
      auto file = openOk(dir.path());
      QVERIFY(file);
      QCOMPARE(contents(*file), expected);
      QCOMPARE(file->size(), sizeAfter);
      // damagedAt is -1 when nothing was cut; otherwise it is the offset the file was cut at.
      QCOMPARE(file->report().damagedAt, sizeAfter < bytes.size() ? sizeAfter : -1);
    }
    // The cut is made on disk, not just in memory.
    QCOMPARE(readFile(dataPath(dir.path())), bytes.left(sizeAfter));
  }

  // A frame whose checksum is good but whose content this format lacks is not
  // damage: the open fails and the file is left as it was.
  void unknownContentFailsTheOpen_data() {
    QTest::addColumn<QByteArray>("frame");
    // Each body is sealed with a correct checksum, so only its content is wrong.
    QTest::newRow("key type 2") << sealed(QByteArray("\x02\x03som\x04\x01\x00\x00\x00" "1", 10));
    QTest::newRow("value type 3") << sealed(QByteArray("\x01\x03som\x03\x01\x00\x00\x00" "1", 10));
    QTest::newRow("key longer than the frame") << sealed(QByteArray("\x01\x09som", 5));
    QTest::newRow("value length beyond the frame") << sealed(QByteArray("\x01\x03som\x04\x09\x00\x00\x00" "1", 10));
    QTest::newRow("no key at all") << sealed(QByteArray());
  }
  void unknownContentFailsTheOpen() {
    QFETCH(QByteArray, frame);
    QTemporaryDir dir;
    const QByteArray bytes = kIp + frame + kSom;
    QVERIFY(writeFile(dataPath(dir.path()), bytes));
    auto file = SettingsFile::open(dir.path());
    QVERIFY(!file);
    QCOMPARE(file.error().kind, StorageError::Kind::Unreadable);
    // The bad frame sits right after kIp, so the message must name offset 29.
    QVERIFY2(file.error().message.contains(QString::number(kIp.size())), qPrintable(file.error().message));
    QCOMPARE(readFile(dataPath(dir.path())), bytes);
    // A failed open leaves no lock file behind.
    QVERIFY(!QFile::exists(QDir(dir.path()).filePath("db.lock")));
  }

  void otherFrameShapesAreRead() {
    QTemporaryDir dir;
    const QByteArray seven = Frame::encodeValue(Frame::intKeyId(7), "sete");
    // Live keys are listed by the position of their last live frame. Integer key 7 is frame three,
    // som's last write is frame seven and text key "7" is frame eight.
    QVERIFY(writeFile(dataPath(dir.path()), textFrame("som", "1") + textFrame("som", "2") + seven +
                                                textFrame("ip", "a") + Frame::encodeDeletion(Frame::textKeyId("ip")) +
                                                Frame::encodeDeletion(Frame::textKeyId("nunca")) +
                                                textFrame("som", "3") + textFrame("7", "texto")));
    auto file = openOk(dir.path());
    QVERIFY(file);
    // Text key "7" and integer key 7 are different keys.
    QCOMPARE(contents(*file), (QStringList{"#7=sete", "som=3", "7=texto"}));
    QCOMPARE(file->value("ip"), std::nullopt);
    // "som" replaced twice, "ip" deleted once; deleting a missing key counts nothing.
    QCOMPARE(file->log().obsoleteCount(), 3);
  }

  // An empty file opens with no keys. A stored empty value reads back as "", not as missing.
  void emptyFileAndEmptyValue() {
    QTemporaryDir dir;
    QVERIFY(writeFile(dataPath(dir.path()), {}));
    {
      auto file = openOk(dir.path());
      QVERIFY(file);
      QCOMPARE(file->log().liveCount(), 0);
      QCOMPARE(file->value("som"), std::nullopt);
      QVERIFY(file->put("som", ""));
    }
    auto file = openOk(dir.path());
    QCOMPARE(file->value("som"), std::optional<QByteArray>(""));
  }

  void recoverThenWriteThenReopen() {
    QTemporaryDir dir;
    // The last 5 bytes are dropped, tearing som's frame. Open cuts the file to 53 bytes, and the
    // next put appends right after porta.
    QVERIFY(writeFile(dataPath(dir.path()), kThree.left(kThree.size() - 5)));
    {
      auto file = openOk(dir.path());
      QVERIFY(file);
      QVERIFY(file->put("tipoApp", "teclado"));
    }
    const QByteArray expected = kIp + kPorta + textFrame("tipoApp", "teclado");
    QCOMPARE(readFile(dataPath(dir.path())), expected);
    auto file = openOk(dir.path());
    QCOMPARE(contents(*file), (QStringList{"ip=192.168.0.10", "porta=8080", "tipoApp=teclado"}));
    // The reopen finds nothing to cut, so no torn bytes remain after the appended frame.
    QCOMPARE(file->report().damagedAt, -1);
  }

  void compactionFileAtOpen_data() {
    QTest::addColumn<QByteArray>("data");  // "<missing>" for no data file
    QTest::addColumn<QByteArray>("compaction");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QByteArray>("dataAfter");
    const QByteArray none("<missing>");
    // With no data file, the compaction file becomes the data file after its own torn tail is cut;
    // 60 bytes keep ip and porta.
    QTest::newRow("only the compaction file") << none << kIp + kPorta << kIpPortaSom.first(2) << kIp + kPorta;
    QTest::newRow("only the compaction file, torn")
        << none << kThree.left(60) << kIpPortaSom.first(2) << kIp + kPorta;
    // The rename had not happened: the data file is whole, the copy is not to be trusted.
    QTest::newRow("both files") << kThree << kSom << kIpPortaSom << kThree;
    // Even an empty data file wins over the compaction file.
    QTest::newRow("both files, empty data") << QByteArray() << kThree << QStringList() << QByteArray();
  }
  void compactionFileAtOpen() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, compaction);
    QFETCH(QStringList, expected);
    QFETCH(QByteArray, dataAfter);
    QTemporaryDir dir;
    if (data != "<missing>") QVERIFY(writeFile(dataPath(dir.path()), data));
    QVERIFY(writeFile(compactionPath(dir.path()), compaction));
    auto file = openOk(dir.path());
    QVERIFY(file);
    QCOMPARE(contents(*file), expected);
    QCOMPARE(readFile(dataPath(dir.path())), dataAfter);
    // A writable open always removes the compaction file.
    QVERIFY(!QFile::exists(compactionPath(dir.path())));
  }

  // Eleven live keys (one an integer key written by some earlier build), then
  // `obsolete` rewrites. Compaction needs 61 obsolete frames, not 60, and keeps
  // the live frames byte for byte in the order of their last writes.
  void compactionThreshold_data() {
    QTest::addColumn<int>("obsolete");
    QTest::addColumn<bool>("compacts");
    QTest::newRow("60 obsolete frames") << 60 << false;
    QTest::newRow("61 obsolete frames") << 61 << true;
  }
  void compactionThreshold() {
    QFETCH(int, obsolete);
    QFETCH(bool, compacts);
    const QStringList keys = {"ip", "porta", "tipoApp", "tipoTeclado", "orientacao",
                              "piscar", "fullscreen", "numSenhasTop", "som", "numSenhasBot"};
    QTemporaryDir dir;
    const QByteArray seven = Frame::encodeValue(Frame::intKeyId(7), "sete");
    QVERIFY(writeFile(dataPath(dir.path()), seven));

    QByteArray appended = seven;
    QList<QByteArray> order;  // text keys by their last write
    QHash<QByteArray, QByteArray> lastFrame;
    auto file = openOk(dir.path());
    QVERIFY(file);
    // Puts 0 to 9 hit every key once, because (i * 3) % 10 gives 0, 3, 6, 9, 2, 5, 8, 1, 4, 7.
    // Each later put makes one frame obsolete, and with the integer key there are 11 live keys.
    for (int i = 0; i < keys.size() + obsolete; ++i) {
      // Values of varying length, so that a frame copied to a wrong place shows.
      const QByteArray key = keys[(i * 3) % keys.size()].toUtf8();
      const QByteArray value = QByteArray(i % 7, '*') + QByteArray::number(i);
      QVERIFY(file->put(key, value));
      appended += textFrame(key, value);
      // The expected compacted file keeps the integer frame first, since it was never rewritten,
      // then the text keys in last-write order.
      order.removeAll(key);
      order << key;
      lastFrame[key] = textFrame(key, value);
    }
    QByteArray compacted = seven;
    for (const QByteArray& key : order) compacted += lastFrame[key];
    QCOMPARE(readFile(dataPath(dir.path())), compacts ? compacted : appended);
    // Compaction leaves no obsolete frames behind.
    QCOMPARE(file->log().obsoleteCount(), compacts ? 0 : obsolete);
    QVERIFY(!QFile::exists(compactionPath(dir.path())));

    // Appends continue after the compacted frames.
    QVERIFY(file->put("som", "fim"));
    file.reset();
    auto reopened = openOk(dir.path());
    QCOMPARE(reopened->value("som"), std::optional<QByteArray>("fim"));
    // The 10 text keys plus integer key 7.
    QCOMPARE(reopened->log().liveCount(), 11);
    QCOMPARE(reopened->report().damagedAt, -1);
  }

  void compactionKeepsADataFileItCannotCopy() {
    QTemporaryDir dir;
    auto file = openOk(dir.path());
    QVERIFY(file);
    for (int i = 0; i < 10; ++i) QVERIFY(file->put("k" + QByteArray::number(i), "x"));
    // Someone else empties the file under the store's feet; its frames are gone.
    QVERIFY(QFile::resize(dataPath(dir.path()), 0));
    // The 61 rewrites reach the threshold, but the log's frames are gone from the file. Compaction
    // is abandoned: no db.hivec remains, the data file keeps growing and the obsolete count stays.
    for (int i = 0; i < 61; ++i) QVERIFY(file->put("k0", QByteArray::number(i)));
    QVERIFY(!QFile::exists(compactionPath(dir.path())));
    QVERIFY(QFileInfo(dataPath(dir.path())).size() > 61 * 19);
    QVERIFY(file->log().obsoleteCount() >= 61);
  }

  void failedAppendChangesNothing() {
    QTemporaryDir dir;
    auto file = openOk(dir.path());
    QVERIFY(file);
    QVERIFY(file->put("ip", "10.0.0.1"));
    const QByteArray before = readFile(dataPath(dir.path()));

    // A real write failure: the file may not grow past a few more bytes.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // The limit leaves 10 bytes of room, too little for a 200-byte value.
    tight.rlim_cur = rlim_t(before.size() + 10);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const auto failed = file->put("ip", QByteArray(200, '9'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!failed);
    QCOMPARE(failed.error().kind, StorageError::Kind::Io);
    QCOMPARE(file->value("ip"), std::optional<QByteArray>("10.0.0.1"));
    QCOMPARE(file->log().obsoleteCount(), 0);
    // Not even part of a frame was left on disk.
    QCOMPARE(readFile(dataPath(dir.path())), before);

    // The store still accepts appends after the failure.
    QVERIFY(file->put("porta", "8080"));
    file.reset();
    auto reopened = openOk(dir.path());
    QCOMPARE(contents(*reopened), (QStringList{"ip=10.0.0.1", "porta=8080"}));
  }

  void lockKeepsASecondOpenOut() {
    QTemporaryDir dir;
    const QString lockPath = QDir(dir.path()).filePath("db.lock");
    auto first = openOk(dir.path());
    QVERIFY(first);
    QVERIFY(QFile::exists(lockPath));
    // While the lock is held, both read-write and read-only opens are refused.
    for (auto access : {SettingsFile::Access::ReadWrite, SettingsFile::Access::ReadOnly}) {
      auto second = SettingsFile::open(dir.path(), access);
      QVERIFY(!second);
      QCOMPARE(second.error().kind, StorageError::Kind::Locked);
    }
    first.reset();
    // Closing the file removes the lock file.
    QVERIFY(!QFile::exists(lockPath));
    QVERIFY(openOk(dir.path()));
  }

  void readOnlyChangesNothing() {
    QTemporaryDir dir;
    const QByteArray torn = kThree.left(60);
    // A torn data file plus a stale compaction file. Read-only open reports both, including
    // damagedBytes of 60 - 53 = 7, but leaves both files untouched and refuses put.
    QVERIFY(writeFile(dataPath(dir.path()), torn));
    QVERIFY(writeFile(compactionPath(dir.path()), kIp));
    auto file = SettingsFile::open(dir.path(), SettingsFile::Access::ReadOnly);
    QVERIFY(file);
    QCOMPARE(contents(**file), kIpPortaSom.first(2));
    QCOMPARE((*file)->report().damagedAt, kIp.size() + kPorta.size());
    QCOMPARE((*file)->report().damagedBytes, 60 - kIp.size() - kPorta.size());
    QVERIFY((*file)->report().staleCompactionFile);
    QVERIFY(!(*file)->put("som", "1"));
    file->reset();
    QCOMPARE(readFile(dataPath(dir.path())), torn);
    QCOMPARE(readFile(compactionPath(dir.path())), kIp);

    const QString nowhere = QDir(dir.path()).filePath("nowhere");
    // A read-only open of a missing folder gives an empty store without creating the folder.
    auto empty = SettingsFile::open(nowhere, SettingsFile::Access::ReadOnly);
    QVERIFY(empty);
    QCOMPARE((*empty)->log().liveCount(), 0);
    QVERIFY(!QFileInfo::exists(nowhere));
  }

  void folderIsCreatedOrRefused() {
    QTemporaryDir dir;
    // The trailing slash must not produce a double slash in dataPath.
    const QString nested = dir.path() + "/a/b/c/";
    {
      auto file = openOk(nested);
      QVERIFY(file);
      QCOMPARE(file->dataPath(), dir.path() + "/a/b/c/db.hive");
      QCOMPARE(readFile(file->dataPath()), QByteArray());
    }
    QVERIFY(writeFile(dir.filePath("plain-file"), "x"));
    // A plain file, a path below it and an empty path are each refused as FolderUnavailable.
    for (const QString& folder : {dir.filePath("plain-file"), dir.filePath("plain-file/sub"), QString()}) {
      auto file = SettingsFile::open(folder);
      QVERIFY(!file);
      QCOMPARE(file.error().kind, StorageError::Kind::FolderUnavailable);
    }
  }

  // Root writes into any folder, so as root (as in CI) the open runs in a child
  // that has become nobody, and the folder belongs to nobody.
  void unwritableFolderIsRefused() {
    QTemporaryDir dir;
    const QString locked = dir.filePath("locked");
    QVERIFY(QDir().mkpath(locked));
    const bool root = geteuid() == 0;
    const passwd* nobody = getpwnam("nobody");
    // Falls back to uid and gid 65534 when there is no nobody entry.
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    if (root) {
      // The parent gives group and others only execute, so the dropped child can reach the locked
      // folder but do nothing else there.
      QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ExeGroup | QFile::ExeOther));
      QCOMPARE(chown(QFile::encodeName(locked).constData(), uid, gid), 0);
    }
    // With no write bit, even the folder's owner cannot create files in it.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));

    const auto outcome = [&locked] {
      auto file = SettingsFile::open(locked);
      return OpenOutcome{geteuid(), file ? -1 : int(file.error().kind), file ? QString() : file.error().message};
    };
    const OpenOutcome seen = root ? inChildAs(uid, gid, outcome) : outcome();
    // Write permission is restored so QTemporaryDir can remove the folder.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Confirms the open ran as the intended user, not as root.
    QCOMPARE(seen.euid, root ? uid : geteuid());
    QVERIFY2(seen.kind != -1, "opened a folder it may not write into");
    QCOMPARE(seen.kind, int(StorageError::Kind::FolderNotWritable));
    QVERIFY2(seen.message.contains(locked), qPrintable(seen.message));
  }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
