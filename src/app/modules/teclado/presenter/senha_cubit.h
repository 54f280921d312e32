#pragma once

#include "app/core/cubit.h"

namespace velquor {

// The ticket being typed on the keypad.
class SenhaCubit : public Cubit<QString> {
  Q_OBJECT

 public:
  explicit SenhaCubit(QObject* parent = nullptr) : Cubit<QString>(QString(), parent) {}
};

}  // namespace velquor
