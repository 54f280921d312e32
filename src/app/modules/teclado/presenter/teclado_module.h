#pragma once

#include "app/core/injector.h"

namespace velquor {

class TecladoModule : public Module {
 public:
  QString name() const override { return QStringLiteral("TecladoModule"); }
  std::vector<PageRoute> routes() const override {
    return {{QStringLiteral("/"), QStringLiteral("PlaceholderPage.qml")},
          {QStringLiteral("/historico/"), QStringLiteral("PlaceholderPage.qml")}};
  }
};

}  // namespace velquor
