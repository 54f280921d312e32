#include "aguarda_senhas.h"

#include "app/core/http_client.h"
#include "app/core/logging.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>

namespace velquor {

namespace {

// {"Versao": M} with M a whole number, as text; nullopt for anything else.
std::optional<QByteArray> versaoDe(const HttpResponse& r) {
  if (r.status != 200) return std::nullopt;
  const QJsonObject o = QJsonDocument::fromJson(r.body).object();
  const QJsonValue v = o.value(QStringLiteral("Versao"));
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (d < 0 || d > 9007199254740991.0 || d != double(qint64(d))) return std::nullopt;
  return QByteArray::number(qint64(d));
}

bool versaoValida(const QByteArray& v) {
  return !v.isEmpty() && v.size() <= 16 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

AguardaSenhas::AguardaSenhas(std::shared_ptr<HttpClient> http, QObject* parent)
    : QObject(parent), http_(std::move(http)) {}

AguardaSenhas::~AguardaSenhas() = default;

void AguardaSenhas::registrar(const QUrl& lista, const HttpResponse& resposta) {
  if (resposta.status != 200) return;  // a failed poll says nothing either way
  const QByteArray versao = resposta.header("X-Velquor-Versao");
  if (resposta.header("X-Velquor-Aguardar") != "1" || !versaoValida(versao)) {
    if (oferta_) {
      qCInfo(lcPainel).noquote() << "Painel: o servidor deixou de avisar mudanças; só a consulta a cada 2 s";
      oferta_.reset();
    }
    return;
  }
  QUrl endereco = lista;
  const QString caminho = lista.path();
  endereco.setPath(caminho.left(caminho.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("AguardarSenhas"));
  endereco.setQuery(QString());
  const bool novo = !oferta_ || oferta_->endereco != endereco;
  if (novo) qCInfo(lcPainel).noquote() << "Painel: o servidor avisa mudanças na lista; aguardando-as";
  oferta_ = Oferta{endereco, versao};
  if (novo) talvezVigiar();
}

void AguardaSenhas::iniciar() {
  ++telas_;
  talvezVigiar();
}

void AguardaSenhas::parar() {
  // A screen that replaces another starts before the old one goes.
  if (telas_ > 0) --telas_;
  if (telas_ > 0) return;
  // A wait still open ends with its answer, which nobody reads.
  vigiando_ = false;
  ++geracao_;
}

void AguardaSenhas::talvezVigiar() {
  if (telas_ == 0 || !oferta_ || vigiando_) return;
  vigiando_ = true;
  vigiar(++geracao_);
}

QCoro::Task<void> AguardaSenhas::vigiar(int geracao) {
  QPointer<AguardaSenhas> self(this);
  int quedas = 0;
  const auto vivo = [&] { return self && geracao_ == geracao; };
  while (vivo() && oferta_) {
    const Oferta oferta = *oferta_;
    QUrl url = oferta.endereco;
    url.setQuery(QStringLiteral("versao=") + QString::fromLatin1(oferta.versao));
    QElapsedTimer aberta;
    aberta.start();
    const HttpResponse r = co_await http_->get(QNetworkRequest(url), kPrazoMs);
    if (!vivo()) co_return;
    if (const auto versao = versaoDe(r)) {
      quedas = 0;
      if (oferta_ && oferta_->endereco == oferta.endereco && *versao != oferta_->versao) {
        oferta_->versao = *versao;
        emit mudou();
      }
      continue;
    }
    if (aberta.elapsed() >= kEsperaLongaMs) quedas = 0;
    const int pausa = std::min(kRecuoMaximoMs, kRecuoMs << std::min(quedas, 5));
    // One line for a run of drops: a proxy that cuts every idle wait would
    // otherwise write one every few seconds all day.
    if (quedas++ == 0)
      qCInfo(lcPainel).noquote() << "Painel: espera por mudanças interrompida"
                                 << (r.status ? QStringLiteral("(HTTP %1)").arg(r.status) : QStringLiteral("(%1)").arg(r.errorText))
                                 << "- consulta a cada 2 s, nova espera em" << pausa / 1000 << "s";
    QTimer pausaTimer;
    pausaTimer.setSingleShot(true);
    pausaTimer.start(pausa);
    co_await pausaTimer;
  }
  // No offer any more: the next one starts a new loop.
  if (vivo()) vigiando_ = false;
}

}  // namespace velquor
