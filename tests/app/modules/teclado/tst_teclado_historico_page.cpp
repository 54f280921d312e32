/*
 * Drives the keypad's history screen end to end and its row model directly. Each test gets a fresh
 * fake ticket server and app harness; the test sets the server's clock, calls and withdraws
 * tickets, and may override its answers. openHistory then seeds the app as a keypad pointed at
 * that server and opens the history through the recent-tickets band. Checks read the rows back as
 * text and count the requests the server saw. Two tests skip the screen and feed HistoricoModel
 * lists under QAbstractItemModelTester, which fails the test on any inconsistent model signal.
 */
#include "app/modules/teclado/presenter/historico_model.h"
#include "app/modules/teclado/presenter/teclado_bloc.h"
#include "app/shared/components/tavkin_snackbar.h"
#include "support/check.h"
#include "support/keypad_driver.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace velquor;

namespace {
// Builds a ticket whose text is its id in decimal. Its times are fixed at 09:00 on one day and
// 1800 s later, plus a third time 60 s after 09:00 only when retirada is set; senha(8, true)
// therefore carries 09:01.
Senha senha(qint64 id, bool retirada = false) {
  const QDateTime t(QDate(2026, 12, 16), QTime(9, 0));
  return {id, QString::number(id), 0, t, t.addSecs(1800), retirada ? std::optional(t.addSecs(60)) : std::nullopt};
}
}  // namespace

// The history screen, opened from the keypad as the attendant does, against
// our ticket server's operations.
class TestTecladoHistoricoPage : public QObject {
  Q_OBJECT

 private slots:
  // Makes the messenger singleton exist before any app starts, so the bar spies attach to the same
  // instance the screens use.
  void initTestCase() { SnackBarMessenger::instance(); }
  void init() {
    // The server starts before the harness exists, and openHistory later seeds the app with this
    // server's port.
    server = std::make_unique<KeypadServer>();
    QVERIFY(server->start());
    h = std::make_unique<AppHarness>();
  }
  void cleanup() {
    // The app goes first, while the server and catalog service it talks to still exist; then
    // queued bars are cleared so none leak into the next test.
    h.reset();
    catalogs.reset();
    server.reset();
    SnackBarMessenger::instance()->clear();
  }

  void rowsShowOpenAndWithdrawnTickets() {
    // The server's clock stamps each call: 09:05:03 plus 30 minutes gives the "expira às 09:35:03"
    // expected below.
    server->now = QDateTime(QDate(2026, 12, 16), QTime(9, 5, 3));
    server->call(QStringLiteral("42"));
    server->now = QDateTime(QDate(2026, 12, 16), QTime(9, 10, 0));
    const qint64 maria = server->call(QStringLiteral("Maria"));
    server->now = QDateTime(QDate(2026, 12, 16), QTime(9, 12, 30));
    server->withdraw(maria);
    QVERIFY(openHistory());
    // Newest call on top: a withdrawn row is red with no chevron and shows its withdrawal time,
    // and an open row shows a chevron and its expiry.
    QTRY_COMPARE(rows(), (QStringList{"Maria (red) | Chamado às 09:10:00, retirado às 09:12:30",
                                      "42 > | Chamado às 09:05:03, expira às 09:35:03"}));
    // Every history fetch asks for 20 or 50 rows, and this screen asks for 50 at least once.
    for (const SeenRequest& r : server->requests("HistoricoSenhasPainel/"))
      QVERIFY(r.path.endsWith(u"/20") || r.path.endsWith(u"/50"));
    QVERIFY(!server->requests("HistoricoSenhasPainel/50").isEmpty());
  }

  void emptyHistoryShowsHeadingAndVoltar() {
    QVERIFY(openHistory());
    QTRY_VERIFY(!server->requests("HistoricoSenhasPainel/50").isEmpty());
    // Gives a late answer time to add rows before the empty count is trusted.
    QTest::qWait(300);
    QCOMPARE(item("historicoList")->property("count").toInt(), 0);
    QVERIFY(item("voltarButton")->isVisible());
    QVERIFY(keypad::click(*h, "voltarButton"));
    QTRY_COMPARE(h->route(), QStringLiteral("/teclado/"));
  }

