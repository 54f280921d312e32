#pragma once

#include "app/core/http_response.h"

#include <QObject>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace velquor {

class HttpClient;

// A server that says so on its list answers ("X-Velquor-Aguardar: 1") lets a
// panel hold one request open until the list changes. The panel then polls at
// once instead of at its next tick. A server that never says so never gets the
// request; a dropped wait leaves the plain poll alone and is tried again later.
class AguardaSenhas : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPrazoMs = 35000;  // the server answers within 25 s
  static constexpr int kRecuoMs = 2000;   // first pause after a dropped wait
  static constexpr int kRecuoMaximoMs = 60000;
  // A wait open this long before it dropped was cut for being idle (a proxy),
  // not refused: the pause starts again from the first.
  static constexpr int kEsperaLongaMs = 5000;

  explicit AguardaSenhas(std::shared_ptr<HttpClient> http, QObject* parent = nullptr);
  ~AguardaSenhas() override;

  // Every list answer, from the list's address: an offer, or its withdrawal.
  void registrar(const QUrl& lista, const HttpResponse& resposta);
  // Each panel screen, when it opens and when it goes: waits run while one is open.
  void iniciar();
  void parar();

  bool oferecido() const { return oferta_.has_value(); }

 signals:
  // The list changed on the server: poll now.
  void mudou();

 private:
  struct Oferta {
    QUrl endereco;  // the waiting operation's address, without the version
    QByteArray versao;
  };
  void talvezVigiar();
  QCoro::Task<void> vigiar(int geracao);

  std::shared_ptr<HttpClient> http_;
  std::optional<Oferta> oferta_;
  int geracao_ = 0;
  int telas_ = 0;  // panel screens open
  bool vigiando_ = false;  // a loop of waits runs
};

}  // namespace velquor
