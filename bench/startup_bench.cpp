// Time from process start to the first frame drawn, over ten fresh processes.
// Run: build/bench/bench_startup        (prints each run and the median)
#include "app/application.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// CLOCK_MONOTONIC is shared across processes, so the child's printed value can be subtracted from
// the parent's reading.
qint64 monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<qint64>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The child: starts exactly as the executable does and prints the clock at the
// first swapped frame.
int child(int argc, char** argv) {
  velquor::Application::prepareEnvironment();
  QGuiApplication app(argc, argv);
  velquor::Application velquor;
  if (!velquor.start()) return 1;
  // The connection is queued, so the print and the exit run on app's thread from its event loop
  // after frameSwapped returns.
  QObject::connect(
      velquor.window(), &QQuickWindow::frameSwapped, &app,
      [] {
        std::printf("%lld\n", static_cast<long long>(monotonicNs()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);
  return QGuiApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  // The bench re-runs its own executable with --child for each measured start.
  if (argc > 1 && qstrcmp(argv[1], "--child") == 0) return child(argc, argv);

  QCoreApplication app(argc, argv);
  constexpr int kRuns = 10;
  std::vector<double> ms;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform and the software renderer let the child draw without a display.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
  for (int i = 0; i < kRuns; ++i) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // Taken just before start, so the span includes spawning the process.
    const qint64 before = monotonicNs();
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    // A child that takes more than 30 s or exits non-zero aborts the whole bench and prints its
    // stderr.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
      std::fprintf(stderr, "run %d failed: %s\n", i + 1, p.readAllStandardError().constData());
      return 1;
    }
    // The child's stdout holds only its timestamp line, and trimming drops the newline.
    const qint64 frame = QString::fromLatin1(p.readAllStandardOutput()).trimmed().toLongLong();
    ms.push_back(static_cast<double>(frame - before) / 1e6);
    std::printf("run %2d: %.1f ms\n", i + 1, ms.back());
  }
  std::sort(ms.begin(), ms.end());
  // With ten sorted runs the median is the mean of entries 4 and 5.
  std::printf("startup to first frame (offscreen, software renderer): median %.1f ms, min %.1f ms, max %.1f ms over %d runs\n",
              (ms[kRuns / 2 - 1] + ms[kRuns / 2]) / 2, ms.front(), ms.back(), kRuns);
  return 0;
}
