/*
 * Starts the whole application once for all slots, with a temporary settings folder, and checks
 * the window it opens. The checks cover the title, background, start route, font resolution, theme
 * recolouring, page stacking and the message bar at two window sizes. Every slot shares that one
 * Application and window, so each one that pushes a page pops back to the home page. Each one that
 * shows a bar clears the snackbar messenger for the next slot. Pages are identified by the object
 * name of the stack's current item, and colours by pixels grabbed from the window.
 */
#include "app/app_bloc.h"
#include "app/application.h"
#include "app/shared/components/tavkin_snackbar.h"
#include "support/check.h"

#include <QFontInfo>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace velquor;

// The root view as the executable starts it: real QML, offscreen, software
// renderer. Set VELQUOR_SCREENSHOT_DIR to keep the pictures.
class TestAppWidget : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // A settings folder of the test's own: never the user's documents.
    app = std::make_unique<Application>(Application::Options{settings.path()});
    // start() must succeed before window() is read; a failure here fails every slot.
    QVERIFY(app->start());
    window = app->window();
    QVERIFY(window);
    // Waiting for exposure ensures later grabs see rendered content.
    QVERIFY(QTest::qWaitForWindowExposed(window));
  }
  // Resets the application explicitly so it is gone before the test object and its settings folder
  // are destroyed.
  void cleanupTestCase() { app.reset(); }

  void opensTitledOnTheStartRoute() {
    QCOMPARE(window->title(), QStringLiteral("Velquor"));
    QCOMPARE(window->color().rgba(), 0xFF393B8Au);
    QCOMPARE(app->router().currentRoute(), QStringLiteral("/"));
    // Pages load asynchronously, so QTRY polls until the stack reports the page.
    QTRY_COMPARE(currentPage(), QStringLiteral("homePage"));
  }

  void crosstenResolvesToTheBundledFont() {
    QFont font(QStringLiteral("Crossten"));
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("League Spartan"));
  }

  void aPublishedThemeRecoloursTheOpenScreen() {
    // A screen drawn in the theme's primary colour.
    app->router().push(QStringLiteral("/painel/"));
    QTRY_COMPARE(currentPage(), QStringLiteral("painelPage"));
    // Each poll grabs a fresh image, so the comparison waits for the repaint.
    QTRY_COMPARE(pixelAt(10, 10), 0xFFFFFFFFu);  // the default white before any theme
    app->injector().get<AppBloc>()->changeTheme({QStringLiteral("1565c0"), QStringLiteral("ffc107")});
    QTRY_COMPARE(pixelAt(10, 10), 0xFF1565C0u);
    // A theme with an invalid secondary colour is dropped as a whole: even the valid primary is
    // discarded and the page returns to white.
    app->injector().get<AppBloc>()->changeTheme({QStringLiteral("1565c0"), QStringLiteral("zz")});
    QTRY_COMPARE(pixelAt(10, 10), 0xFFFFFFFFu);
    // Pops back so the next slot starts on the home page.
    app->router().pop();
    QTRY_COMPARE(currentPage(), QStringLiteral("homePage"));
  }

  void pagesStackAndPop() {
    app->router().push(QStringLiteral("/painel/"));
    QTRY_COMPARE(currentPage(), QStringLiteral("painelPage"));
    app->router().pop();
    QTRY_COMPARE(currentPage(), QStringLiteral("homePage"));
    // Depth 1 means only the start page is left on the stack.
    QCOMPARE(app->router().depth(), 1);
  }

  void messageBarIsDrawn() {
    errorSnackBar(QStringLiteral("Erro na conexão com servidor"), window->contentItem());
    auto* bar = window->findChild<QQuickItem*>(QStringLiteral("snackBar"));
    auto* text = window->findChild<QQuickItem*>(QStringLiteral("snackBarText"));
    QVERIFY(bar && text);
    QTRY_COMPARE(text->property("text").toString(), QStringLiteral("Erro na conexão com servidor"));
    // Full opacity means the bar has finished appearing before its colour and the screenshot are
    // taken.
    QTRY_COMPARE(bar->opacity(), 1.0);
    QCOMPARE(bar->property("color").value<QColor>().rgba(), 0xFFFF5252u);
    QVERIFY(shoot(QStringLiteral("app-start-error-bar")));
    SnackBarMessenger::instance()->clear();
  }

  void looksRightAtBothScreenSizes_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1024x600") << QSize(1024, 600);
  }

  void looksRightAtBothScreenSizes() {
    QFETCH(QSize, size);
    window->resize(size);
    // Resizing is asynchronous, so this waits for the content item to match before the bar is
    // placed.
    QTRY_COMPARE(window->contentItem()->size().toSize(), size);
    successSnackBar(QStringLiteral("Configuração salva com sucesso!"), window->contentItem());
    auto* bar = window->findChild<QQuickItem*>(QStringLiteral("snackBar"));
    auto* text = window->findChild<QQuickItem*>(QStringLiteral("snackBarText"));
    QTRY_COMPARE(text->property("text").toString(), QStringLiteral("Configuração salva com sucesso!"));
    QTRY_COMPARE(bar->opacity(), 1.0);
    // The bar floats inside the window, clear of its edges.
    const QRectF r = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    // The bar keeps 8 pixels from the left, right and bottom edges and lies in the lower half,
    // e.g. at 1024x600 it spans x from 8 to 1016 and y from above 300 to at most 592.
    QVERIFY(r.left() >= 8 && r.right() <= size.width() - 8);
    QVERIFY(r.bottom() <= size.height() - 8 && r.top() > size.height() / 2);
    QVERIFY(shoot(QStringLiteral("app-start-%1x%2").arg(size.width()).arg(size.height())));
    SnackBarMessenger::instance()->clear();
  }

 private:
  QString currentPage() const {
    auto* stack = window->findChild<QQuickItem*>(QStringLiteral("stack"));
    // A missing stack or an empty stack both give an empty name.
    auto* item = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    return item ? item->objectName() : QString();
  }
  quint32 pixelAt(int x, int y) const { return window->grabWindow().pixel(x, y); }
  [[nodiscard]] bool shoot(const QString& name) const {
    const QString dir = qEnvironmentVariable("VELQUOR_SCREENSHOT_DIR");
    // The window is grabbed and saved only when the variable is set; otherwise this returns true
    // without grabbing.
    if (!dir.isEmpty()) HELPER_VERIFY(window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    return true;
  }

  QTemporaryDir settings;
  std::unique_ptr<Application> app;
  QQuickWindow* window = nullptr;
};

QTEST_MAIN(TestAppWidget)
#include "tst_app_widget.moc"
