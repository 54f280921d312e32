/*
 * Binds the keypad's enable flag, typed ticket and catalog cubits as singletons. Maps the root
 * route to the keypad page and "/historico/" to the history page.
 */
#pragma once

#include "app/core/injector.h"
#include "app/modules/teclado/presenter/catalogo_cubit.h"
#include "app/modules/teclado/presenter/pode_lancar_cubit.h"
#include "app/modules/teclado/presenter/senha_cubit.h"

namespace velquor {

class TecladoModule : public Module {
 public:
  QString name() const override { return QStringLiteral("TecladoModule"); }
  void binds(Binder& binder) const override {
    binder.singleton<PodeLancarCubit>([](Injector&) { return new PodeLancarCubit; });
    binder.singleton<SenhaCubit>([](Injector&) { return new SenhaCubit; });
    binder.singleton<CatalogoCubit>([](Injector&) { return new CatalogoCubit; });
  }
  // The keypad page pushes the history route as the relative "historico/".
  std::vector<PageRoute> routes() const override {
    return {{QStringLiteral("/"), QStringLiteral("TecladoPage.qml")},
          {QStringLiteral("/historico/"), QStringLiteral("TecladoHistoricoPage.qml")}};
  }
};

}  // namespace velquor
