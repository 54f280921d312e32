#pragma once

#include "app/core/cubit.h"

namespace velquor {

// Number of the new-ticket sound, 1 to 4.
class SomCubit : public Cubit<int> {
  Q_OBJECT

 public:
  explicit SomCubit(QObject* parent = nullptr) : Cubit<int>(1, parent) {}
};

}  // namespace velquor