  void swipeWithdrawsExactlyThatRow_data() {
    QTest::addColumn<int>("direction");
    QTest::newRow("to the right") << 1;
    QTest::newRow("to the left") << -1;
  }
  void swipeWithdrawsExactlyThatRow() {
    QFETCH(int, direction);
    // Newest first, so ids[1] ("2") sits in the middle row, between "3" and "1".
    const QList<qint64> ids{server->call("1"), server->call("2"), server->call("3")};
    QVERIFY(openHistory());
    QTRY_COMPARE(rows().size(), 3);
    QSignalSpy bars(SnackBarMessenger::instance(), &SnackBarMessenger::barShown);
    auto* row = rowOf(ids[1]);
    QVERIFY(openSwipe(row, direction));
    // The action takes half the row.
    QVERIFY(pressAction(row, direction));
    QTRY_COMPARE(server->requests("retirarsenhapainel").size(), 1);
    QCOMPARE(server->requests("retirarsenhapainel")[0].body,
             QStringLiteral("{\"SenhaPainelId\":%1}").arg(ids[1]).toUtf8());
    // Waits up to 8 s for a refresh to show "2" withdrawn in place, while "3" above it stays open.
    QTRY_COMPARE_WITH_TIMEOUT(rows().value(1).section(u'|', 0, 0).trimmed(), QStringLiteral("2 (red)"), 8000);
    QCOMPARE(rows().value(0).section(u'|', 0, 0).trimmed(), QStringLiteral("3 >"));
    // Still one request: the press withdrew only that row, once.
    QCOMPARE(server->requests("retirarsenhapainel").size(), 1);
    // This screen shows no result of its withdrawals.
    QVERIFY2(bars.isEmpty(), qPrintable(bars.value(0).value(0).toString()));
  }

  // A refused withdrawal shows nothing and leaves the row open: it can be
  // withdrawn again.
  void refusedWithdrawalLeavesTheRowOpen_data() {
    QTest::addColumn<FakeAnswer>("answer");
    // Two kinds of refusal: a 200 answer carrying code 0, and a 500 status whose body says code 1.
    QTest::newRow("code 0") << FakeServer::json("{\"CodigoRetorno\":0,\"Mensagem\":\"Senha bloqueada\"}");
    QTest::newRow("status 500") << FakeServer::json("{\"CodigoRetorno\":1,\"Mensagem\":\"x\"}", 500);
  }
  void refusedWithdrawalLeavesTheRowOpen() {
    QFETCH(FakeAnswer, answer);
    server->override = [answer](const SeenRequest& r) -> std::optional<FakeAnswer> {
      if (r.path.endsWith(u"retirarsenhapainel")) return answer;
      return std::nullopt;
    };
    // Only the 500 row logs a warning matching "failed"; it is declared expected so it does not
    // fail the test.
    if (answer.status == 500) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed")));
    const QList<qint64> ids{server->call("1"), server->call("2")};
    QVERIFY(openHistory());
    // ids[0] is ticket "1", shown second because it is older.
    QTRY_COMPARE(titles(), (QStringList{"2 >", "1 >"}));
    QSignalSpy bars(SnackBarMessenger::instance(), &SnackBarMessenger::barShown);
    auto* row = rowOf(ids[0]);
    // Refused to the left, then reopened to the right below, so the row still takes a swipe in
    // either direction.
    QVERIFY(openSwipe(row, -1));
    QVERIFY(pressAction(row, -1));
    QTRY_COMPARE(server->requests("retirarsenhapainel").size(), 1);
    // A refresh that starts after the refusal was answered.
    const qsizetype fetches = server->requests("HistoricoSenhasPainel/50").size();
    // Waits for a fetch newer than the refusal, so the unchanged rows checked next come from after
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(server->requests("HistoricoSenhasPainel/50").size() > fetches, 8000);
    QTest::qWait(300);
    QCOMPARE(titles(), (QStringList{"2 >", "1 >"}));
    QVERIFY2(bars.isEmpty(), qPrintable(bars.value(0).value(0).toString()));
    QCOMPARE(h->page(), QStringLiteral("tecladoHistoricoPage"));
    QVERIFY(openSwipe(rowOf(ids[0]), 1));
    QVERIFY(pressAction(rowOf(ids[0]), 1));
    QTRY_COMPARE(server->requests("retirarsenhapainel").size(), 2);
  }

