/*
 * The panel module's two routes: "/" opens PainelPage.qml and "/zelvar/" opens
 * PainelZelvarPage.qml.
 */
#pragma once

#include "app/core/injector.h"

namespace velquor {

class PainelModule : public Module {
 public:
  QString name() const override { return QStringLiteral("PainelModule"); }
  std::vector<PageRoute> routes() const override {
    return {{QStringLiteral("/"), QStringLiteral("PainelPage.qml")},
          {QStringLiteral("/zelvar/"), QStringLiteral("PainelZelvarPage.qml")}};
  }
};

}  // namespace velquor
