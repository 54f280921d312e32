#pragma once

#include "app/core/injector.h"

namespace velquor {

class HomeModule : public Module {
 public:
  QString name() const override { return QStringLiteral("HomeModule"); }
  std::vector<PageRoute> routes() const override {
    return {{QStringLiteral("/"), QStringLiteral("HomePage.qml")}};
  }
};

}  // namespace velquor
