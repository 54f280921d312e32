/*
 * Registers as singletons the app's state objects, the setting holders and its server-exchange
 * chains: catalogs for the start screen, then panel, keypad and configuration. Each chain runs
 * from bloc to use case to repository to datasource to HTTP client. A factory takes the Injector
 * and calls get only when it runs, so a binding may name a type registered further down, as
 * HomeBloc does with BuscarCatalogosImpl.
 */
#include "home_module.h"

#include "app/core/http_client.h"
#include "app/modules/config/domain/usecases/buscar_configuracao_impl.h"
#include "app/modules/config/external/config_datasource.h"
#include "app/modules/config/infra/repositories/config_repository_impl.h"
#include "app/modules/config/presenter/config_bloc.h"
#include "app/modules/config/presenter/fullscreen_cubit.h"
#include "app/modules/config/presenter/num_senhas_bot_cubit.h"
#include "app/modules/config/presenter/num_senhas_top_cubit.h"
#include "app/modules/config/presenter/orientacao_senha_cubit.h"
#include "app/modules/config/presenter/piscar_senha_cubit.h"
#include "app/modules/config/presenter/som_cubit.h"
#include "app/modules/config/presenter/tipo_app_cubit.h"
#include "app/modules/config/presenter/tipo_teclado_cubit.h"
#include "app/modules/config/presenter/voz_cubit.h"
#include "app/modules/home/domain/usecases/buscar_catalogos_impl.h"
#include "app/modules/home/external/catalogo_datasource.h"
#include "app/modules/home/infra/repositories/catalogos_repository_impl.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/modules/painel/domain/usecases/buscar_senhas_impl.h"
#include "app/modules/painel/external/aguarda_senhas.h"
#include "app/modules/painel/external/painel_datasource.h"
#include "app/modules/painel/infra/repositories/painel_repository_impl.h"
#include "app/modules/painel/presenter/painel_bloc.h"
#include "app/modules/teclado/domain/usecases/buscar_historico_impl.h"
#include "app/modules/teclado/domain/usecases/lancar_senha_impl.h"
#include "app/modules/teclado/domain/usecases/retirar_senha_impl.h"
#include "app/modules/teclado/external/teclado_datasource.h"
#include "app/modules/teclado/infra/repositories/teclado_repository_impl.h"
#include "app/modules/teclado/presenter/teclado_bloc.h"
#include "app/shared/localstorage/local_storage_hive.h"

namespace velquor {

void HomeModule::binds(Binder& b) const {
  // HomeBloc receives the concrete BuscarCatalogosImpl, while the use case and the repository ask
  // for their dependencies by abstract type (CatalogosRepository, home::Datasource) and are
  // registered here by concrete type.
  b.singleton<HomeBloc>([](Injector& i) { return new HomeBloc(i.get<BuscarCatalogosImpl>()); });
  b.singleton<BuscarCatalogosImpl>(
      [](Injector& i) { return new BuscarCatalogosImpl(i.get<CatalogosRepository>()); });
  b.singleton<CatalogosRepositoryImpl>(
      [](Injector& i) { return new CatalogosRepositoryImpl(i.get<home::Datasource>()); });
  // CatalogoDatasource keeps its default CatalogoService, so the build settings, or the
  // VELQUOR_CATALOG_URL and VELQUOR_CATALOG_CA_FILE environment variables, decide the address and
  // the extra authority.
  b.singleton<CatalogoDatasource>([](Injector& i) { return new CatalogoDatasource(i.get<HttpClient>()); });

  // The setting holders outlive every screen.
  b.singleton<TipoAppCubit>([](Injector&) { return new TipoAppCubit; });
  b.singleton<TipoTecladoCubit>([](Injector&) { return new TipoTecladoCubit; });
  b.singleton<FullscreenCubit>([](Injector&) { return new FullscreenCubit; });
  b.singleton<OrientacaoSenhaCubit>([](Injector&) { return new OrientacaoSenhaCubit; });
  b.singleton<PiscarSenhaCubit>([](Injector&) { return new PiscarSenhaCubit; });
  b.singleton<NumSenhasTopCubit>([](Injector&) { return new NumSenhasTopCubit; });
  b.singleton<SomCubit>([](Injector&) { return new SomCubit; });
  b.singleton<VozCubit>([](Injector&) { return new VozCubit; });
  // The order of the holder bindings does not matter, since none of their factories takes a
  // dependency.
  b.singleton<NumSenhasBotCubit>([](Injector&) { return new NumSenhasBotCubit; });

  // Panel chain. Its datasource combines the HTTP client, the local settings store and the
  // AguardaSenhas helper, which is itself a singleton built on the HTTP client.
  b.singleton<PainelBloc>([](Injector& i) { return new PainelBloc(i.get<BuscarSenhasImpl>()); });
  b.singleton<PainelRepositoryImpl>(
      [](Injector& i) { return new PainelRepositoryImpl(i.get<painel::Datasource>()); });
  b.singleton<PainelDatasource>([](Injector& i) {
    return new PainelDatasource(i.get<HttpClient>(), i.get<LocalStorageHive>(), i.get<AguardaSenhas>());
  });
  b.singleton<AguardaSenhas>([](Injector& i) { return new AguardaSenhas(i.get<HttpClient>()); });
  b.singleton<BuscarSenhasImpl>([](Injector& i) { return new BuscarSenhasImpl(i.get<PainelRepository>()); });

  // The keypad bloc takes three use cases, and all three are built on the same TecladoRepository.
  b.singleton<TecladoBloc>([](Injector& i) {
    return new TecladoBloc(i.get<LancarSenhaImpl>(), i.get<RetirarSenhaImpl>(), i.get<BuscarHistoricoImpl>());
  });
  b.singleton<TecladoRepositoryImpl>(
      [](Injector& i) { return new TecladoRepositoryImpl(i.get<teclado::Datasource>()); });
  // Like the panel datasource, the keypad datasource receives the local settings store as well as
  // the HTTP client.
  b.singleton<TecladoDatasource>(
      [](Injector& i) { return new TecladoDatasource(i.get<HttpClient>(), i.get<LocalStorageHive>()); });
  b.singleton<BuscarHistoricoImpl>(
      [](Injector& i) { return new BuscarHistoricoImpl(i.get<TecladoRepository>()); });
  b.singleton<LancarSenhaImpl>([](Injector& i) { return new LancarSenhaImpl(i.get<TecladoRepository>()); });
  b.singleton<RetirarSenhaImpl>([](Injector& i) { return new RetirarSenhaImpl(i.get<TecladoRepository>()); });

  // Configuration chain. HomePageState::carregarConfiguracoes uses it through ConfigBloc to fetch
  // the server's configuration before any mode screen opens.
  b.singleton<ConfigBloc>([](Injector& i) { return new ConfigBloc(i.get<BuscarConfiguracaoImpl>()); });
  b.singleton<ConfiguracaoRepositoryImpl>(
      [](Injector& i) { return new ConfiguracaoRepositoryImpl(i.get<config::Datasource>()); });
  b.singleton<ConfigDatasource>([](Injector& i) { return new ConfigDatasource(i.get<HttpClient>()); });
  b.singleton<BuscarConfiguracaoImpl>(
      [](Injector& i) { return new BuscarConfiguracaoImpl(i.get<ConfiguracaoRepository>()); });
}

}  // namespace velquor
