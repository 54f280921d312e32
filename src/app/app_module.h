#pragma once

#include "app/core/injector.h"
#include "app/modules/config/presenter/config_module.h"
#include "app/modules/home/presenter/home_module.h"
#include "app/modules/painel/presenter/painel_module.h"
#include "app/modules/teclado/presenter/teclado_module.h"

namespace velquor {

// The root module: the application-wide services and the four feature modules.
class AppModule : public Module {
 public:
  // settingsFolder: where the settings file lives; empty for the documents folder.
  explicit AppModule(QString settingsFolder = {}) : settingsFolder_(std::move(settingsFolder)) {}

  QString name() const override { return QStringLiteral("AppModule"); }
  void binds(Binder& binder) const override;
  std::vector<Mount> mounts() const override;

 private:
  QString settingsFolder_;
  HomeModule home_;
  ConfigModule config_;
  TecladoModule teclado_;
  PainelModule painel_;
};

}  // namespace velquor
