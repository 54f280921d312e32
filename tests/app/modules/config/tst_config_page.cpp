#include "app/app_bloc.h"
#include "app/core/platform.h"
#include "app/modules/config/presenter/fullscreen_cubit.h"
#include "app/modules/config/presenter/num_senhas_bot_cubit.h"
#include "app/modules/config/presenter/num_senhas_top_cubit.h"
#include "app/modules/config/presenter/orientacao_senha_cubit.h"
#include "app/modules/config/presenter/piscar_senha_cubit.h"
#include "app/modules/config/presenter/som_cubit.h"
#include "app/modules/config/presenter/tipo_app_cubit.h"
#include "app/modules/config/presenter/tipo_teclado_cubit.h"
#include "app/modules/config/presenter/voz_cubit.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/shared/components/tavkin_snackbar.h"
#include "support/app_harness.h"
#include "support/check.h"
#include "support/keypad_driver.h"
#include "support/settings_driver.h"
#include "support/fake_server.h"

#include <QSignalSpy>
#include <QFontMetricsF>
#include <QTest>

using namespace velquor;

namespace {

bool near(QRgb a, QRgb b, int tolerance = 24) {
  return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
         qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

}  // namespace

// The settings screen operated with real mouse and keyboard events, on the real
// application, a real settings folder and a server on 127.0.0.1.
class TestConfigPage : public QObject {
  Q_OBJECT

 private slots:
  void init() { h = std::make_unique<AppHarness>(); }
  void cleanup() {
    h.reset();
    resetCurrentOs();
  }

  void radioButtonsTakeClicksAndTheSpaceKey() {
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    Injector& i = h->app().injector();

    QVERIFY(click("radio:Teclado de senhas"));
    QTRY_COMPARE(i.get<TipoAppCubit>()->value(), TipoApp::teclado);
    QTRY_VERIFY(checked("radio:Teclado de senhas") && !checked("radio:Painel exibidor"));
    QVERIFY(click("radio:Nome"));
    QTRY_COMPARE(i.get<TipoTecladoCubit>()->value(), TipoTeclado::alfanumerico);
    QVERIFY(click("radio:Vertical"));
    QTRY_COMPARE(i.get<OrientacaoSenhaCubit>()->value(), Qt::Vertical);
    QVERIFY(click("radio:Não"));
    QTRY_COMPARE(i.get<PiscarSenhaCubit>()->value(), false);
    QTRY_VERIFY(!checked("radio:Sim"));

    // Clicking the selected button again changes nothing.
    QVERIFY(click("radio:Não"));
    QTest::qWait(50);
    QCOMPARE(i.get<PiscarSenhaCubit>()->value(), false);
    QVERIFY(checked("radio:Não"));

    // The keyboard: a focused radio button is chosen with the space bar.
    h->item("radio:Painel exibidor")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(h->window(), Qt::Key_Space);
    QTRY_COMPARE(i.get<TipoAppCubit>()->value(), TipoApp::painel);
    QTRY_VERIFY(checked("radio:Painel exibidor") && !checked("radio:Teclado de senhas"));
  }

  void dropDownsTakeClicksAndArrowKeys() {
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    Injector& i = h->app().injector();

    // Mouse: open the list, pick "3".
    QVERIFY(click("combo:Som de nova senha: "));
    QQuickItem* three = nullptr;
    QTRY_VERIFY((three = popupEntry("combo:Som de nova senha: ", QStringLiteral("3"))));
    QTest::mouseClick(h->window(), Qt::LeftButton, {}, sceneRect(three).center().toPoint());
    QTRY_COMPARE(i.get<SomCubit>()->value(), 3);
    QTRY_COMPARE(h->item("combo:Som de nova senha: ")->property("displayText").toString(), QStringLiteral("3"));

    // Keyboard: the arrow keys step through the bottom-line counts, 5 down to 4.
    auto* bottom = h->item("combo:Quantidade de senhas na linha de baixo: ");
    scrollTo(bottom);
    bottom->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(h->window(), Qt::Key_Up);
    QTRY_COMPARE(i.get<NumSenhasBotCubit>()->value(), 4);
    QTest::keyClick(h->window(), Qt::Key_Down);
    QTest::keyClick(h->window(), Qt::Key_Down);  // already the last value: stays 5
    QTRY_COMPARE(i.get<NumSenhasBotCubit>()->value(), 5);
    QCOMPARE(bottom->property("displayText").toString(), QStringLiteral("5"));
    QCOMPARE(i.get<NumSenhasTopCubit>()->value(), 3);  // the other lists are untouched
  }

