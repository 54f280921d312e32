#pragma once

#include "app/modules/teclado/domain/repositories/teclado_repository.h"
#include "buscar_historico.h"

#include <memory>

namespace velquor {

class BuscarHistoricoImpl : public BuscarHistorico {
  Q_OBJECT

 public:
  explicit BuscarHistoricoImpl(std::shared_ptr<TecladoRepository> repository, QObject* parent = nullptr)
      : BuscarHistorico(parent), repository_(std::move(repository)) {}

  // Success only for return code 1; a successful answer always carries a list.
  QCoro::Task<std::expected<ResponseTeclado, Failure>> call(int quantidade) override;

 private:
  std::shared_ptr<TecladoRepository> repository_;
};

}  // namespace velquor
