/*
 * Implements TecladoRepository over a teclado::Datasource, bridging the throwing datasource to the
 * Failure-returning interface. It holds the datasource by shared pointer and keeps no other state.
 */
#pragma once

#include "app/modules/teclado/domain/repositories/teclado_repository.h"
#include "app/modules/teclado/infra/datasource/datasource.h"

#include <memory>

namespace velquor {

class TecladoRepositoryImpl : public TecladoRepository {
  Q_OBJECT

 public:
  explicit TecladoRepositoryImpl(std::shared_ptr<teclado::Datasource> datasource, QObject* parent = nullptr)
      : TecladoRepository(parent), datasource_(std::move(datasource)) {}

  QCoro::Task<std::expected<Mensagem, Failure>> addSenha(QString senha, qint64 catalogoId) override;
  QCoro::Task<std::expected<Mensagem, Failure>> removeSenha(qint64 senhaPainelId) override;
  QCoro::Task<std::expected<ResponseTeclado, Failure>> buscarHistorico(int quantidade) override;

 private:
  std::shared_ptr<teclado::Datasource> datasource_;
};

}  // namespace velquor
