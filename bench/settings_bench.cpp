// Figures for the settings store: opening a file of everyday size (ten live
// keys and 60 obsolete frames, the most before compaction), opening a 1 MiB
// file, and puts per second with every put flushed to the disk.
//   bench_settings [FOLDER]   (default: the system's temporary folder)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/shared/localstorage/frame.h"
#include "app/shared/localstorage/local_storage_hive.h"
#include "app/shared/localstorage/settings_file.h"

using namespace velquor;

namespace {

// The ten keys are cycled by index, so the write with index i uses key i % 10.
const QList<QByteArray> kKeys = {"ip", "porta", "tipoApp", "tipoTeclado", "orientacao",
                                 "piscar", "fullscreen", "numSenhasTop", "som", "numSenhasBot"};

// v must not be empty. For an even size this picks the upper of the two middle values, so 500
// samples give index 250.
double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Median time of opening (and closing) the settings in folder, in microseconds.
double timeOpen(const QString& folder, int runs, int* liveKeys) {
  std::vector<double> us;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    auto file = SettingsFile::open(folder);
    if (!file) qFatal("open failed: %s", qPrintable(file.error().message));
    *liveKeys = int((*file)->log().liveCount());
    // Resetting the held pointer closes the store inside the timed span, so each sample covers
    // opening and closing.
    file->reset();
    us.push_back(double(t.nsecsElapsed()) / 1000.0);
  }
  return medianOf(us);
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
}

// Each put is awaited before the next one starts, so puts never overlap.
QCoro::Task<void> awaitedPuts(LocalStorageHive* store, int count) {
  for (int i = 0; i < count; ++i)
    co_await store->put(QString::fromLatin1(kKeys[i % kKeys.size()]), QString::number(i));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
  std::printf("settings store in %s\n", qPrintable(base));

  {
    // Each block gets a new folder, and QTemporaryDir removes it when the block ends.
    QTemporaryDir dir(base + "/bench-settings-XXXXXX");
    QByteArray bytes;
    // Each of the ten keys is written seven times, which leaves 10 live frames and 60 superseded
    // ones. The value is i*37 % 1000, so i = 3 stores "111".
    for (int i = 0; i < 70; ++i)
      bytes += Frame::encodeValue(Frame::textKeyId(kKeys[i % 10]), QByteArray::number(i * 37 % 1000));
    writeFile(QDir(dir.path()).filePath("db.hive"), bytes);
    int live = 0;
    const double us = timeOpen(dir.path(), 500, &live);
    std::printf("open a 70-frame file (%lld bytes, %d live keys): median %.1f us over 500 opens\n",
                qint64(bytes.size()), live, us);
  }

  {
    QTemporaryDir dir(base + "/bench-settings-XXXXXX");
    QByteArray bytes;
    int frames = 0;
    // Frames are appended until the bytes reach 1 MiB. There are at most 2000 distinct key names,
    // values are 60 to 139 bytes long, and the letter cycles a..z. For example, i = 85 gives 65
    // bytes of 'h'.
    for (int i = 0; bytes.size() < 1024 * 1024; ++i, ++frames)
      bytes += Frame::encodeValue(Frame::textKeyId("chave" + QByteArray::number(i % 2000)),
                                  QByteArray(60 + i % 80, char('a' + i % 26)));
    writeFile(QDir(dir.path()).filePath("db.hive"), bytes);
    int live = 0;
    const double us = timeOpen(dir.path(), 50, &live);
    std::printf("open a 1 MiB file (%lld bytes, %d frames, %d live keys): median %.2f ms over 50 opens\n",
                qint64(bytes.size()), frames, live, us / 1000.0);
  }

  {
    QTemporaryDir dir(base + "/bench-settings-XXXXXX");
    auto file = SettingsFile::open(dir.path());
    if (!file) qFatal("open failed");
    const int count = 3000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i)
      if (!(*file)->put(kKeys[i % kKeys.size()], QByteArray::number(i))) qFatal("put failed");
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    std::printf("durable puts: %.0f puts/s (%d puts, each flushed to the disk, compactions included)\n",
                count / seconds, count);
  }

  {
    QTemporaryDir dir(base + "/bench-settings-XXXXXX");
    LocalStorageHive store(dir.path());
    // The open is awaited before the clock starts, so opening the store is not counted in the put
    // rate.
    QCoro::waitFor(store.whenOpen());
    const int count = 3000;
    QElapsedTimer t;
    t.start();
    // These are the same 3000 puts with the same keys as the direct SettingsFile loop above, so
    // the two rates can be compared.
    QCoro::waitFor(awaitedPuts(&store, count));
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    std::printf("durable puts through LocalStorageHive, each awaited: %.0f puts/s (%d puts)\n",
                count / seconds, count);
  }
  return 0;
}
