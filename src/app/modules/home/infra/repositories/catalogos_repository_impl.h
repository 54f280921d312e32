/*
 * Repository implementation that holds a share of an abstract home::Datasource and forwards each
 * catalog request to it. The concrete datasource it gets is chosen where it is constructed, as in
 * HomeModule.
 */
#pragma once

#include "app/modules/home/domain/repositories/catalogos_repository.h"
#include "app/modules/home/infra/datasource/datasource.h"

#include <memory>

namespace velquor {

class CatalogosRepositoryImpl : public CatalogosRepository {
  Q_OBJECT

 public:
  explicit CatalogosRepositoryImpl(std::shared_ptr<home::Datasource> datasource, QObject* parent = nullptr)
      : CatalogosRepository(parent), datasource_(std::move(datasource)) {}

  QCoro::Task<std::expected<ResponseCatalogos, Failure>> getCatalogos(qint64 empresaId) override;

 private:
  std::shared_ptr<home::Datasource> datasource_;
};

}  // namespace velquor
