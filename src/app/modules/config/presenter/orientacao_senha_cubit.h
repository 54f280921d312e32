#pragma once

#include "app/core/cubit.h"

namespace velquor {

// Direction of the previous tickets on the panels.
class OrientacaoSenhaCubit : public Cubit<Qt::Orientation> {
  Q_OBJECT

 public:
  explicit OrientacaoSenhaCubit(QObject* parent = nullptr) : Cubit<Qt::Orientation>(Qt::Horizontal, parent) {}
};

}  // namespace velquor
