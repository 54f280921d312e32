#pragma once

#include "app/modules/home/domain/repositories/catalogos_repository.h"
#include "buscar_catalogos.h"

#include <memory>

namespace velquor {

class BuscarCatalogosImpl : public BuscarCatalogos {
  Q_OBJECT

 public:
  explicit BuscarCatalogosImpl(std::shared_ptr<CatalogosRepository> repository, QObject* parent = nullptr)
      : BuscarCatalogos(parent), repository_(std::move(repository)) {}

  // Success only for return code 1; a successful answer always carries a list.
  QCoro::Task<std::expected<ResponseCatalogos, Failure>> call(qint64 empresaId) override;

 private:
  std::shared_ptr<CatalogosRepository> repository_;
};

}  // namespace velquor
