/*
 * Runs the catalog request and reads the catalogs back from its replayed state.
 * listaCatalogosBuscar publishes LOADING before awaiting, then SUCCESS or ERROR. listaCatalogos
 * yields an empty list when there is no state, when the state is not SUCCESS, when the payload has
 * another type or when the list is unset.
 */
#include "home_bloc.h"

namespace velquor {

QCoro::Task<void> HomeBloc::listaCatalogosBuscar(qint64 empresaId) {
  changeListaCatalogos(ResponseState::loading());
  auto result = co_await buscarCatalogos_->call(empresaId);
  changeListaCatalogos(result ? ResponseState::success(std::move(*result)) : ResponseState::error(result.error()));
}

bool HomeBloc::hasCatalogos() const { return !listaCatalogos().isEmpty(); }

QList<Catalogo> HomeBloc::listaCatalogos() const {
  if (!listaCatalogosStream_.hasValue()) return {};
  const ResponseState& state = listaCatalogosStream_.value();
  if (state.status != Status::SUCCESS) return {};
  const auto* answer = state.dataAs<ResponseCatalogos>();
  if (!answer || !answer->catalogos) return {};
  return *answer->catalogos;
}

}  // namespace velquor
