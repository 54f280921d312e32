#pragma once

#include "app/modules/painel/domain/repositories/painel_repository.h"
#include "buscar_senhas.h"

#include <memory>

namespace velquor {

class BuscarSenhasImpl : public BuscarSenhas {
  Q_OBJECT

 public:
  explicit BuscarSenhasImpl(std::shared_ptr<PainelRepository> repository, QObject* parent = nullptr)
      : BuscarSenhas(parent), repository_(std::move(repository)) {}

  // Success only for return code 1; a successful answer always carries a list.
  QCoro::Task<std::expected<ResponsePainel, Failure>> call() override;

 private:
  std::shared_ptr<PainelRepository> repository_;
};

}  // namespace velquor
