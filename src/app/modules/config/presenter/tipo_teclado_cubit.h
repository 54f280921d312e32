#pragma once

#include "app/core/cubit.h"
#include "app/shared/models/tipo_teclado.h"

namespace velquor {

// How the keypad takes tickets.
class TipoTecladoCubit : public Cubit<TipoTeclado> {
  Q_OBJECT

 public:
  explicit TipoTecladoCubit(QObject* parent = nullptr) : Cubit<TipoTeclado>(TipoTeclado::numerico, parent) {}
};

}  // namespace velquor
