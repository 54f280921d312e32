#pragma once

#include "app/core/injector.h"

namespace velquor {

class ConfigModule : public Module {
 public:
  QString name() const override { return QStringLiteral("ConfigModule"); }
  std::vector<PageRoute> routes() const override {
    return {{QStringLiteral("/"), QStringLiteral("PlaceholderPage.qml")}};
  }
};

}  // namespace velquor
