/*
 * Checks the JSON layer and the record types built on it. The first slots cover the parser
 * directly: which number kind it keeps, which texts it refuses and how strings with escapes
 * survive. Every record reader then runs from one table through roundTrip, which parses, reads,
 * writes and serializes. Each row either compares the exact written text or expects a
 * JsonReadError. Later slots check that dates are read as local time and that the app and keyboard
 * enumerations convert to and from their names.
 */
#include "app/modules/config/infra/model/response_config.h"
#include "app/modules/home/infra/model/response_catalogos.h"
#include "app/modules/painel/infra/model/response_painel.h"
#include "app/modules/teclado/infra/model/response_teclado.h"
#include "app/shared/json/json.h"
#include "app/shared/json/json_read_error.h"
#include "app/shared/models/catalogo.h"
#include "app/shared/models/mensagem.h"
#include "app/shared/models/senha.h"
#include "app/shared/models/tipo_app.h"
#include "app/shared/models/tipo_teclado.h"

#include <QTest>

#include <functional>
#include <stdexcept>

using namespace velquor;

namespace {

// Reads text with the reader of the named record and writes it back; throws
// what the reader throws.
QByteArray roundTrip(const QString& record, const QByteArray& text) {
  // Parsing runs before the record name is looked at, so malformed text throws JsonReadError from
  // here even when the name is unknown.
  const Json j = Json::parse(text);
  // Each branch reads and then writes at once, so the output shows the writer's own key order
  // rather than the input's, e.g. Mensagem comes back with CodigoRetorno first.
  if (record == u"Mensagem") return Mensagem::fromJson(j).toJson().serialize();
  if (record == u"Senha") return Senha::fromJson(j).toJson().serialize();
  if (record == u"Catalogo") return Catalogo::fromJson(j).toJson().serialize();
  if (record == u"Configuracao") return Configuracao::fromJson(j).toJson().serialize();
  if (record == u"ResponseConfig") return ResponseConfig::fromJson(j).toJson().serialize();
  if (record == u"ResponsePainel") return ResponsePainel::fromJson(j).toJson().serialize();
  if (record == u"ResponseTeclado") return ResponseTeclado::fromJson(j).toJson().serialize();
  if (record == u"ResponseCatalogos") return ResponseCatalogos::fromJson(j).toJson().serialize();
  // A misspelt record name in the table raises std::logic_error rather than JsonReadError, so a
  // refusal row with a typo fails its QVERIFY_THROWS_EXCEPTION instead of passing.
  throw std::logic_error("unknown record");
}

// The four required ticket members with no braces. ticket() wraps them, and because the last of
// duplicate keys wins, an extra that repeats one of these keys replaces its value.
constexpr char kTicket[] =
    R"("SenhaPainel":"42","CatalogoId":7,"DataAdicao":"05/03/2024 14:07:09","DataExpiracao":"05/03/2024 18:00:00")";

// A non-empty extra must begin with a comma, e.g. ticket(",\"CatalogoId\":null") yields the four
// members followed by a second CatalogoId that overrides the first.
QByteArray ticket(const char* extra = "") { return "{" + QByteArray(kTicket) + extra + "}"; }

}  // namespace

class TestRecords : public QObject {
  Q_OBJECT