  void fullscreenSwitchDrivesTheWindowAndTheHolder() {
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    auto holder = h->app().injector().get<FullscreenCubit>();
    QVERIFY(!holder->value());
    QVERIFY(!fullScreen());

    QVERIFY(click("fullscreenSwitch"));
    QTRY_VERIFY(fullScreen());
    QVERIFY(holder->value());
    QVERIFY(h->item("fullscreenSwitch")->property("checked").toBool());

    // F11 switches the window only; the switch keeps showing the setting.
    QTest::keyClick(h->window(), Qt::Key_F11);
    QTRY_VERIFY(!fullScreen());
    QVERIFY(holder->value());
    QVERIFY(h->item("fullscreenSwitch")->property("checked").toBool());

    // The space bar on the focused switch: off, and the window follows.
    h->item("fullscreenSwitch")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(h->window(), Qt::Key_Space);
    QTRY_VERIFY(!holder->value());
    QVERIFY(!fullScreen());
    QVERIFY(!h->item("fullscreenSwitch")->property("checked").toBool());
    QTest::keyClick(h->window(), Qt::Key_Space);
    QTRY_VERIFY(holder->value());
    QTRY_VERIFY(fullScreen());
  }

  void windowControlBySystem_data() {
    QTest::addColumn<OperatingSystem>("os");
    QTest::addColumn<bool>("controlled");
    QTest::newRow("linux") << OperatingSystem::Linux << true;
    QTest::newRow("windows") << OperatingSystem::Windows << true;
    QTest::newRow("macos") << OperatingSystem::MacOS << true;
    QTest::newRow("other") << OperatingSystem::Other << false;
  }

  void windowControlBySystem() {
    QFETCH(OperatingSystem, os);
    QFETCH(bool, controlled);
    setCurrentOs(os);
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    QCOMPARE(h->item("fullscreenSwitch")->isVisible(), controlled);
    QTest::keyClick(h->window(), Qt::Key_F11);
    QTest::qWait(50);
    QCOMPARE(fullScreen(), controlled);
    QVERIFY(!h->app().injector().get<FullscreenCubit>()->value());
  }

  // The spoken call's switch sits under the sound choice, in either mode, and
  // is saved as "voz" after the other keys.
  void voiceSwitchIsSavedLast() {
    QVERIFY(h->startServer());
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    auto holder = h->app().injector().get<VozCubit>();
    auto* voz = h->item("vozSwitch");
    QVERIFY(voz && voz->isVisible() && !voz->property("checked").toBool());
    QVERIFY(sceneRect(voz).top() > sceneRect(h->item("combo:Som de nova senha: ")).bottom());
    QVERIFY(sceneRect(voz).bottom() < sceneRect(h->item("combo:Quantidade de senhas na linha principal: ")).top());

    QVERIFY(click("vozSwitch"));
    QTRY_VERIFY(holder->value());
    QVERIFY(voz->property("checked").toBool());
    QVERIFY(click("radio:Teclado de senhas"));  // the keypad's settings show it too
    QTRY_COMPARE(h->app().injector().get<TipoAppCubit>()->value(), TipoApp::teclado);
    QVERIFY(voz->isVisible());

    QVERIFY(type("ipField", QStringLiteral("127.0.0.1")));
    QVERIFY(type("portaField", QString::number(h->serverPort())));
    QVERIFY(click("salvarButton"));
    QTRY_COMPARE(h->route(), QStringLiteral("/teclado/"));
    h->stopApp();
    QCOMPARE(h->storedValues().value("voz"), QStringLiteral("true"));
    QCOMPARE(h->writtenKeys().last(), QStringLiteral("voz"));
  }

