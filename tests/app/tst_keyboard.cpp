/*
 * Checks that F11 toggles full screen through WindowControl on the desktop systems and not on
 * Other. It also checks that Escape is counted but changes nothing, and that other keys pass
 * through. Each case builds its own pieces in order: an exposed QQuickWindow, a WindowControl
 * installed in PlatformServices, and an AppWidgetState attached to the window. The window gets key
 * events from QTest, and each check reads the result back from the control. cleanup undoes all of
 * it and the OS override, so cases never share state.
 */
#include "app/app_bloc.h"
#include "app/app_widget.h"
#include "app/core/platform.h"
#include "app/core/window_control.h"

#include <QKeyEvent>
#include <QQuickWindow>
#include <QTest>

using namespace velquor;

class TestKeyboard : public QObject {
  Q_OBJECT

 private slots:
  // The window must be exposed before any key event is sent. The control is installed in
  // PlatformServices before AppWidgetState is built and attached, so the state is never created
  // without an installed control.
  void init() {
    window = std::make_unique<QQuickWindow>();
    window->resize(320, 240);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    control = std::make_unique<WindowControl>();
    PlatformServices::install(control.get(), nullptr);
    state = std::make_unique<AppWidgetState>(std::make_shared<AppBloc>());
    state->attachWindow(window.get());
  }
  // Tears down in reverse order. The state goes first while the control is still installed.
  // PlatformServices is emptied before the control it points at is destroyed. resetCurrentOs
  // undoes any setCurrentOs from the case.
  void cleanup() {
    state.reset();
    PlatformServices::install(nullptr, nullptr);
    control.reset();
    window.reset();
    resetCurrentOs();
  }

  // Only the three desktop systems expect F11 to enter full screen; Other expects no change at
  // all.
  void f11TogglesOnDesktops_data() {
    QTest::addColumn<OperatingSystem>("os");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("windows") << OperatingSystem::Windows << true;
    QTest::newRow("macos") << OperatingSystem::MacOS << true;
    QTest::newRow("linux") << OperatingSystem::Linux << true;
    QTest::newRow("other") << OperatingSystem::Other << false;
  }

  // On a desktop, the press enters full screen, the release keeps it, and the click's press leaves
  // it again. On Other, all three steps stay windowed, so the final check holds in both cases.
  void f11TogglesOnDesktops() {
    QFETCH(OperatingSystem, os);
    QFETCH(bool, toggles);
    setCurrentOs(os);
    QVERIFY(!control->isFullScreen());

    QTest::keyPress(window.get(), Qt::Key_F11);
    QCOMPARE(control->isFullScreen(), toggles);
    QTest::keyRelease(window.get(), Qt::Key_F11);  // releasing does nothing
    QCOMPARE(control->isFullScreen(), toggles);
    QTest::keyClick(window.get(), Qt::Key_F11);
    QVERIFY(!control->isFullScreen());  // back (or never left)
  }

  void eachAutoRepeatTogglesAgain() {
    setCurrentOs(OperatingSystem::Windows);
    QTest::keyPress(window.get(), Qt::Key_F11);
    QVERIFY(control->isFullScreen());
    // Held down: the platform sends release+press pairs flagged as repeats.
    for (int i = 0; i < 3; ++i) {
      // The last argument flags the event as auto-repeated. Such presses still toggle; they are
      // not filtered out.
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_F11, Qt::NoModifier, QString(), true);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier, QString(), true);
      QCoreApplication::sendEvent(window.get(), &release);
      QCoreApplication::sendEvent(window.get(), &press);
    }
    // Four presses in all: an even number of toggles from windowed.
    QVERIFY(!control->isFullScreen());
    QTest::keyRelease(window.get(), Qt::Key_F11);
    QVERIFY(!control->isFullScreen());
  }

  // The control is put in full screen directly, not through the state. toggleTelaCheia then still
  // leaves full screen first, so the toggle starts from the control's current state.
  void toggleLeavesNothingElseChanged() {
    setCurrentOs(OperatingSystem::MacOS);
    control->setFullScreen(true);
    state->toggleTelaCheia();
    QVERIFY(!control->isFullScreen());
    state->toggleTelaCheia();
    QVERIFY(control->isFullScreen());
  }

  // Escape raises escapeChecks to exactly one. Full screen stays off and the window stays visible.
  void escapeIsRecognisedAndInert() {
    setCurrentOs(OperatingSystem::Windows);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QCOMPARE(state->escapeChecks(), 1);
    QVERIFY(!control->isFullScreen());
    QVERIFY(window->isVisible());
  }

  // This control is never installed in PlatformServices. showWhenReady runs before any window
  // exists, and setWindow on a hidden window then makes it visible at once.
  void windowAppearsOnceTheControlIsReady() {
    // Windows and macOS start with a hidden window; the control shows and
    // focuses it as soon as the window exists.
    WindowControl early;
    early.showWhenReady();
    QQuickWindow late;
    QVERIFY(!late.isVisible());
    early.setWindow(&late);
    QVERIFY(late.isVisible());
    QVERIFY(!early.isFullScreen());
    early.setFullScreen(true);
    QVERIFY(early.isFullScreen());
    early.setFullScreen(false);
    QVERIFY(!early.isFullScreen());
  }

  // Neither a letter nor F10 changes full screen or counts as an escape check.
  void otherKeysPassThrough() {
    setCurrentOs(OperatingSystem::Windows);
    QTest::keyClick(window.get(), Qt::Key_A);
    QTest::keyClick(window.get(), Qt::Key_F10);
    QVERIFY(!control->isFullScreen());
    QCOMPARE(state->escapeChecks(), 0);
  }

 private:
  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<WindowControl> control;
  std::unique_ptr<AppWidgetState> state;
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
