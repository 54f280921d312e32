#include "app/core/post_frame.h"
#include "app/shared/components/tavkin_snackbar.h"
#include "support/app_harness.h"
#include "support/check.h"

#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace velquor;

// Durations are shortened so the queueing rules can be watched quickly; the
// rules do not depend on the figures.
namespace {
constexpr int kErrorMs = 300;
constexpr int kSuccessMs = 100;
using Kind = SnackBarMessenger::Kind;
}  // namespace

class TestSnackBar : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    window = std::make_unique<QQuickWindow>();
    window->resize(400, 300);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    PostFrame::setDefaultWindow(window.get());
    messenger = std::make_unique<SnackBarMessenger>(nullptr);
    messenger->setDurations(kErrorMs, kSuccessMs);
    spy = std::make_unique<QSignalSpy>(messenger.get(), &SnackBarMessenger::barShown);
    QCOMPARE(SnackBarMessenger::instance(), messenger.get());
  }
  void cleanup() {
    spy.reset();
    messenger.reset();
    window.reset();
  }

  void defaultDurations() {
    SnackBarMessenger fresh(nullptr);
    QCOMPARE(fresh.durationMs(Kind::Error), 3000);
    QCOMPARE(fresh.durationMs(Kind::Success), 1000);
  }

  void barsWaitForTheFrameBeingBuilt() {
    errorSnackBar(QStringLiteral("Erro na conexão com servidor"), window->contentItem());
    QVERIFY(!messenger->showing());  // returns before anything is shown
    QTRY_VERIFY(messenger->showing());
    QCOMPARE(messenger->text(), QStringLiteral("Erro na conexão com servidor"));
    QVERIFY(messenger->isError());
  }

  void twoErrorsInOneFrameShowOnlyTheSecond() {
    errorSnackBar(QStringLiteral("primeiro"), window->contentItem());
    errorSnackBar(QStringLiteral("segundo"), window->contentItem());
    QTRY_VERIFY(messenger->showing());
    QTest::qWait(50);
    QCOMPARE(messenger->text(), QStringLiteral("segundo"));
    QCOMPARE(messenger->waiting(), 0u);
    // The first may flash for no visible time, but never comes back afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!messenger->showing(), 2000);
    QCOMPARE(spy->last().at(0).toString(), QStringLiteral("segundo"));
  }

  void successWaitsBehindAnErrorOnScreen() {
    errorSnackBar(QStringLiteral("falhou"), window->contentItem());
    QTRY_VERIFY(messenger->showing());
    QElapsedTimer clock;
    clock.start();
    successSnackBar(QStringLiteral("Configuração salva com sucesso!"), window->contentItem());
    QTRY_COMPARE(messenger->waiting(), 1u);
    QCOMPARE(messenger->text(), QStringLiteral("falhou"));
    QTRY_COMPARE_WITH_TIMEOUT(messenger->text(), QStringLiteral("Configuração salva com sucesso!"), 2000);
    QVERIFY(!messenger->isError());
    // It only came once the error bar's own time was over.
    QVERIFY(clock.elapsed() >= kErrorMs - 50);
    QTRY_VERIFY_WITH_TIMEOUT(!messenger->showing(), 2000);
  }

  void errorReplacesASuccessAtOnceAndClearsTheQueue() {
    successSnackBar(QStringLiteral("um"), window->contentItem());
    successSnackBar(QStringLiteral("dois"), window->contentItem());
    QTRY_COMPARE(messenger->text(), QStringLiteral("um"));
    QTRY_COMPARE(messenger->waiting(), 1u);
    errorSnackBar(QStringLiteral("Senha não encontrada!"), window->contentItem());
    QTRY_COMPARE(messenger->text(), QStringLiteral("Senha não encontrada!"));
    QCOMPARE(messenger->waiting(), 0u);
    QTRY_VERIFY_WITH_TIMEOUT(!messenger->showing(), 2000);
    QTest::qWait(kSuccessMs * 2);
    QVERIFY(!messenger->showing());  // "dois" was removed, not postponed
  }

  // When its time is over a bar fades out looking as it did: same colour, same
  // icon, same text. The fade is slowed so that a frame from its middle can be
  // taken without racing the clock; that frame must be the shown bar blended
  // with what lies under it.
  void aFadingBarKeepsItsLook_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QSize>("size");
    QTest::newRow("error") << true << QStringLiteral("Erro na conexão com servidor") << qRgb(0xFF, 0x52, 0x52)
                           << QSize(1024, 600);
    QTest::newRow("success") << false << QStringLiteral("Configuração salva com sucesso!")
                             << qRgb(0x4C, 0xAF, 0x50) << QSize(1920, 1080);
  }
  void aFadingBarKeepsItsLook() {
    QFETCH(bool, error);
    QFETCH(QString, text);
    QFETCH(QRgb, colour);
    QFETCH(QSize, size);
    // The app's bars follow this test's messenger: the first one made is the shared one.
    messenger->setDurations(3000, 3000);  // time enough to take the shown frame
    AppHarness h;
    QVERIFY(h.startApp());
    h.window()->resize(size);
    QTRY_COMPARE(h.window()->contentItem()->size().toSize(), size);
    QTRY_VERIFY(h.item("configPrompt") && h.item("configPrompt")->isVisible());
    QTRY_VERIFY(!h.item("stack")->property("busy").toBool());
    auto* bar = h.item("snackBar");
    QVERIFY(bar);
    auto grab = [&] { return h.window()->grabWindow().convertToFormat(QImage::Format_RGB32); };

    const QImage under = grab();
    if (error)
      errorSnackBar(text, h.window()->contentItem());
    else
      successSnackBar(text, h.window()->contentItem());
    QTRY_VERIFY(messenger->showing());
    QTRY_COMPARE(bar->opacity(), 1.0);
    bar->setProperty("fadeMs", 4000);
    const QImage shown = grab();
    const QRect area = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height())).toAlignedRect() & shown.rect();
    QVERIFY(!area.isEmpty());
    // Right end of the bar, beyond its text: the bar's own colour.
    QCOMPARE(shown.pixel(area.right() - 8, area.center().y()), colour | 0xFF000000u);

    QTRY_VERIFY_WITH_TIMEOUT(!messenger->showing(), 6000);
    QTRY_VERIFY(bar->opacity() < 0.8);
    const qreal opacity = bar->opacity();  // animations do not move during the grab
    const QImage fading = grab();
    QVERIFY2(opacity > 0.2, "the frame must come from the middle of the fade");

    // Expected: the shown frame blended with what lies under the bar. The
    // bar's children (icon, text) are blended one by one rather than as a
    // group, which moves their pixels by at most opacity * (1 - opacity) of
    // the contrast between the bar and what is under it; a changed colour,
    // icon or text moves them by far more.
    int misses = 0;
    QString first;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb s = shown.pixel(x, y), u = under.pixel(x, y), f = fading.pixel(x, y);
        for (auto* c : std::initializer_list<int (*)(QRgb)>{qRed, qGreen, qBlue}) {
          const double expected = c(s) * opacity + c(u) * (1 - opacity);
          const double slack = opacity * (1 - opacity) * std::abs(c(colour) - c(u)) + 6;
          if (std::abs(c(f) - expected) <= slack) continue;
          if (misses++ == 0)
            first = QStringLiteral("%1,%2: %3 instead of about %4").arg(x).arg(y).arg(c(f)).arg(qRound(expected));
          break;
        }
      }
    QVERIFY2(misses == 0, qPrintable(QStringLiteral("at opacity %1, %2 pixels of the bar changed (first %3)")
                                          .arg(opacity)
                                          .arg(misses)
                                          .arg(first)));
    QVERIFY(shoot(QStringLiteral("bar-fading-%1-%2x%3")
                      .arg(error ? QStringLiteral("error") : QStringLiteral("success"))
                      .arg(size.width())
                      .arg(size.height()),
                  fading));
  }

  void withoutAWindowTheBarStillShows() {
    PostFrame::setDefaultWindow(nullptr);
    QObject context;
    successSnackBar(QStringLiteral("ok"), &context);
    QTRY_COMPARE(messenger->text(), QStringLiteral("ok"));
  }

 private:
  [[nodiscard]] static bool shoot(const QString& name, const QImage& frame) {
    const QString dir = qEnvironmentVariable("VELQUOR_SCREENSHOT_DIR");
    if (!dir.isEmpty()) HELPER_VERIFY(frame.save(QStringLiteral("%1/%2.png").arg(dir, name)));
    return true;
  }

  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<SnackBarMessenger> messenger;
  std::unique_ptr<QSignalSpy> spy;
};

QTEST_MAIN(TestSnackBar)
#include "tst_snackbar.moc"