  // A refresh that fails in any way keeps the rows and shows nothing; each
  // answer lists a ticket "99" that a refresh taking it would show.
  void failedRefreshKeepsTheRows_data() {
    QTest::addColumn<FakeAnswer>("answer");
    // Ticket 99 appears only in these failing answers; seeing it would prove a failed answer had
    // been taken.
    const QByteArray lista99 =
        "{\"Mensagem\":{\"CodigoRetorno\":1,\"Mensagem\":\"ok\"},\"Senhas\":["
        "{\"SenhaPainelId\":99,\"SenhaPainel\":\"99\",\"CatalogoId\":0,\"DataAdicao\":\"16/12/2026 09:05:03\","
        "\"DataExpiracao\":\"16/12/2026 09:35:03\",\"DataRetirada\":\"\"}]}";
    QTest::newRow("status 500") << FakeServer::json(lista99, 500);
    // Same body, with only the code turned to 0 under a 200 status.
    QTest::newRow("code 0") << FakeServer::json(QByteArray(lista99).replace("\"CodigoRetorno\":1", "\"CodigoRetorno\":0"));
    QTest::newRow("connection dropped") << FakeAnswer{200, {}, "application/json", 0, true};
  }
  void failedRefreshKeepsTheRows() {
    QFETCH(FakeAnswer, answer);
    server->now = QDateTime(QDate(2026, 12, 16), QTime(9, 5, 3));
    // Called and withdrawn at the same instant, so both times read 09:05:03.
    server->withdraw(server->call(QStringLiteral("7")));
    server->call(QStringLiteral("8"));
    QVERIFY(openHistory());
    const QStringList before{"8 > | Chamado às 09:05:03, expira às 09:35:03",
                             "7 (red) | Chamado às 09:05:03, retirado às 09:05:03"};
    QTRY_COMPARE(rows(), before);
    QSignalSpy bars(SnackBarMessenger::instance(), &SnackBarMessenger::barShown);
    server->override = [answer](const SeenRequest& r) -> std::optional<FakeAnswer> {
      if (r.path.contains(u"HistoricoSenhasPainel")) return answer;
      return std::nullopt;
    };
    // A new call gives the screen something to refresh for; every history fetch now gets the
    // failing answer, so neither 9 nor 99 may appear.
    server->call(QStringLiteral("9"));
    const qsizetype fetches = server->requests("HistoricoSenhasPainel/50").size();
    QTRY_VERIFY_WITH_TIMEOUT(server->requests("HistoricoSenhasPainel/50").size() > fetches, 8000);
    auto bloc = h->app().injector().get<TecladoBloc>();
    // The bloc records the failure, while the rows on screen stay as they were.
    QTRY_COMPARE(bloc->historico().status, Status::ERROR);
    QTest::qWait(300);
    QCOMPARE(rows(), before);
    QVERIFY(bars.isEmpty());
  }

