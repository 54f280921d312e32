// The display panel as it runs all day, for a fixed time: the real application
// at 1920x1080 with the software renderer, polling the ticket server given on
// the command line. run_panel_bench.py measures this process from outside, the
// same way it measures the browser panel.
//   bench_panel PORT SECONDS on|off

#include "app/application.h"
#include "app/shared/localstorage/local_storage_hive.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

using namespace velquor;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_panel PORT SECONDS on|off\n");
    return 64;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  Application::prepareEnvironment();
  QGuiApplication gui(argc, argv);
  const QString port = QString::fromLatin1(argv[1]);
  const int seconds = std::atoi(argv[2]);
  const bool piscar = QByteArray(argv[3]) == "on";

  QTemporaryDir settings;
  {
    LocalStorageHive store(settings.path());
    if (!QCoro::waitFor(store.whenOpen())) return 1;
    const QList<std::pair<QString, QString>> values{
        {QStringLiteral("ip"), QStringLiteral("127.0.0.1")}, {QStringLiteral("porta"), port},
        {QStringLiteral("tipoApp"), QStringLiteral("painel")}, {QStringLiteral("piscar"), piscar ? "true" : "false"},
        {QStringLiteral("fullscreen"), QStringLiteral("false")},
        {QStringLiteral("numSenhasTop"), QStringLiteral("3")}, {QStringLiteral("numSenhasBot"), QStringLiteral("5")}};
    for (const auto& [key, value] : values) QCoro::waitFor(store.put(key, value));
  }

  Application app(Application::Options{settings.path()});
  if (!app.start()) return 1;
  app.window()->resize(1920, 1080);
  QTimer::singleShot(seconds * 1000, &gui, [&] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("self: route %s, cpu %.2f s, peak rss %ld KiB\n", qPrintable(app.router().currentRoute()),
                double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
                usage.ru_maxrss);
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  return gui.exec();
}
