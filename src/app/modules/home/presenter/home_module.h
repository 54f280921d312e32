#pragma once

#include "app/core/injector.h"

namespace velquor {

// The start screen's module. Its page is never popped, so its bindings (the
// state objects and every station of the server exchanges) live for the run.
class HomeModule : public Module {
 public:
  QString name() const override { return QStringLiteral("HomeModule"); }
  void binds(Binder& binder) const override;
  std::vector<PageRoute> routes() const override {
    return {{QStringLiteral("/"), QStringLiteral("HomePage.qml")}};
  }
};

}  // namespace velquor