  void withdrawnRowCannotBeSwiped() {
    const qint64 id = server->call("9");
    server->withdraw(id);
    QVERIFY(openHistory());
    QTRY_COMPARE(rows().size(), 1);
    auto* row = rowOf(id);
    // A withdrawn row refuses to open, and its swipe stays at position 0.
    QVERIFY(!openSwipe(row, 1));
    QCOMPARE(row->property("swipe").value<QObject*>()->property("position").toReal(), 0.0);
    // The press still lands, but on a closed row it must send nothing.
    QVERIFY(pressAction(row, 1));
    QTest::qWait(500);
    QVERIFY(server->requests("retirarsenhapainel").isEmpty());
  }

  // When a refresh moves the rows, an open action stays with its ticket: it
  // withdraws the ticket it was opened on, never the one now at its position.
  void openActionFollowsItsTicket() {
    const qint64 um = server->call("1");
    server->call("2");
    QVERIFY(openHistory());
    QTRY_COMPARE(rows().size(), 2);
    // QPointer turns a destroyed delegate into null, so the check below catches a row rebuilt by
    // the refresh.
    QPointer<QQuickItem> row = rowOf(um);
    QVERIFY(openSwipe(row, 1));
    const qint64 tres = server->call("3");
    QTRY_COMPARE_WITH_TIMEOUT(rows().size(), 3, 8000);
    // Ticket "3" took the top, so the open row for "1" was pushed down.
    QCOMPARE(rowOf(tres)->y(), 0.0);
    QVERIFY(row && rowOf(um) == row);
    QVERIFY(row->property("swipe").value<QObject*>()->property("complete").toBool());
    QVERIFY(keypad::shoot(*h, "historico-swipe", [&] {
      return QTest::qWaitFor([&] { return row->property("swipe").value<QObject*>()->property("complete").toBool(); });
    }));
    // Relaying out at another size must not detach the open action from its row.
    QVERIFY(keypad::resize(*h, QSize(1280, 720)));
    QTest::qWait(300);
    QVERIFY(pressAction(row, 1));
    QTRY_COMPARE(server->requests("retirarsenhapainel").size(), 1);
    QCOMPARE(server->requests("retirarsenhapainel")[0].body, QStringLiteral("{\"SenhaPainelId\":%1}").arg(um).toUtf8());
  }

  // A ticket withdrawn elsewhere while its action is open loses the action.
  void actionClosesWhenItsTicketIsWithdrawnElsewhere() {
    const qint64 id = server->call("5");
    QVERIFY(openHistory());
    QTRY_COMPARE(rows().size(), 1);
    auto* row = rowOf(id);
    QVERIFY(openSwipe(row, -1));
    server->withdraw(id);
    // Waits up to 8 s for a refresh to turn the row red.
    QTRY_COMPARE_WITH_TIMEOUT(rows().value(0).section(u'|', 0, 0).trimmed(), QStringLiteral("5 (red)"), 8000);
    QTRY_COMPARE(row->property("swipe").value<QObject*>()->property("position").toReal(), 0.0);
    QVERIFY(pressAction(row, -1));
    QTest::qWait(300);
    QVERIFY(server->requests("retirarsenhapainel").isEmpty());
  }

  void onlyTheSelectedCatalogIsListed() {
    // Module and company 401 match the catalog map's key, so the keypad loads Caixa and Farmácia.
    server->config().modulo = 3;
    server->config().empresa = 401;
    catalogs = std::make_unique<CatalogService>(QMap<qint64, QList<Catalogo>>{
        {401, {Catalogo{1, "Caixa", "c.png", {}, {}}, Catalogo{2, "Farmácia", "f.png", {}, {}}}}});
    QVERIFY(catalogs->ok());
    // Catalog 1 holds tickets 10 and 11, catalog 2 holds 20.
    server->call("10", 1);
    server->call("20", 2);
    server->call("11", 1);
    QVERIFY(openHistory());
    // The first catalog, Caixa, is selected on arrival, so only its tickets are listed.
    QTRY_COMPARE(titles(), (QStringList{"11 >", "10 >"}));
    QVERIFY(keypad::click(*h, "voltarButton"));
    QTRY_COMPARE(h->route(), QStringLiteral("/teclado/"));
    QVERIFY(keypad::click(*h, "catalogo:Farmácia"));
    QVERIFY(keypad::click(*h, "recentesBand"));
    QTRY_COMPARE(h->page(), QStringLiteral("tecladoHistoricoPage"));
    QTRY_COMPARE(titles(), QStringList{"20 >"});
  }

