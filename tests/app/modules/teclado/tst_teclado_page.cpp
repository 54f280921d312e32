/*
 * Drives the keypad screen with mouse clicks and key presses in a real window (AppHarness),
 * against a KeypadServer that keeps tickets and records every request. init gives each test a
 * fresh server, harness and a QSignalSpy on SnackBarMessenger::barShown, whose arguments are a
 * bar's text and its error flag. open seeds the settings to point the app at that server, starts
 * it, waits for the keypad page to settle and sizes the window. Tests that need one path answered
 * differently set server->override, which returns an answer for matching requests and nullopt to
 * leave the rest to the server. The cases cover entry building, layout by width, name mode, result
 * bars, history refresh failures, catalogs, the periodic refresh and how Remover picks a ticket.
 */
#include "app/modules/teclado/presenter/catalogo_cubit.h"
#include "app/modules/teclado/presenter/teclado_bloc.h"
#include "app/shared/components/tavkin_snackbar.h"
#include "support/check.h"
#include "support/keypad_driver.h"

#include <QSignalSpy>
#include <QTest>

using namespace velquor;

namespace {

// The bar text for every failed call or withdrawal, including a refusal by return code 0, which
// does not show the server's message.
const QString kErro = QStringLiteral("Erro na conexão com servidor");
// The bar text when Remover finds no open ticket matching the entry in the recent line.
const QString kNaoEncontrada = QStringLiteral("Senha não encontrada!");

// Searches below root by name through keypad::findIn; a null result means the item is absent, as
// shownRecent relies on.
QQuickItem* findItem(QQuickItem* root, const QString& name) { return keypad::findIn(root, name); }

// Ticket server answers, written out as the server sends them.
const QByteArray kCodigoZero = "{\"CodigoRetorno\":0,\"Mensagem\":\"Fila fechada\"}";
// Return code 1 is used with status 500, so the failure comes from the status alone.
const QByteArray kCodigoUm = "{\"CodigoRetorno\":1,\"Mensagem\":\"x\"}";
// The text "Chamada" is what the success bar must show.
const QByteArray kChamada = "{\"CodigoRetorno\":1,\"Mensagem\":\"Chamada\"}";
// Two open "5" tickets, newest first; the newer one has no SenhaPainelId and the older one has 77.
const QByteArray kSemIdentificador =
    "{\"Mensagem\":{\"CodigoRetorno\":1,\"Mensagem\":\"ok\"},\"Senhas\":["
    "{\"SenhaPainel\":\"5\",\"CatalogoId\":0,\"DataAdicao\":\"16/12/2026 09:05:03\","
    "\"DataExpiracao\":\"16/12/2026 09:35:03\",\"DataRetirada\":\"\"},"
    "{\"SenhaPainelId\":77,\"SenhaPainel\":\"5\",\"CatalogoId\":0,\"DataAdicao\":\"16/12/2026 09:01:00\","
    "\"DataExpiracao\":\"16/12/2026 09:31:00\",\"DataRetirada\":\"\"}]}";

// A history that a refresh must not take: status 500, or return code 0.
const QByteArray kHistorico99 =
    "{\"Mensagem\":{\"CodigoRetorno\":1,\"Mensagem\":\"ok\"},\"Senhas\":["
    "{\"SenhaPainelId\":99,\"SenhaPainel\":\"99\",\"CatalogoId\":0,\"DataAdicao\":\"16/12/2026 09:05:03\","
    "\"DataExpiracao\":\"16/12/2026 09:35:03\",\"DataRetirada\":\"\"}]}";
// The copy keeps kHistorico99 intact, so the two answers differ only in the return code.
const QByteArray kHistorico99Recusado = QByteArray(kHistorico99).replace("\"CodigoRetorno\":1", "\"CodigoRetorno\":0");

// The ticket text is inserted without JSON escaping, so this helper only fits plain names.
QByteArray lancarBody(const QString& senha, qint64 catalogo) {
  return QStringLiteral("{\"SenhaPainel\":\"%1\",\"CatalogoId\":%2}").arg(senha).arg(catalogo).toUtf8();
}

}  // namespace