 private slots:
  // Integers are literals without fraction or exponent; everything else that
  // looks like a number is not one.
  void numbersKeepTheirKind_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("type");
    QTest::newRow("1") << QByteArray("1") << int(Json::Type::Integer);
    // A sign without fraction or exponent still counts as an integer.
    QTest::newRow("-0") << QByteArray("-0") << int(Json::Type::Integer);
    QTest::newRow("int64 max") << QByteArray("9223372036854775807") << int(Json::Type::Integer);
    // One past the int64 maximum is not refused; it falls back to Double.
    QTest::newRow("int64 max + 1") << QByteArray("9223372036854775808") << int(Json::Type::Double);
    QTest::newRow("1.0") << QByteArray("1.0") << int(Json::Type::Double);
    QTest::newRow("1e2") << QByteArray("1e2") << int(Json::Type::Double);
    QTest::newRow("1E0") << QByteArray("1E0") << int(Json::Type::Double);
    // Digits in quotes stay a string, which the integer fields of the readers rely on to refuse
    // "1".
    QTest::newRow("\"1\"") << QByteArray("\"1\"") << int(Json::Type::String);
  }
  void numbersKeepTheirKind() {
    QFETCH(QByteArray, text);
    QFETCH(int, type);
    // The kind is compared as int because the data column is declared int.
    QCOMPARE(int(Json::parse(text).type()), type);
  }

  void textsThatAreNotJsonAreRejected_data() {
    QTest::addColumn<QByteArray>("text");
    // Covers truncated input, trailing commas, a leading zero, bare signs and dots, a cut
    // exponent, partial literals, bad escapes, a raw newline inside a string, content after the
    // value, NaN and single quotes.
    for (const char* t : {"", " ", "{", "{\"a\":}", "{\"a\" 1}", "[1,]", "{\"a\":1,}", "01", "1.", "-", "+1",
                          ".5", "1e", "tru", "nul", "\"abc", "\"\\x\"", "\"\\u12\"", "\"a\nb\"", "{} {}", "NaN",
                          "'a'", "\xff", "\"\xc3\x28\""})
      QTest::newRow(t) << QByteArray(t);
    // A hundred thousand open brackets must still end in JsonReadError, so the parser has to bound
    // its nesting depth.
    QTest::newRow("deep nesting") << QByteArray(100000, '[');
  }
  void textsThatAreNotJsonAreRejected() {
    QFETCH(QByteArray, text);
    QVERIFY_THROWS_EXCEPTION(JsonReadError, Json::parse(text));
  }

  void stringsSurviveWritingAndReading() {
    // Mixes every kind of character the writer has to escape or pass through, ending with a lone
    // high surrogate, and all of it must read back unchanged.
    const QString s = QStringLiteral("aspas \" barra \\ / tab\t nl\n ctl\x01 ç 😀 ") + QChar(0xD800);
    Json o = Json::object();
    o.insert(QStringLiteral("k"), s);
    const QByteArray text = o.serialize();
    QCOMPARE(Json::parse(text).find(u"k")->toString(), s);
    QCOMPARE(Json::parse(R"({"k":"\u00e7\ud83d\ude00\/"})").find(u"k")->toString(), QStringLiteral("ç😀/"));
    // The last of duplicate keys wins.
    QCOMPARE(Json::parse(R"({"k":1,"k":2})").find(u"k")->toInteger(), 2);
  }

  // One table for every reader: what must read and what must not.
  void readers_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("written");  // empty: the reader must refuse it

    // ok rows carry the exact expected writer output; bad rows carry an empty written, which
    // readers() treats as "must throw".
    const auto ok = [](const char* name, const char* record, QByteArray in, QByteArray out) {
      QTest::newRow(name) << QString::fromLatin1(record) << in << out;
    };
    const auto bad = [](const char* name, const char* record, QByteArray in) {
      QTest::newRow(name) << QString::fromLatin1(record) << in << QByteArray();
    };

    // An absent or null CodigoRetorno is written as null, while Mensagem is required and must be a
    // string.
    ok("mensagem", "Mensagem", R"({"Mensagem":"ok","CodigoRetorno":1})", R"({"CodigoRetorno":1,"Mensagem":"ok"})");
    ok("mensagem without code", "Mensagem", R"({"Mensagem":"x"})", R"({"CodigoRetorno":null,"Mensagem":"x"})");
    ok("mensagem code null", "Mensagem", R"({"CodigoRetorno":null,"Mensagem":"x"})",
       R"({"CodigoRetorno":null,"Mensagem":"x"})");
    // The integer field refuses both 1.0 and "1", relying on the parser keeping number kinds
    // apart.
    bad("mensagem code 1.0", "Mensagem", R"({"CodigoRetorno":1.0,"Mensagem":"x"})");
    bad("mensagem code \"1\"", "Mensagem", R"({"CodigoRetorno":"1","Mensagem":"x"})");
    bad("mensagem without text", "Mensagem", R"({"CodigoRetorno":1})");
    bad("mensagem text null", "Mensagem", R"({"CodigoRetorno":1,"Mensagem":null})");
    bad("mensagem text number", "Mensagem", R"({"CodigoRetorno":1,"Mensagem":5})");
    bad("mensagem not an object", "Mensagem", R"([{"Mensagem":"x"}])");

    // What every accepted plain ticket writes: SenhaPainelId appears as null when absent, and
    // DataRetirada is left out.
    const QByteArray written =
        R"({"SenhaPainelId":null,"SenhaPainel":"42","CatalogoId":7,"DataAdicao":"05/03/2024 14:07:09",)"
        R"("DataExpiracao":"05/03/2024 18:00:00"})";
    ok("senha", "Senha", ticket(), written);
    // An empty or a null DataRetirada counts as absent, so both drop out of the output.
    ok("senha DataRetirada empty", "Senha", ticket(R"(,"DataRetirada":"")"), written);
    ok("senha DataRetirada null", "Senha", ticket(R"(,"DataRetirada":null)"), written);
    ok("senha withdrawn", "Senha", ticket(R"(,"SenhaPainelId":9,"DataRetirada":"31/12/2023 23:59:59")"),
       R"({"SenhaPainelId":9,"SenhaPainel":"42","CatalogoId":7,"DataAdicao":"05/03/2024 14:07:09",)"
       R"("DataExpiracao":"05/03/2024 18:00:00","DataRetirada":"31/12/2023 23:59:59"})");
    // These rows override a required member by repeating its key, relying on last-key-wins.
    bad("senha CatalogoId null", "Senha", ticket(R"(,"CatalogoId":null)"));
    bad("senha CatalogoId 7.0", "Senha", ticket(R"(,"CatalogoId":7.0)"));
    bad("senha SenhaPainel number", "Senha", ticket(R"(,"SenhaPainel":42)"));
    bad("senha SenhaPainelId \"9\"", "Senha", ticket(R"(,"SenhaPainelId":"9")"));
    bad("senha DataAdicao empty", "Senha", ticket(R"(,"DataAdicao":"")"));
    // Written out in full because ticket() can only add or override keys, never remove one.
    bad("senha DataExpiracao missing", "Senha",
        R"({"SenhaPainel":"42","CatalogoId":7,"DataAdicao":"05/03/2024 14:07:09"})");
    // A date must match day/month/year hour:minute:second exactly, with two digits per field apart
    // from the year. A single-digit day, missing seconds, another field order, an impossible day
    // or month, hour 24, second 60, a T separator, a trailing space and a non-ASCII digit are each
    // refused.
    for (const char* date : {"5/03/2024 14:07:09", "05/03/2024 14:07", "2024-03-05 14:07:09", "31/02/2024 10:00:00",
                             "05/13/2024 10:00:00", "05/03/2024 24:00:00", "05/03/2024 14:07:60",
                             "05/03/2024T14:07:09", "05/03/2024 14:07:09 ", "０5/03/2024 14:07:09"}) {
      // The row name includes the date, so a failure points at its input.
      QTest::newRow(qPrintable(QStringLiteral("senha date %1").arg(QString::fromUtf8(date))))
          << QStringLiteral("Senha") << ticket(QByteArray(R"(,"DataAdicao":")") + date + "\"") << QByteArray();
    }
    bad("senha DataRetirada not a date", "Senha", ticket(R"(,"DataRetirada":"ontem")"));
    bad("senha DataRetirada number", "Senha", ticket(R"(,"DataRetirada":0)"));

    // Descricao and NomeArquivoImagem are required; CatalogoId and both colours may be absent or
    // null, and they are then written as null.
    ok("catalogo", "Catalogo",
       R"({"NomeArquivoImagem":"a.png","Descricao":"Caixa","CatalogoId":3,"CorSecundaria":"000000","CorPrimaria":"ff0000"})",
       R"({"CatalogoId":3,"Descricao":"Caixa","NomeArquivoImagem":"a.png","CorPrimaria":"ff0000","CorSecundaria":"000000"})");
    ok("catalogo CatalogoId and colours null", "Catalogo",
       R"({"CatalogoId":null,"Descricao":"D","NomeArquivoImagem":"i","CorPrimaria":null})",
       R"({"CatalogoId":null,"Descricao":"D","NomeArquivoImagem":"i","CorPrimaria":null,"CorSecundaria":null})");
    bad("catalogo without image", "Catalogo", R"({"Descricao":"D"})");
    // Colours are read only as strings, so a numeric colour is refused.
    bad("catalogo colour number", "Catalogo", R"({"Descricao":"D","NomeArquivoImagem":"i","CorPrimaria":16711680})");

    ok("configuracao", "Configuracao",
       R"({"CorSecundaria":"4b4bb3","EmpresaIdTavkinDelivery":401,"ModuloSenhaPainel":3,"TempoSenhaPainel":10,"CorPrimaria":"ffffff"})",
       R"({"ModuloSenhaPainel":3,"TempoSenhaPainel":10,"EmpresaIdTavkinDelivery":401,"CorPrimaria":"ffffff","CorSecundaria":"4b4bb3"})");
    // Every Configuracao member is optional: an empty object writes all five as null.
    ok("configuracao empty", "Configuracao", "{}",
       R"({"ModuloSenhaPainel":null,"TempoSenhaPainel":null,"EmpresaIdTavkinDelivery":null,"CorPrimaria":null,"CorSecundaria":null})");
    bad("configuracao modulo \"3\"", "Configuracao", R"({"ModuloSenhaPainel":"3"})");
    bad("configuracao modulo 3.0", "Configuracao", R"({"ModuloSenhaPainel":3.0})");
    bad("configuracao empresa true", "Configuracao", R"({"EmpresaIdTavkinDelivery":true})");

    ok("response config", "ResponseConfig",
       R"({"Configuracao":{"ModuloSenhaPainel":1},"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"}})",
       R"({"Mensagem":{"CodigoRetorno":1,"Mensagem":"ok"},"Configuracao":{"ModuloSenhaPainel":1,"TempoSenhaPainel":null,)"
       R"("EmpresaIdTavkinDelivery":null,"CorPrimaria":null,"CorSecundaria":null}})");
    // Null nested records are left out on writing, unlike nullable scalars, which are written as
    // null.
    ok("response config nulls", "ResponseConfig", R"({"Mensagem":null,"Configuracao":null})", "{}");
    // Nested records keep their own rules, so a bad Mensagem refuses the whole response.
    bad("response config mensagem array", "ResponseConfig", R"({"Mensagem":[]})");
    bad("response config mensagem without text", "ResponseConfig", R"({"Mensagem":{"CodigoRetorno":1}})");

    // A ticket inside the list writes exactly as a bare Senha, so written is reused here.
    ok("painel", "ResponsePainel", "{\"Senhas\":[" + ticket() + "],\"Mensagem\":{\"CodigoRetorno\":1,\"Mensagem\":\"\"}}",
       "{\"Mensagem\":{\"CodigoRetorno\":1,\"Mensagem\":\"\"},\"Senhas\":[" + written + "]}");
    ok("painel empty list", "ResponsePainel", R"({"Senhas":[]})", R"({"Senhas":[]})");
    // A null list is dropped on writing, while an empty list is kept.
    ok("painel list null", "ResponsePainel", R"({"Senhas":null})", "{}");
    // One bad element refuses the whole list, not just that ticket.
    bad("painel one bad ticket", "ResponsePainel", "{\"Senhas\":[" + ticket() + "," + ticket(R"(,"DataAdicao":"x")") + "]}");
    bad("painel list object", "ResponsePainel", R"({"Senhas":{}})");
    bad("painel ticket not object", "ResponsePainel", R"({"Senhas":[1]})");
    ok("teclado", "ResponseTeclado", "{\"Senhas\":[" + ticket() + "]}", "{\"Senhas\":[" + written + "]}");
    bad("teclado one bad ticket", "ResponseTeclado", "{\"Senhas\":[" + ticket(R"(,"CatalogoId":"7")") + "]}");

    // Here CodigoRetorno and Mensagem sit flat on the response and are written even when absent,
    // as null; an absent catalogue list is left out.
    ok("catalogos", "ResponseCatalogos",
       R"({"Catalogos":[{"Descricao":"D","NomeArquivoImagem":"i"}],"Mensagem":"ok","CodigoRetorno":1})",
       R"({"CodigoRetorno":1,"Mensagem":"ok","Catalogos":[{"CatalogoId":null,"Descricao":"D","NomeArquivoImagem":"i",)"
       R"("CorPrimaria":null,"CorSecundaria":null}]})");
    ok("catalogos bare", "ResponseCatalogos", "{}", R"({"CodigoRetorno":null,"Mensagem":null})");
    bad("catalogos code \"1\"", "ResponseCatalogos", R"({"CodigoRetorno":"1"})");
    // Mensagem is a plain string in this response, so the nested object form used by the other
    // responses is refused.
    bad("catalogos mensagem object", "ResponseCatalogos", R"({"Mensagem":{"Mensagem":"x"}})");
    bad("catalogos bad catalog", "ResponseCatalogos", R"({"CodigoRetorno":1,"Catalogos":[{"Descricao":"D"}]})");
  }
  void readers() {
    QFETCH(QString, record);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, written);
    // An empty written column marks a refusal row; no accepted row expects empty output.
    if (written.isEmpty()) {
      QVERIFY_THROWS_EXCEPTION(JsonReadError, roundTrip(record, text));
      return;
    }
    const QByteArray out = roundTrip(record, text);
    QCOMPARE(out, written);
    // The writer is the reader's inverse: what it writes reads back the same.
    QCOMPARE(roundTrip(record, out), written);
  }

  void datesAreLocalTime() {
    const Senha s = Senha::fromJson(Json::parse(ticket()));
    // The date carries no zone or offset: it is local time, with its fields taken as written.
    QCOMPARE(s.dataAdicao.timeSpec(), Qt::LocalTime);
    QCOMPARE(s.dataAdicao.date(), QDate(2024, 3, 5));
    QCOMPARE(s.dataAdicao.time(), QTime(14, 7, 9));
    // With no DataRetirada in the text, the optional stays empty.
    QVERIFY(!s.dataRetirada);
  }

  void enumerationsByName() {
    QCOMPARE(tipoAppByName(QStringLiteral("painel")), TipoApp::painel);
    QCOMPARE(tipoAppByName(QStringLiteral("teclado")), TipoApp::teclado);
    QCOMPARE(tipoTecladoByName(QStringLiteral("numerico")), TipoTeclado::numerico);
    QCOMPARE(tipoTecladoByName(QStringLiteral("alfanumerico")), TipoTeclado::alfanumerico);
    QCOMPARE(tipoAppName(TipoApp::teclado), QStringLiteral("teclado"));
    QCOMPARE(tipoTecladoName(TipoTeclado::alfanumerico), QStringLiteral("alfanumerico"));
    // Names match exactly: case, trailing spaces and a keyboard type name all throw.
    for (const char* bad : {"", "Painel", "painel ", "numerico"})
      QVERIFY_THROWS_EXCEPTION(std::invalid_argument, tipoAppByName(QString::fromUtf8(bad)));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, tipoTecladoByName(QStringLiteral("teclado")));
  }
};

// No window is needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
