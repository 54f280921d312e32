#pragma once

#include "app/core/injector.h"

namespace velquor {

class PainelModule : public Module {
 public:
  QString name() const override { return QStringLiteral("PainelModule"); }
  std::vector<PageRoute> routes() const override {
    return {{QStringLiteral("/"), QStringLiteral("PlaceholderPage.qml")},
          {QStringLiteral("/zelvar/"), QStringLiteral("PlaceholderPage.qml")}};
  }
};

}  // namespace velquor
