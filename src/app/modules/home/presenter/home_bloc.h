#pragma once

#include "app/core/replay_stream.h"
#include "app/modules/home/domain/usecases/buscar_catalogos.h"
#include "app/shared/response_state.h"

#include <QList>
#include <QObject>

#include <memory>

namespace velquor {

// The start screen's state: the company identifier (0: not configured) and the
// state of the catalog request, both kept for the whole run.
class HomeBloc : public QObject {
  Q_OBJECT

 public:
  explicit HomeBloc(std::shared_ptr<BuscarCatalogos> buscarCatalogos, QObject* parent = nullptr)
      : QObject(parent), buscarCatalogos_(std::move(buscarCatalogos)) {}

  ReplayStream<qint64>& empresaIdStream() { return empresaIdStream_; }
  // Valid once an identifier has been published.
  qint64 empresaId() const { return empresaIdStream_.value(); }
  void changeEmpresaId(qint64 id) { empresaIdStream_.add(id); }

  ReplayStream<ResponseState>& listaCatalogosStream() { return listaCatalogosStream_; }
  // LOADING, then SUCCESS with the ResponseCatalogos or ERROR with the Failure.
  QCoro::Task<void> listaCatalogosBuscar(qint64 empresaId);
  void changeListaCatalogos(ResponseState state) { listaCatalogosStream_.add(std::move(state)); }

  // True when the latest catalog state is a SUCCESS with at least one catalog.
  bool hasCatalogos() const;
  // The catalogs of the latest state; empty unless hasCatalogos().
  QList<Catalogo> listaCatalogos() const;

 private:
  std::shared_ptr<BuscarCatalogos> buscarCatalogos_;
  ReplayStream<qint64> empresaIdStream_;
  ReplayStream<ResponseState> listaCatalogosStream_;
};

}  // namespace velquor
