#pragma once

#include "app/core/cubit.h"

namespace velquor {

// The catalog selected on the keypad (its CatalogoId).
class CatalogoCubit : public Cubit<int> {
  Q_OBJECT

 public:
  explicit CatalogoCubit(QObject* parent = nullptr) : Cubit<int>(0, parent) {}
};

}  // namespace velquor
