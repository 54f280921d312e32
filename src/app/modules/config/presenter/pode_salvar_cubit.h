#pragma once

#include "app/core/cubit.h"

namespace velquor {

// Whether the settings screen may save: both address and port filled.
class PodeSalvarCubit : public Cubit<bool> {
  Q_OBJECT

 public:
  explicit PodeSalvarCubit(QObject* parent = nullptr) : Cubit<bool>(false, parent) {}
};

}  // namespace velquor
