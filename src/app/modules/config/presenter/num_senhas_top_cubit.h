#pragma once

#include "app/core/cubit.h"

namespace velquor {

// How many tickets form the panel's main line.
class NumSenhasTopCubit : public Cubit<int> {
  Q_OBJECT

 public:
  explicit NumSenhasTopCubit(QObject* parent = nullptr) : Cubit<int>(3, parent) {}
};

}  // namespace velquor