  // On a 1024x600 screen the page scrolls to every control, each whole in the
  // window; the rows of label and control start at one left edge.
  void everyControlIsReachableOnASmallScreen() {
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    QVERIFY(keypad::resize(*h, QSize(1024, 600)));
    const QRectF window(QPointF(0, 0), QSizeF(h->window()->size()));
    const char* names[] = {"ipField", "portaField", "radio:Painel exibidor", "radio:Sim", "combo:Som de nova senha: ",
                           "vozSwitch", "combo:Quantidade de senhas na linha de baixo: ", "fullscreenSwitch",
                           "cancelarButton", "salvarButton"};
    for (const char* name : names) {
      QQuickItem* item = h->item(QString::fromUtf8(name));
      QVERIFY2(item, name);
      scrollTo(item);
      QVERIFY2(window.contains(sceneRect(item)), name);
    }
    const qreal left = sceneRect(h->item("combo:Som de nova senha: ")->parentItem()).left();
    for (const char* name : {"vozSwitch", "fullscreenSwitch"})
      QCOMPARE(sceneRect(h->item(QString::fromUtf8(name))->parentItem()).left(), left);
  }

  // A stored "voz" of "true" shows the switch on; switching it off takes.
  void storedVoiceShowsOnTheSwitch() {
    QVERIFY(h->startServer());
    h->seedServerAddress();
    h->seed({{"voz", "true"}});
    QVERIFY(h->startApp());
    QTRY_COMPARE(h->route(), QStringLiteral("/painel/"));
    h->app().router().push(QStringLiteral("/config/"));
    QTRY_COMPARE(h->page(), QStringLiteral("configPage"));
    QTRY_VERIFY(h->item("vozSwitch"));
    QVERIFY(h->item("vozSwitch")->property("checked").toBool());

    QVERIFY(click("vozSwitch"));
    QTRY_VERIFY(!h->app().injector().get<VozCubit>()->value());
    QVERIFY(!h->item("vozSwitch")->property("checked").toBool());
    QVERIFY(click("salvarButton"));
    QTRY_COMPARE(h->route(), QStringLiteral("/painel/"));
    h->stopApp();
    QCOMPARE(h->storedValues().value("voz"), QStringLiteral("false"));
  }

