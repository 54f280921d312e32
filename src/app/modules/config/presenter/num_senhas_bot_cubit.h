#pragma once

#include "app/core/cubit.h"

namespace velquor {

// How many further tickets form the panel's lower line (may be 0).
class NumSenhasBotCubit : public Cubit<int> {
  Q_OBJECT

 public:
  explicit NumSenhasBotCubit(QObject* parent = nullptr) : Cubit<int>(5, parent) {}
};

}  // namespace velquor
