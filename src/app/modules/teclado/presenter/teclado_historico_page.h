#pragma once

#include "app/modules/teclado/presenter/historico_model.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace velquor {

class CatalogoCubit;
class HomeBloc;
class TecladoBloc;

// The history screen: the recent tickets with their times; open ones are
// withdrawn by a swipe.
class TecladoHistoricoPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velquor::HistoricoModel* historico READ historico CONSTANT)

 public:
  static constexpr int kQuantidadeHistorico = 50;
  static constexpr int kIntervaloMs = 5000;

  explicit TecladoHistoricoPageState(QObject* parent = nullptr);
  ~TecladoHistoricoPageState() override;

  HistoricoModel* historico() { return &model_; }

  // Withdraws the ticket a row shows, named by its identifier rather than its
  // position, so a refresh that shifted the rows cannot change the target.
  Q_INVOKABLE void removerSenha(qint64 senhaPainelId);
  Q_INVOKABLE void voltar();

  QCoro::Task<void> carregarHistorico();

 private:
  std::shared_ptr<TecladoBloc> tecladoBloc_;
  std::shared_ptr<HomeBloc> homeBloc_;
  std::shared_ptr<CatalogoCubit> catalogoCubit_;
  HistoricoModel model_;
  QTimer timer_;
  bool closed_ = false;
};

}  // namespace velquor
