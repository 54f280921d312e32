#pragma once

#include "app/core/cubit.h"
#include "app/shared/models/tipo_app.h"

namespace velquor {

// What the installation runs.
class TipoAppCubit : public Cubit<TipoApp> {
  Q_OBJECT

 public:
  explicit TipoAppCubit(QObject* parent = nullptr) : Cubit<TipoApp>(TipoApp::painel, parent) {}
};

}  // namespace velquor
