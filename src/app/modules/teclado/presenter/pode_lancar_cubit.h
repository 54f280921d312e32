#pragma once

#include "app/core/cubit.h"

namespace velquor {

// Whether the keypad's Adicionar and Remover are enabled.
class PodeLancarCubit : public Cubit<bool> {
  Q_OBJECT

 public:
  explicit PodeLancarCubit(QObject* parent = nullptr) : Cubit<bool>(false, parent) {}
};

}  // namespace velquor
