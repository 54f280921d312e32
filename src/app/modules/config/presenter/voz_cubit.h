#pragma once

#include "app/core/cubit.h"

namespace velquor {

// Whether the panel speaks the new ticket after its chime.
class VozCubit : public Cubit<bool> {
  Q_OBJECT

 public:
  explicit VozCubit(QObject* parent = nullptr) : Cubit<bool>(false, parent) {}
};

}  // namespace velquor
