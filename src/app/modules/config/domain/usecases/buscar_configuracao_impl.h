/*
 * Binds the configuration use case to a shared repository held for the object's life. Every call
 * goes through the repository first, and only afterwards is the answer's return code checked.
 */
#pragma once

#include "app/modules/config/domain/repositories/config_repository.h"
#include "buscar_configuracao.h"

#include <memory>

namespace velquor {

class BuscarConfiguracaoImpl : public BuscarConfiguracoes {
  Q_OBJECT

 public:
  explicit BuscarConfiguracaoImpl(std::shared_ptr<ConfiguracaoRepository> repository, QObject* parent = nullptr)
      : BuscarConfiguracoes(parent), repository_(std::move(repository)) {}

  // Success only when the answer's "Mensagem" says return code 1.
  QCoro::Task<std::expected<ResponseConfig, Failure>> call(QString ip, QString porta) override;

 private:
  std::shared_ptr<ConfiguracaoRepository> repository_;
};

}  // namespace velquor
