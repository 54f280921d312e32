#pragma once

#include "app/core/cubit.h"

namespace velquor {

// Whether the window runs in full screen (the stored default is "true").
class FullscreenCubit : public Cubit<bool> {
  Q_OBJECT

 public:
  explicit FullscreenCubit(QObject* parent = nullptr) : Cubit<bool>(false, parent) {}
};

}  // namespace velquor
