#pragma once

#include "app/shared/colors_utils.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velquor {

// The colour helpers, for the screens.
class Cores : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QColor darken(const QColor& color, double amount = 0.1) const { return velquor::darken(color, amount); }
};

}  // namespace velquor
