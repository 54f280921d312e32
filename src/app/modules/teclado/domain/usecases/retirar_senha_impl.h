/*
 * Implements RetirarSenha by delegating to a TecladoRepository held by shared pointer. The pointer
 * is dereferenced at every call without a check, so it must not be null.
 */
#pragma once

#include "app/modules/teclado/domain/repositories/teclado_repository.h"
#include "retirar_senha.h"

#include <memory>

namespace velquor {

class RetirarSenhaImpl : public RetirarSenha {
  Q_OBJECT

 public:
  explicit RetirarSenhaImpl(std::shared_ptr<TecladoRepository> repository, QObject* parent = nullptr)
      : RetirarSenha(parent), repository_(std::move(repository)) {}

  // Success only for return code 1.
  QCoro::Task<std::expected<Mensagem, Failure>> call(qint64 senhaPainelId) override;

 private:
  std::shared_ptr<TecladoRepository> repository_;
};

}  // namespace velquor
