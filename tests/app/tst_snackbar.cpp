#include "app/core/post_frame.h"
#include "app/shared/components/tavkin_snackbar.h"

#include <QElapsedTimer>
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

  void withoutAWindowTheBarStillShows() {
    PostFrame::setDefaultWindow(nullptr);
    QObject context;
    successSnackBar(QStringLiteral("ok"), &context);
    QTRY_COMPARE(messenger->text(), QStringLiteral("ok"));
  }

 private:
  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<SnackBarMessenger> messenger;
  std::unique_ptr<QSignalSpy> spy;
};

QTEST_MAIN(TestSnackBar)
#include "tst_snackbar.moc"
