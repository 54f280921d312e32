#pragma once

#include "app/core/cubit.h"

namespace velquor {

// The catalog selected on the keypad (its CatalogoId).
class CatalogoCubit : public Cubit<qint64> {
  Q_OBJECT

 public:
  explicit CatalogoCubit(QObject* parent = nullptr) : Cubit<qint64>(0, parent) {}
};

}  // namespace velquor
