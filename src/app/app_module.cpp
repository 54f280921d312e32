/*
 * Declares the application-wide singletons and mounts the four feature modules under their path
 * prefixes; the injector builds each service from these factories the first time it is requested.
 */
#include "app_module.h"

#include "app/app_bloc.h"
#include "app/core/http_client.h"
#include "app/shared/localstorage/local_storage_hive.h"

namespace velquor {

void AppModule::binds(Binder& binder) const {
  // The folder is captured by value, so the factory stays valid after binds returns.
  binder.singleton<LocalStorageHive>([folder = settingsFolder_](Injector&) { return new LocalStorageHive(folder); });
  binder.singleton<AppBloc>([](Injector&) { return new AppBloc; });
  binder.singleton<HttpClient>([](Injector&) { return new HttpClient(HttpClient::kDefaultConnectTimeoutMs); });
}

std::vector<Module::Mount> AppModule::mounts() const {
  return {{QStringLiteral("/"), &home_},
          {QStringLiteral("/config/"), &config_},
          {QStringLiteral("/teclado/"), &teclado_},
          {QStringLiteral("/painel/"), &painel_}};
}

}  // namespace velquor
