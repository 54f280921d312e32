/*
 * Implements LancarSenha by delegating to a TecladoRepository held by shared pointer and given at
 * construction. It keeps no other state, and the pointer is dereferenced unchecked, so it must not
 * be null.
 */
#pragma once

#include "app/modules/teclado/domain/repositories/teclado_repository.h"
#include "lancar_senha.h"

#include <memory>

namespace velquor {

class LancarSenhaImpl : public LancarSenha {
  Q_OBJECT

 public:
  explicit LancarSenhaImpl(std::shared_ptr<TecladoRepository> repository, QObject* parent = nullptr)
      : LancarSenha(parent), repository_(std::move(repository)) {}

  // Success only for return code 1.
  QCoro::Task<std::expected<Mensagem, Failure>> call(QString senha, qint64 catalogoId) override;

 private:
  std::shared_ptr<TecladoRepository> repository_;
};

}  // namespace velquor