// The keypad screen driven with the mouse and keyboard against our ticket
// server's operations.
class TestTecladoPage : public QObject {
  Q_OBJECT

 private slots:
  // Creates the messenger before any test, so init can attach its spy to an existing instance.
  void initTestCase() { SnackBarMessenger::instance(); }
  void init() {
    server = std::make_unique<KeypadServer>();
    QVERIFY(server->start());
    h = std::make_unique<AppHarness>();
    bars = std::make_unique<QSignalSpy>(SnackBarMessenger::instance(), &SnackBarMessenger::barShown);
  }
  // The harness goes first, so the app stops before the server it talks to is destroyed.
  void cleanup() {
    h.reset();
    catalogs.reset();
    server.reset();
    SnackBarMessenger::instance()->clear();
  }

  void keypadPressesBuildTheEntry_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("entry");
    QTest::newRow("1, 2, backspace") << QStringList{"tecla1", "tecla2", "teclaApagar"} << "1";
    // Backspace on an empty entry leaves it empty.
    QTest::newRow("backspace on empty") << QStringList{"teclaApagar"} << "";
    QTest::newRow("7, 0, 0 in order") << QStringList{"tecla7", "tecla0", "tecla0"} << "700";
    // The blank cell of the grid adds nothing.
    QTest::newRow("the empty cell") << QStringList{"teclaVazia", "teclaVazia"} << "";
    // The numeric keypad has no limit, unlike name mode, which keeps only 20 characters.
    QTest::newRow("no length limit") << QStringList(25, "tecla9") << QString(25, u'9');
  }
  void keypadPressesBuildTheEntry() {
    QFETCH(QStringList, keys);
    QFETCH(QString, entry);
    QVERIFY(open());
    for (const QString& key : keys) QVERIFY(keypad::click(*h, key));
    QTRY_COMPARE(item("senhaText")->property("text").toString(), entry);
    // Both buttons are enabled only while the entry is not empty.
    QTRY_COMPARE(item("adicionarButton")->isEnabled(), !entry.isEmpty());
    QCOMPARE(item("removerButton")->isEnabled(), !entry.isEmpty());
    // Key presses alone never send a call.
    QVERIFY(server->requests("lancarsenhapainel").isEmpty());
  }

  void layoutFollowsTheBandWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("layout");
    // 700 is the last vertical width, and 701 already takes the horizontal layout.
    QTest::newRow("700: vertical") << 700 << "tecladoVertical";
    QTest::newRow("701: horizontal") << 701 << "tecladoHorizontal";
    QTest::newRow("1000: horizontal") << 1000 << "tecladoHorizontal";
  }
  void layoutFollowsTheBandWidth() {
    QFETCH(int, width);
    QFETCH(QString, layout);
    QVERIFY(open(QStringLiteral("numerico"), QSize(width, 700)));
    QTRY_COMPARE(item("tecladoBand")->width(), qreal(width));
    QTRY_VERIFY(item(layout));
    // Only one layout exists at a time.
    const QString other = layout == u"tecladoVertical" ? "tecladoHorizontal" : "tecladoVertical";
    QVERIFY(!item(other));
    // The keypad is 80 % of the screen wide, and its keys still work.
    auto* teclado = findItem(item(layout), QStringLiteral("tavkinTeclado"));
    QVERIFY(teclado);
    // With width 1000 the keypad must be 800 wide.
    QTRY_COMPARE(teclado->width(), width * 0.8);
    QVERIFY(keypad::click(*h, QStringLiteral("tecla5")));
    QTRY_COMPARE(item("senhaText")->property("text").toString(), QStringLiteral("5"));
  }

  void nameModeEntry() {
    QVERIFY(open(QStringLiteral("alfanumerico")));
    auto* field = item("nomeField");
    QVERIFY(field);
    // Name mode opens with the field focused, ready for typing.
    QTRY_VERIFY(field->hasActiveFocus());
    // Enter on an empty field calls nothing.
    QTest::keyClick(h->window(), Qt::Key_Return);
    // A single space is a ticket.
    QVERIFY(keypad::type(*h, "nomeField", " "));
    // A lone space counts as a ticket and enables both buttons.
    QTRY_VERIFY(item("adicionarButton")->isEnabled());
    QVERIFY(item("removerButton")->isEnabled());
    QTest::keyClick(h->window(), Qt::Key_Backspace);
    QTRY_VERIFY(!item("adicionarButton")->isEnabled());
    // At most 20 characters.
    QVERIFY(keypad::type(*h, "nomeField", "abcdefghijklmnopqrstuvwxy"));
    // Of 25 typed letters, only the first 20 reach both the state and the field.
    QTRY_COMPARE(state()->property("senha").toString(), QStringLiteral("abcdefghijklmnopqrst"));
    QCOMPARE(field->property("text").toString(), QStringLiteral("abcdefghijklmnopqrst"));
    // Enter calls it, empties the field and keeps the focus there.
    QTest::keyClick(h->window(), Qt::Key_Enter);
    // The keypad Enter key sends the call, while Return on the empty field earlier sent nothing.
    // No catalogs means catalog 0.
    QTRY_COMPARE(server->requests("lancarsenhapainel").size(), 1);
    QCOMPARE(server->requests("lancarsenhapainel")[0].body, lancarBody("abcdefghijklmnopqrst", 0));
    QCOMPARE(field->property("text").toString(), QString());
    QVERIFY(field->hasActiveFocus());
    QTRY_VERIFY(!item("adicionarButton")->isEnabled());
    // Name mode shows no result bars.
    QTest::qWait(300);
    // After a 300 ms wait no bar has appeared, even though the call succeeded.
    QVERIFY(bars->isEmpty());
  }

  void callWithoutCatalogsSendsZeroAndFiltersNothing() {
    // Registers tickets on the server side in catalogs 1 and 2; server->call returns the new
    // ticket id.
    server->call(QStringLiteral("10"), 1);
    server->call(QStringLiteral("11"), 2);
    QVERIFY(open());
    // Without catalogs the catalog band is hidden and the recent line shows every catalog, newest
    // first.
    QVERIFY(!item("catalogoBand")->isVisible());
    QTRY_COMPARE(shownRecent(), (QStringList{"11", "10"}));
    QVERIFY(keypad::click(*h, "tecla4"));
    QVERIFY(keypad::click(*h, "tecla2"));
    QVERIFY(keypad::click(*h, "adicionarButton"));
    QTRY_COMPARE(server->requests("lancarsenhapainel").size(), 1);
    QCOMPARE(server->requests("lancarsenhapainel")[0].body, lancarBody("42", 0));
    // The success refreshes the recent tickets at once.
    QTRY_COMPARE(shownRecent(), (QStringList{"42", "11", "10"}));
  }

  void eachResultIsShownOnce_data() {
    QTest::addColumn<QString>("operacao");  // the server operation of the button pressed
    QTest::addColumn<FakeAnswer>("answer");  // status 0: the server's own answer
    QTest::addColumn<QString>("bar");
    QTest::addColumn<bool>("error");
    // Adds three rows each for the call and the withdrawal: success, refusal by code 0, and status
    // 500.
    for (const QString& operacao : {QStringLiteral("lancarsenhapainel"), QStringLiteral("retirarsenhapainel")}) {
      const bool lancar = operacao == u"lancarsenhapainel";
      const char* nome = lancar ? "call" : "withdrawal";
      QTest::addRow("%s, success: the server's text", nome)
          << operacao << FakeAnswer{0, {}} << (lancar ? "Senha 42 chamada." : "Senha retirada.") << false;
      QTest::addRow("%s, code 0: our text, not the server's", nome)
          << operacao << FakeServer::json(kCodigoZero) << kErro << true;
      QTest::addRow("%s, status 500", nome) << operacao << FakeServer::json(kCodigoUm, 500) << kErro << true;
    }
  }
  void eachResultIsShownOnce() {
    QFETCH(QString, operacao);
    QFETCH(FakeAnswer, answer);
    QFETCH(QString, bar);
    QFETCH(bool, error);
    // Status 0 rows install no override, so the server gives its own answer.
    if (answer.status != 0)
      server->override = [answer, operacao](const SeenRequest& r) -> std::optional<FakeAnswer> {
        if (r.path.endsWith(operacao)) return answer;
        return std::nullopt;
      };
    // The repository logs the exchange that failed; a refusal by return code is no such failure.
    if (answer.status == 500) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed")));
    // "Remover" only withdraws a ticket of the recent-tickets line.
    server->call(QStringLiteral("42"));
    QVERIFY(open());
    QTRY_COMPARE(shownRecent(), QStringList{"42"});
    QVERIFY(keypad::click(*h, "tecla4"));
    QVERIFY(keypad::click(*h, "tecla2"));
    // Withdrawing works here because "42" is already in the recent line from the call made before
    // opening.
    QVERIFY(keypad::click(*h, operacao == u"lancarsenhapainel" ? "adicionarButton" : "removerButton"));
    QTRY_COMPARE(server->requests(operacao).size(), 1);
    // Exactly one bar, whose first argument is the text and second the error flag.
    QTRY_COMPARE(bars->size(), 1);
    QCOMPARE(bars->at(0).at(0).toString(), bar);
    QCOMPARE(bars->at(0).at(1).toBool(), error);
    auto bloc = h->app().injector().get<TecladoBloc>();
    // Once the bar is shown the screen puts the senha stream back to NON and clears the entry.
    QTRY_COMPARE(bloc->senhaStream().value().status, Status::NON);
    // The buttons exist again once loading is over.
    QTRY_VERIFY(item("adicionarButton"));
    QCOMPARE(item("senhaText")->property("text").toString(), QString());
    // Nothing shows it again: not later, not a keypad screen opened afterwards.
    QTest::qWait(1500);
    // Leaving for settings and coming back must not show the same result a second time.
    h->app().router().push(QStringLiteral("/config/"));
    QTRY_COMPARE(h->page(), QStringLiteral("configPage"));
    h->app().router().pop();
    QTRY_COMPARE(h->page(), QStringLiteral("tecladoPage"));
    QTest::qWait(300);
    QCOMPARE(bars->size(), 1);
  }

  // A history refresh that fails in any way keeps the recent tickets as they
  // were and shows nothing; each answer below lists a ticket "99" that a
  // refresh taking it would show.
  void failedHistoryRefreshKeepsRecentTickets_data() {
    QTest::addColumn<FakeAnswer>("answer");
    // Status 500 with a body that would otherwise be taken.
    QTest::newRow("status 500") << FakeServer::json(kHistorico99, 500);
    // The same body, refused only by return code 0.
    QTest::newRow("code 0") << FakeServer::json(kHistorico99Recusado);
    QTest::newRow("not JSON") << FakeServer::json("<html>502</html>");
  }
  void failedHistoryRefreshKeepsRecentTickets() {
    QFETCH(FakeAnswer, answer);
    server->call(QStringLiteral("10"));
    // Ticket 11 is withdrawn, so it shows in red.
    server->withdraw(server->call(QStringLiteral("11")));
    QVERIFY(open());
    QTRY_COMPARE(shownRecent(), (QStringList{"11 (red)", "10"}));
    auto bloc = h->app().injector().get<TecladoBloc>();
    // The override is set only after the first load, which therefore succeeds.
    server->override = [answer](const SeenRequest& r) -> std::optional<FakeAnswer> {
      if (r.path.contains(u"HistoricoSenhasPainel")) return answer;
      return std::nullopt;
    };
    // A new ticket that a successful refresh would add to the line.
    server->call(QStringLiteral("12"));
    // The next tick's refresh fails.
    QTRY_COMPARE_WITH_TIMEOUT(bloc->historico().status, Status::ERROR, 8000);
    QTest::qWait(300);
    // The line stays unchanged and no bar appears.
    QCOMPARE(shownRecent(), (QStringList{"11 (red)", "10"}));
    QVERIFY(bars->isEmpty());
    // "Remover" still searches the tickets on show.
    QVERIFY(keypad::click(*h, "tecla1"));
    QVERIFY(keypad::click(*h, "tecla0"));
    QVERIFY(keypad::click(*h, "removerButton"));
    // "10" is still open on the kept line, so the withdrawal is sent.
    QTRY_COMPARE(server->requests("retirarsenhapainel").size(), 1);
  }

  void loadingReplacesKeypadAndButtons() {
    // Only the call is delayed by 1.5 s, leaving time to see the loading view.
    server->override = [](const SeenRequest& r) -> std::optional<FakeAnswer> {
      if (!r.path.endsWith(u"lancarsenhapainel")) return std::nullopt;
      FakeAnswer a = FakeServer::json(kChamada);
      a.delayMs = 1500;
      return a;
    };
    QVERIFY(open());
    QVERIFY(keypad::click(*h, "tecla3"));
    QVERIFY(keypad::click(*h, "adicionarButton"));
    QTRY_VERIFY(item("tecladoProgress") && item("tecladoProgress")->isVisible());
    // While loading, the keys are removed, not just disabled.
    QVERIFY(!item("tecla3"));
    // The keys return once the answer arrives.
    QTRY_VERIFY(item("tecla3"));
    QTRY_COMPARE(bars->size(), 1);
    QCOMPARE(bars->at(0).at(0).toString(), QStringLiteral("Chamada"));
  }

  // The enable flag follows the cleared entry only a frame later; a second
  // press in between must not call an empty ticket.
  void fastSecondPressCallsOnce_data() {
    QTest::addColumn<QString>("tipoTeclado");
    QTest::newRow("numeric, double click") << "numerico";
    QTest::newRow("name, double Enter") << "alfanumerico";
  }
  void fastSecondPressCallsOnce() {
    QFETCH(QString, tipoTeclado);
    QVERIFY(open(tipoTeclado));
    if (tipoTeclado == u"numerico") {
      QVERIFY(keypad::click(*h, "tecla8"));
      QTRY_VERIFY(item("adicionarButton")->isEnabled());
      auto* button = item("adicionarButton");
      // Both clicks hit the button's centre with no wait between them, before the enable flag
      // catches up.
      const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
      QTest::mouseClick(h->window(), Qt::LeftButton, {}, centre);
      QTest::mouseClick(h->window(), Qt::LeftButton, {}, centre);
    } else {
      QVERIFY(keypad::type(*h, "nomeField", "Ana"));
      QTRY_VERIFY(item("adicionarButton")->isEnabled());
      // Two Returns sent back to back.
      QTest::keyClick(h->window(), Qt::Key_Return);
      QTest::keyClick(h->window(), Qt::Key_Return);
    }
    QTRY_COMPARE(server->requests("lancarsenhapainel").size(), 1);
    // Waits 500 ms to catch a late second call.
    QTest::qWait(500);
    QCOMPARE(server->requests("lancarsenhapainel").size(), 1);
    // No bar may be an error; a failure prints that bar's text.
    for (const auto& bar : *bars) QVERIFY2(!bar.at(1).toBool(), qPrintable(bar.at(0).toString()));
  }

  void catalogsSelectFilterAndTravelWithTheCall() {
    QVERIFY(startCatalogs());
    server->call(QStringLiteral("10"), 1);
    server->call(QStringLiteral("20"), 2);
    server->call(QStringLiteral("21"), 2);
    QVERIFY(open());
    QTRY_VERIFY(item("catalogoBand")->isVisible());
    auto cubit = h->app().injector().get<CatalogoCubit>();
    // The first catalog is chosen by default, and the line shows only its tickets.
    QTRY_COMPARE(cubit->value(), 1);
    QTRY_COMPARE(shownRecent(), QStringList{"10"});
    // A catalog without an identifier is not offered.
    QVERIFY(item("catalogo:Caixa"));
    QVERIFY(item("catalogo:Farmácia"));
    // The catalog with a null id is not offered.
    QVERIFY(!item("catalogo:Sem código"));
    QCOMPARE(cardColour("catalogo:Farmácia"), QColor(0xff, 0xd5, 0x4f));  // the secondary colour
    // The chosen Caixa card does not use the colour of the unchosen ones.
    QVERIFY(cardColour("catalogo:Caixa") != QColor(0xff, 0xd5, 0x4f));
    QVERIFY(keypad::shoot(*h, "teclado-numerico-catalogos"));

    // Choosing a catalog must trigger a history refresh at once, detected by the request count
    // rising.
    const qsizetype before = server->requests("HistoricoSenhasPainel/20").size();
    QVERIFY(keypad::click(*h, "catalogo:Farmácia"));
    QTRY_COMPARE(cubit->value(), 2);
    QTRY_VERIFY(server->requests("HistoricoSenhasPainel/20").size() > before);
    QTRY_COMPARE(shownRecent(), (QStringList{"21", "20"}));
    QTRY_COMPARE(cardColour("catalogo:Caixa"), QColor(0xff, 0xd5, 0x4f));
    QVERIFY(keypad::click(*h, "tecla6"));
    QVERIFY(keypad::click(*h, "adicionarButton"));
    QTRY_COMPARE(server->requests("lancarsenhapainel").size(), 1);
    // The chosen catalog id goes into the call body.
    QCOMPARE(server->requests("lancarsenhapainel")[0].body, lancarBody("6", 2));
  }

  void recentTicketsRefreshEveryFiveSeconds() {
    server->call(QStringLiteral("1"));
    QVERIFY(open());
    QTRY_COMPARE(shownRecent(), QStringList{"1"});
    for (const char* t : {"2", "3", "4", "5", "6"}) server->call(QString::fromLatin1(t));
    // Someone else called five more: at most five are shown, newest first.
    QTRY_COMPARE_WITH_TIMEOUT(shownRecent(), (QStringList{"6", "5", "4", "3", "2"}), 8000);
    // Every refresh asks for 20 tickets.
    for (const SeenRequest& r : server->requests("HistoricoSenhasPainel"))
      QCOMPARE(r.path, QStringLiteral("/datasnap/rest/TServerMethods/HistoricoSenhasPainel/20"));
  }

  void remover_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("withdrawn");  // index of the ticket called below, or -1: nothing sent
    // Called in this order; the line shows them newest first: 9, 7 (red), 8 (red), 7.
    QTest::newRow("repeated text: the first open one") << "7" << 0;
    // The only "8" is withdrawn (red), so nothing is sent.
    QTest::newRow("only shown in red") << "8" << -1;
    QTest::newRow("not in the line") << "99" << -1;
    // Matching is exact, so the leading space keeps " 9" from matching "9".
    QTest::newRow("spaces count") << " 9" << -1;
    // The index refers to ids, so 3 is the "9".
    QTest::newRow("open and alone") << "9" << 3;
  }
  void remover() {
    QFETCH(QString, typed);
    QFETCH(int, withdrawn);
    // A braced list evaluates in order, so ids[i] is the i-th call. The first row expects ids[0],
    // the older "7", because the newer one is withdrawn.
    const QList<qint64> ids{server->call("7"), server->call("8"), server->call("7"), server->call("9")};
    server->withdraw(ids[1]);
    server->withdraw(ids[2]);
    QVERIFY(open(QStringLiteral("alfanumerico")));
    QTRY_COMPARE(shownRecent(), (QStringList{"9", "7 (red)", "8 (red)", "7"}));
    QVERIFY(keypad::type(*h, "nomeField", typed));
    QTRY_COMPARE(state()->property("senha").toString(), typed);
    QVERIFY(keypad::click(*h, "removerButton"));
    // The field is cleared whether or not a ticket matched.
    QTRY_COMPARE(item("nomeField")->property("text").toString(), QString());
    if (withdrawn < 0) {
      QTRY_COMPARE(bars->size(), 1);
      QCOMPARE(bars->at(0).at(0).toString(), kNaoEncontrada);
      QTest::qWait(300);
      QVERIFY(server->requests("retirarsenhapainel").isEmpty());
      return;
    }
    QTRY_COMPARE(server->requests("retirarsenhapainel").size(), 1);
    QCOMPARE(server->requests("retirarsenhapainel")[0].body,
             QStringLiteral("{\"SenhaPainelId\":%1}").arg(ids[withdrawn]).toUtf8());
    QTest::qWait(300);
    // A successful withdrawal in name mode shows no bar.
    QVERIFY(bars->isEmpty());
  }

  // The first open "5" came without an identifier: the second one, an older
  // call of the same text, is not withdrawn in its place.
  void ticketWithoutIdentifierIsNotWithdrawn() {
    server->override = [](const SeenRequest& r) -> std::optional<FakeAnswer> {
      if (!r.path.contains(u"HistoricoSenhasPainel")) return std::nullopt;
      // Every history request, the first load and each refresh, gets the two-ticket answer.
      return FakeServer::json(kSemIdentificador);
    };
    QVERIFY(open());
    QTRY_COMPARE(shownRecent(), (QStringList{"5", "5"}));
    QVERIFY(keypad::click(*h, "tecla5"));
    QVERIFY(keypad::click(*h, "removerButton"));
    QTRY_COMPARE(bars->size(), 1);
    QCOMPARE(bars->at(0).at(0).toString(), kNaoEncontrada);
    QTest::qWait(300);
    // The search stops at the first open match, which has no id, instead of falling back to ticket
    // 77.
    QVERIFY(server->requests("retirarsenhapainel").isEmpty());
  }

  void recentBandOpensHistoryAndCornerOpensSettings() {
    QVERIFY(open());
    QVERIFY(keypad::click(*h, "recentesBand"));
    QTRY_COMPARE(h->route(), QStringLiteral("/teclado/historico/"));
    // The history page sits three routes deep on the router stack.
    QCOMPARE(h->app().router().depth(), 3);
    QVERIFY(keypad::click(*h, "voltarButton"));
    QTRY_COMPARE(h->route(), QStringLiteral("/teclado/"));
    // The page must settle before the settings corner takes a click.
    QTRY_VERIFY(keypad::settled(*h));
    QVERIFY(keypad::click(*h, "configArea"));
    QTRY_COMPARE(h->route(), QStringLiteral("/config/"));
  }

  void pictures() {
    // Runs only when a screenshot folder is given.
    if (qEnvironmentVariableIsEmpty("VELQUOR_SCREENSHOT_DIR")) QSKIP("VELQUOR_SCREENSHOT_DIR not set");
    for (const char* t : {"12", "13", "14"}) server->call(QString::fromLatin1(t));
    server->withdraw(server->call(QStringLiteral("15")));
    QVERIFY(open(QStringLiteral("alfanumerico")));
    QTRY_COMPARE(shownRecent().size(), 4);
    QVERIFY(keypad::type(*h, "nomeField", "Maria Souza"));
    QVERIFY(keypad::shoot(*h, "teclado-nome"));
    // A fresh harness lets the app start again in numeric mode.
    h.reset();
    h = std::make_unique<AppHarness>();
    QVERIFY(open());
    QTRY_COMPARE(shownRecent().size(), 4);
    QVERIFY(keypad::click(*h, "tecla4"));
    QVERIFY(keypad::click(*h, "tecla2"));
    QVERIFY(keypad::shoot(*h, "teclado-numerico"));
    // Narrow screens take the vertical layout.
    QVERIFY(keypad::resize(*h, QSize(680, 1000)));
    QTRY_VERIFY(item("tecladoVertical"));
    // Gives the vertical layout time to settle before the window is grabbed.
    QTest::qWait(400);
    QVERIFY(h->window()->grabWindow().save(qEnvironmentVariable("VELQUOR_SCREENSHOT_DIR") +
                                           QStringLiteral("/teclado-numerico-vertical-680x1000.png")));
  }

 private:
  // Seeds the app type, the keypad mode and the server address, then starts the app. Each HELPER_
  // check must pass before the next step, and [[nodiscard]] makes callers wrap the result in
  // QVERIFY.
  [[nodiscard]] bool open(const QString& tipoTeclado = QStringLiteral("numerico"), QSize size = QSize(1280, 720)) {
    h->seed({{"tipoApp", "teclado"},
             {"tipoTeclado", tipoTeclado},
             {"ip", "127.0.0.1"},
             {"porta", QString::number(server->port())}});
    HELPER_VERIFY(h->startApp());
    HELPER_TRY_COMPARE(h->page(), QStringLiteral("tecladoPage"));
    HELPER_TRY_VERIFY(keypad::settled(*h));
    HELPER_VERIFY(keypad::resize(*h, size));
    return true;
  }

  // Server module 3 and company 401 select a catalog list of three entries, one of them without an
  // id.
  [[nodiscard]] bool startCatalogs() {
    server->config().modulo = 3;
    server->config().empresa = 401;
    Catalogo caixa{1, QStringLiteral("Caixa"), QStringLiteral("caixa.png"), {}, {}};
    Catalogo farmacia{2, QStringLiteral("Farmácia"), QStringLiteral("f.png"), {}, {}};
    Catalogo semId{std::nullopt, QStringLiteral("Sem código"), QStringLiteral("s.png"), {}, {}};
    catalogs = std::make_unique<CatalogService>(QMap<qint64, QList<Catalogo>>{{401, {caixa, farmacia, semId}}});
    HELPER_VERIFY(catalogs->ok());
    return true;
  }

  // The page's state object, whose senha property holds the current entry.
  QObject* state() { return h->object(QStringLiteral("tecladoState")); }
  QQuickItem* item(const QString& name) { return keypad::find(*h, name); }

  // The recent-tickets line as drawn: red ones marked.
  QStringList shownRecent() {
    QStringList out;
    auto* line = item(QStringLiteral("recentesLine"));
    // Walks recente0, recente1 and so on, and stops at the first missing index.
    for (int i = 0;; ++i) {
      auto* text = findItem(line, QStringLiteral("recente%1").arg(i));
      if (!text) break;
      // Red text marks a withdrawn ticket.
      const bool red = text->property("color").value<QColor>() == QColor(Qt::red);
      out << text->property("text").toString() + (red ? QStringLiteral(" (red)") : QString());
    }
    return out;
  }

  QColor cardColour(const char* card) {
    // No null check, so the named card must exist.
    return findItem(item(QString::fromUtf8(card)), QStringLiteral("cardFundo"))->property("color").value<QColor>();
  }

  std::unique_ptr<KeypadServer> server;
  std::unique_ptr<CatalogService> catalogs;
  std::unique_ptr<AppHarness> h;
  std::unique_ptr<QSignalSpy> bars;
};

QTEST_MAIN(TestTecladoPage)
#include "tst_teclado_page.moc"