  // The rows follow their tickets through any refresh: moved, kept, dropped
  // or new, with a model that stays consistent for the view.
  void refreshKeepsRowsWithTheirTickets_data() {
    QTest::addColumn<QList<qint64>>("before");
    QTest::addColumn<QList<qint64>>("after");
    // Each row pairs the ids before and after one refresh, newest first.
    QTest::newRow("new on top, oldest dropped") << QList<qint64>{3, 2, 1} << QList<qint64>{4, 3, 2};
    QTest::newRow("reversed") << QList<qint64>{1, 2, 3, 4} << QList<qint64>{4, 3, 2, 1};
    QTest::newRow("all new") << QList<qint64>{1, 2} << QList<qint64>{5, 6, 7};
    QTest::newRow("emptied") << QList<qint64>{1, 2} << QList<qint64>{};
    QTest::newRow("shuffled with gaps") << QList<qint64>{5, 1, 4, 2, 3} << QList<qint64>{2, 9, 5, 3, 8};
  }
  void refreshKeepsRowsWithTheirTickets() {
    QFETCH(QList<qint64>, before);
    QFETCH(QList<qint64>, after);
    HistoricoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QList<Senha> first, second;
    for (qint64 id : before) first << senha(id);
    // In the second list even ids are withdrawn, so the role read through an old index shows the
    // new data of the same ticket.
    for (qint64 id : after) second << senha(id, id % 2 == 0);
    model.replace(first);
    QList<QPersistentModelIndex> kept;
    for (int row = 0; row < model.rowCount(); ++row) kept << QPersistentModelIndex(model.index(row));
    model.replace(second);
    // After the swap the model holds exactly the new list, in its order.
    QCOMPARE(model.senhas(), second);
    // For "shuffled with gaps", ticket 4 vanishes and its index goes invalid, while ticket 2 moves
    // from row 3 to row 0 and now reads withdrawn.
    for (int i = 0; i < before.size(); ++i) {
      const qsizetype now = after.indexOf(before[i]);
      if (now < 0) {
        QVERIFY(!kept[i].isValid());
        continue;
      }
      QCOMPARE(kept[i].row(), int(now));
      QCOMPARE(kept[i].data(HistoricoModel::RetiradaRole).toBool(), before[i] % 2 == 0);
    }
  }

  // Tickets that cannot be named to the server, or whose identifier repeats,
  // get rows but no action.
  void ticketsWithoutUsableIdentifier() {
    HistoricoModel model;
    Senha semId = senha(1);
    // A ticket without an id cannot be named to the server.
    semId.senhaPainelId.reset();
    model.replace({semId, senha(7), senha(7), senha(8, true), senha(9)});
    QCOMPARE(model.rowCount(), 5);
    QList<bool> podeRetirar;
    for (int row = 0; row < 5; ++row) podeRetirar << model.index(row).data(HistoricoModel::PodeRetirarRole).toBool();
    // Only the id-less row and the withdrawn 8 lack the action; both rows of 7 keep it.
    QCOMPARE(podeRetirar, (QList<bool>{false, true, true, false, true}));
  }

