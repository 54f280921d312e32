/*
 * Registers the settings module: a singleton PodeSalvarCubit in the injector and the module's root
 * route "/", which shows ConfigPage.qml.
 */
#pragma once

#include "app/core/injector.h"
#include "app/modules/config/presenter/pode_salvar_cubit.h"

namespace velquor {

class ConfigModule : public Module {
 public:
  QString name() const override { return QStringLiteral("ConfigModule"); }
  void binds(Binder& binder) const override {
    binder.singleton<PodeSalvarCubit>([](Injector&) { return new PodeSalvarCubit; });
  }
  std::vector<PageRoute> routes() const override {
    return {{QStringLiteral("/"), QStringLiteral("ConfigPage.qml")}};
  }
};

}  // namespace velquor