  // A server that says yes (code 1) but sends no usable configuration: the
  // settings stay as they were and the screen can be used again.
  void successWithoutConfigurationSavesNothing_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no Configuracao") << QByteArray(R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"}})");
    QTest::newRow("null company") << QByteArray(
        R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"},"Configuracao":{"ModuloSenhaPainel":1,)"
        R"("TempoSenhaPainel":5,"EmpresaIdTavkinDelivery":null,"CorPrimaria":"112233","CorSecundaria":"445566"}})");
  }

  void successWithoutConfigurationSavesNothing() {
    QFETCH(QByteArray, answer);
    FakeServer server;
    QVERIFY(server.start());
    server.setFallback(FakeServer::json(answer));
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    QVERIFY(type("ipField", server.ip()));
    QVERIFY(type("portaField", server.portText()));
    QSignalSpy bars(SnackBarMessenger::instance(), &SnackBarMessenger::barShown);

    QVERIFY(click("salvarButton"));
    QTRY_COMPARE(bars.size(), 1);
    QCOMPARE(bars.first().at(0).toString(), QStringLiteral("Erro na conexão com servidor"));
    QCOMPARE(bars.first().at(1).toBool(), true);
    QCOMPARE(h->route(), QStringLiteral("/config/"));
    QTRY_VERIFY(h->item("salvarButton")->isVisible() && h->item("salvarButton")->isEnabled());
    QVERIFY(!h->app().injector().get<AppBloc>()->themeJsonStream().hasValue());
    auto homeBloc = h->app().injector().get<HomeBloc>();
    QVERIFY(!homeBloc->empresaIdStream().hasValue() || homeBloc->empresaId() == 0);

    // Usable again: a second press asks the server again, with the same outcome.
    QVERIFY(click("salvarButton"));
    QTRY_COMPARE(bars.size(), 2);
    QCOMPARE(server.requestCount(), 2);
    QCOMPARE(h->route(), QStringLiteral("/config/"));
    h->stopApp();
    QVERIFY(h->writtenKeys().isEmpty());
  }

  void saveShowsTheSuccessBar() {
    QVERIFY(h->startServer());
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    QVERIFY(type("ipField", QStringLiteral("127.0.0.1")));
    QVERIFY(type("portaField", QString::number(h->serverPort())));
    QSignalSpy bars(SnackBarMessenger::instance(), &SnackBarMessenger::barShown);
    QVERIFY(click("salvarButton"));
    QTRY_COMPARE(bars.size(), 1);
    QCOMPARE(bars.first().at(0).toString(), QStringLiteral("Configuração salva com sucesso!"));
    QCOMPARE(bars.first().at(1).toBool(), false);
    // Drawn, green, over the screen the save led to.
    auto* bar = h->window()->findChild<QQuickItem*>(QStringLiteral("snackBar"));
    auto* text = h->window()->findChild<QQuickItem*>(QStringLiteral("snackBarText"));
    QVERIFY(bar && text);
    QTRY_COMPARE(text->property("text").toString(), QStringLiteral("Configuração salva com sucesso!"));
    QCOMPARE(bar->property("color").value<QColor>().rgba(), 0xFF4CAF50u);
    QTRY_VERIFY(bar->isVisible() && bar->opacity() > 0.5);
    QTRY_COMPARE(h->route(), QStringLiteral("/painel/"));
    h->stopApp();
    QCOMPARE(h->storedValues().value("ip"), QStringLiteral("127.0.0.1"));
  }

  // Every radio button's ring, and the switch's knob when on, are drawn in the
  // primary colour, except that a near-white primary gives way to the secondary
  // colour; the knob shows when off too.
  void controlsUseThePrimaryColour_data() {
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<quint32>("ring");
    QTest::newRow("defaults (white primary)") << QString() << QString() << 0xFF4B4BB3u;
    QTest::newRow("server colours") << "1a237e" << "ffd54f" << 0xFF1A237Eu;
    QTest::newRow("near-white primary") << "fafafa" << "2e7d32" << 0xFF2E7D32u;
  }

  void controlsUseThePrimaryColour() {
    QFETCH(QString, primary);
    QFETCH(QString, secondary);
    QFETCH(quint32, ring);
    QVERIFY(h->startApp());
    if (!primary.isEmpty()) h->app().injector().get<AppBloc>()->changeTheme({primary, secondary});
    QVERIFY(openSettingsFromPrompt());
    QTest::qWait(100);
    for (const char* name : {"radio:Painel exibidor", "radio:Teclado de senhas"}) {
      auto* radio = h->item(QString::fromUtf8(name));
      QVERIFY2(radio, name);
      auto* indicator = radio->findChild<QQuickItem*>(QStringLiteral("ring"));
      QVERIFY(indicator);
      const int inColour = pixelsNear(indicator, ring);
      QVERIFY2(inColour > 40, qPrintable(QStringLiteral("%1: %2 pixels in the ring colour").arg(name).arg(inColour)));
      QCOMPARE(pixelsNear(indicator, 0xFF757575u, 12), 0);
    }

    auto* knob = h->item("fullscreenSwitch")->findChild<QQuickItem*>(QStringLiteral("knob"));
    QVERIFY(knob);
    scrollTo(knob);
    // Off: a white knob (the page is a lighter grey, the track a darker one).
    QVERIFY2(pixelsNear(knob, 0xFFFFFFFFu, 3) > 200, "the knob of the switch that is off is not drawn");
    QVERIFY(click("fullscreenSwitch"));
    QTRY_VERIFY(h->app().injector().get<FullscreenCubit>()->value());
    QTRY_VERIFY(pixelsNear(knob, ring) > 200);
  }

  // The buttons read as written, not in the capitals the style gives buttons:
  // the label is as wide as the mixed-case text in the button's font.
  void buttonTextsAsWritten() {
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    for (const auto& [name, text] : {std::pair{"cancelarButton", "Cancelar"}, std::pair{"salvarButton", "Salvar"}}) {
      auto* button = h->item(QString::fromLatin1(name));
      auto* label = button->property("contentItem").value<QQuickItem*>();
      QVERIFY(label);
      QFont font = button->property("font").value<QFont>();
      font.setCapitalization(QFont::MixedCase);
      const qreal written = QFontMetricsF(font).horizontalAdvance(QString::fromLatin1(text));
      QVERIFY2(qAbs(label->implicitWidth() - written) < 2,
               qPrintable(QStringLiteral("%1: %2 against %3").arg(QLatin1String(name)).arg(label->implicitWidth()).arg(written)));
    }
  }

  // The field hints are 12 logical pixels, smaller than the 16 of the typed
  // text, and sit inside their field.
  void hintsAreSmallerThanTypedTextAndInsideTheirField() {
    QVERIFY(h->startApp());
    QVERIFY(openSettingsFromPrompt());
    QVERIFY(type("portaField", QStringLiteral("8080")));
    auto* ipField = h->item("ipField");
    auto* portaField = h->item("portaField");
    auto* hint = ipField->findChild<QQuickItem*>(QStringLiteral("hint"));
    QVERIFY(hint && hint->isVisible());
    QVERIFY(!portaField->findChild<QQuickItem*>(QStringLiteral("hint"))->isVisible());
    QCOMPARE(hint->property("text").toString(), QStringLiteral("Digite aqui o IP do servidor"));

    const qreal ratio = hint->property("contentHeight").toReal() / portaField->property("contentHeight").toReal();
    // 12 against 16 px; line heights round, so not exactly 0.75.
    QVERIFY2(ratio > 0.65 && ratio < 0.85, qPrintable(QString::number(ratio)));
    const QRectF text = hint->mapRectToScene(
        QRectF(0, 0, hint->property("contentWidth").toReal(), hint->property("contentHeight").toReal()));
    QVERIFY(sceneRect(ipField).contains(text));
    QVERIFY(shootBothSizes(QStringLiteral("settings"), [&] {
      // Both hints and no cursor, as on a first start.
      portaField->setProperty("text", QString());
      portaField->setFocus(false);
    }));
  }

 private:
  // How many pixels of the item, as drawn now, are close to the colour.
  int pixelsNear(const QQuickItem* item, QRgb colour, int tolerance = 24) const {
    const QImage frame = h->window()->grabWindow();
    const QRect box = sceneRect(item).toAlignedRect() & frame.rect();
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) count += near(frame.pixel(x, y), colour, tolerance);
    return count;
  }

  bool fullScreen() const { return h->window()->visibility() == QWindow::FullScreen; }
  bool checked(const char* name) const { return h->item(QString::fromUtf8(name))->property("checked").toBool(); }

  [[nodiscard]] bool openSettingsFromPrompt() {
    HELPER_TRY_VERIFY(h->item("settingsButton") && h->item("settingsButton")->isVisible());
    HELPER_VERIFY(click("settingsButton"));
    HELPER_TRY_COMPARE(h->page(), QStringLiteral("configPage"));
    HELPER_TRY_VERIFY(h->item("salvarButton"));
    HELPER_TRY_VERIFY(!h->item("stack")->property("busy").toBool());
    return true;
  }

  // The entry that reads `text` in the open list of a drop-down.
  QQuickItem* popupEntry(const char* combo, const QString& text) const {
    auto* popup = h->item(QString::fromUtf8(combo))->property("popup").value<QObject*>();
    if (!popup || !popup->property("opened").toBool()) return nullptr;
    QList<QQuickItem*> pending{popup->property("contentItem").value<QQuickItem*>()};
    while (!pending.isEmpty()) {
      QQuickItem* item = pending.takeLast();
      if (!item) continue;
      if (item->inherits("QQuickAbstractButton") && item->isVisible() && item->property("text").toString() == text)
        return item;
      pending << item->childItems();
    }
    return nullptr;
  }

  [[nodiscard]] bool click(const char* name) { return settings::click(*h, name); }

  void scrollTo(QQuickItem* item) { settings::scrollTo(item); }

  [[nodiscard]] bool type(const char* field, const QString& text) { return settings::type(*h, field, text); }

  template <typename Prepare>
  [[nodiscard]] bool shootBothSizes(const QString& name, Prepare prepare) {
    if (qEnvironmentVariableIsEmpty("VELQUOR_SCREENSHOT_DIR")) return true;
    prepare();
    HELPER_VERIFY(keypad::shoot(*h, name));
    return true;
  }

  std::unique_ptr<AppHarness> h;
};

QTEST_MAIN(TestConfigPage)
#include "tst_config_page.moc"