  // Open and withdrawn rows with one action open, at both screen sizes.
  void pictures() {
    const QString dir = qEnvironmentVariable("VELQUOR_SCREENSHOT_DIR");
    // Runs only when a directory for the pictures is given.
    if (dir.isEmpty()) QSKIP("VELQUOR_SCREENSHOT_DIR not set");
    server->now = QDateTime(QDate(2026, 12, 16), QTime(9, 5, 3));
    server->call(QStringLiteral("42"));
    // The clock runs 09:05:03, 09:06:38, 09:08:58, withdrawal at 09:09:28, then "18" at 09:10:29.
    server->now = server->now.addSecs(95);
    const qint64 maria = server->call(QStringLiteral("Maria Souza"));
    server->now = server->now.addSecs(140);
    const qint64 dezessete = server->call(QStringLiteral("17"));
    server->now = server->now.addSecs(30);
    server->withdraw(maria);
    server->now = server->now.addSecs(61);
    server->call(QStringLiteral("18"));
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 600)}) {
      // A new harness per size, so each app starts and lays out at that size.
      h.reset();
      h = std::make_unique<AppHarness>();
      QVERIFY(openHistory(size));
      QTRY_COMPARE(rows().size(), 4);
      QVERIFY(openSwipe(rowOf(dezessete), 1));
      QTest::qWait(300);
      QVERIFY(h->window()->grabWindow().save(
          QStringLiteral("%1/historico-%2x%3.png").arg(dir).arg(size.width()).arg(size.height())));
    }
  }

 private:
  // Callers wrap the result in QVERIFY, so a failed step inside stops the calling test.
  [[nodiscard]] bool openHistory(QSize size = QSize(1280, 720)) {
    h->seed({{"tipoApp", "teclado"}, {"ip", "127.0.0.1"}, {"porta", QString::number(server->port())}});
    HELPER_VERIFY(h->startApp());
    HELPER_TRY_COMPARE(h->page(), QStringLiteral("tecladoPage"));
    HELPER_TRY_VERIFY(keypad::settled(*h));
    // The resize comes before the history opens, so the page first lays out at the wanted size.
    HELPER_VERIFY(keypad::resize(*h, size));
    HELPER_VERIFY(keypad::click(*h, "recentesBand"));
    HELPER_TRY_COMPARE(h->page(), QStringLiteral("tecladoHistoricoPage"));
    HELPER_TRY_VERIFY(keypad::settled(*h));
    return true;
  }

  QQuickItem* item(const QString& name) { return keypad::find(*h, name); }

  QList<QQuickItem*> rowItems() { return keypad::historyRows(*h); }

  // "title [(red)] [>] | subtitle" per row, top to bottom.
  QStringList rows() {
    QStringList out;
    for (QQuickItem* row : rowItems()) {
      auto* titulo = keypad::findIn(row, QStringLiteral("titulo"));
      // Only an exact Qt::red counts as red.
      const bool red = titulo->property("color").value<QColor>() == QColor(Qt::red);
      const bool chevron = keypad::findIn(row, QStringLiteral("chevron"))->isVisible();
      out << QStringLiteral("%1%2%3 | %4")
                 .arg(titulo->property("text").toString(), red ? QStringLiteral(" (red)") : QString(),
                      chevron ? QStringLiteral(" >") : QString(),
                      keypad::findIn(row, QStringLiteral("subtitulo"))->property("text").toString());
    }
    return out;
  }
  QStringList titles() {
    QStringList out;
    // Keeps the part before "|", giving entries such as "2 >".
    for (const QString& r : rows()) out << r.section(u'|', 0, 0).trimmed();
    return out;
  }

  QQuickItem* rowOf(qint64 id) { return keypad::historyRow(*h, id); }
  // Returns whether the swipe opened; a withdrawn row returns false.
  bool openSwipe(QQuickItem* row, int direction) { return keypad::openSwipe(*h, row, direction); }
  [[nodiscard]] bool pressAction(QQuickItem* row, int direction) { return keypad::pressSwipeAction(*h, row, direction); }

  // Each test function gets these anew in init, and cleanup resets them in an explicit order
  // rather than leaving it to member destruction.
  std::unique_ptr<KeypadServer> server;
  std::unique_ptr<CatalogService> catalogs;
  std::unique_ptr<AppHarness> h;
};

QTEST_MAIN(TestTecladoHistoricoPage)
#include "tst_teclado_historico_page.moc"
