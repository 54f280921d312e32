#pragma once

#include "app/core/cubit.h"

namespace velquor {

// Whether the newest ticket blinks.
class PiscarSenhaCubit : public Cubit<bool> {
  Q_OBJECT

 public:
  explicit PiscarSenhaCubit(QObject* parent = nullptr) : Cubit<bool>(true, parent) {}
};

}  // namespace velquor
