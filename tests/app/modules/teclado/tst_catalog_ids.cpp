#include "app/modules/teclado/presenter/catalogo_cubit.h"
#include "app/shared/components/tavkin_snackbar.h"
#include "support/keypad_driver.h"

#include <QTest>

using namespace velquor;

namespace {
// Catalog identifiers are 64-bit: these do not fit a 32-bit int.
constexpr qint64 kCaixa = 3000000000;
constexpr qint64 kFarmacia = 4294967297;
}  // namespace

// Catalog identifiers beyond 32 bits travel whole from the catalog service
// through the keypad, the call, our server and the history.
class TestCatalogIds : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { SnackBarMessenger::instance(); }
  void cleanup() { SnackBarMessenger::instance()->clear(); }

  void wideIdentifiersSelectFilterAndTravel() {
    KeypadServer server;
    QVERIFY(server.start());
    server.config().modulo = 3;
    server.config().empresa = 401;
    CatalogService catalogs(QMap<qint64, QList<Catalogo>>{
        {401,
         {Catalogo{kCaixa, QStringLiteral("Caixa"), QStringLiteral("c.png"), {}, {}},
          Catalogo{kFarmacia, QStringLiteral("Farmácia"), QStringLiteral("f.png"), {}, {}}}}});
    QVERIFY(catalogs.ok());
    server.call(QStringLiteral("10"), kCaixa);
    server.call(QStringLiteral("20"), kFarmacia);

    AppHarness h;
    h.seed({{"tipoApp", "teclado"}, {"ip", "127.0.0.1"}, {"porta", QString::number(server.port())}});
    QVERIFY(h.startApp());
    QTRY_COMPARE(h.page(), QStringLiteral("tecladoPage"));
    QTRY_VERIFY(keypad::settled(h));

    // The first catalog is selected, highlighted, and filters the recent tickets.
    auto cubit = h.app().injector().get<CatalogoCubit>();
    QTRY_COMPARE(cubit->value(), kCaixa);
    QTRY_VERIFY(keypad::find(h, "catalogo:Caixa")->property("selecionado").toBool());
    QVERIFY(!keypad::find(h, "catalogo:Farmácia")->property("selecionado").toBool());
    QTRY_COMPARE(recentes(h), QStringList{"10"});

    // The call carries the whole identifier, and our server keeps it.
    QVERIFY(keypad::click(h, "tecla5"));
    QVERIFY(keypad::click(h, "adicionarButton"));
    QTRY_COMPARE(server.requests("lancarsenhapainel").size(), 1);
    QCOMPARE(server.requests("lancarsenhapainel")[0].body, QByteArray(R"({"SenhaPainel":"5","CatalogoId":3000000000})"));
    QTRY_COMPARE(recentes(h), (QStringList{"5", "10"}));

    QVERIFY(keypad::click(h, "catalogo:Farmácia"));
    QTRY_COMPARE(cubit->value(), kFarmacia);
    QTRY_COMPARE(recentes(h), QStringList{"20"});

    // The history lists the selected catalog's tickets only.
    QVERIFY(keypad::click(h, "recentesBand"));
    QTRY_COMPARE(h.page(), QStringLiteral("tecladoHistoricoPage"));
    QTRY_VERIFY(keypad::settled(h));
    QTRY_COMPARE(historico(h), QStringList{"20"});
  }

 private:
  static QStringList recentes(AppHarness& h) {
    QStringList out;
    auto* line = keypad::find(h, QStringLiteral("recentesLine"));
    for (int i = 0; line; ++i) {
      auto* text = keypad::findIn(line, QStringLiteral("recente%1").arg(i));
      if (!text) break;
      out << text->property("text").toString();
    }
    return out;
  }
  static QStringList historico(AppHarness& h) {
    QStringList out;
    for (QQuickItem* row : keypad::historyRows(h))
      out << keypad::findIn(row, QStringLiteral("titulo"))->property("text").toString();
    return out;
  }
};

QTEST_MAIN(TestCatalogIds)
#include "tst_catalog_ids.moc"
