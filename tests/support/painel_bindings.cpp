/*
 * Registers, for a panel test, the singletons a panel screen resolves. These are the PainelBloc
 * chain down to a PainelDatasource that uses the test storage's store and the shared
 * AguardaSenhas, plus a HomeBloc and the configuration cubits, built with no arguments.
 * textosDoPainel reduces a panel state to the texts of its tickets.
 */
#include "support/painel_bindings.h"

#include "app/core/http_client.h"
#include "app/modules/config/presenter/num_senhas_bot_cubit.h"
#include "app/modules/config/presenter/num_senhas_top_cubit.h"
#include "app/modules/config/presenter/orientacao_senha_cubit.h"
#include "app/modules/config/presenter/piscar_senha_cubit.h"
#include "app/modules/config/presenter/som_cubit.h"
#include "app/modules/config/presenter/voz_cubit.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/modules/painel/domain/usecases/buscar_senhas_impl.h"
#include "app/modules/painel/external/aguarda_senhas.h"
#include "app/modules/painel/external/painel_datasource.h"
#include "app/modules/painel/infra/repositories/painel_repository_impl.h"
#include "app/modules/painel/presenter/painel_bloc.h"
#include "app/modules/painel/presenter/painel_poll_state.h"

using namespace velquor;

void PainelTestModule::binds(Binder& b) const {
  // The store is fetched once here and captured by the PainelBloc factory, which uses it whenever
  // the injector first builds that bloc.
  auto store = storage_->store();
  b.singleton<AguardaSenhas>([](Injector&) { return new AguardaSenhas(std::make_shared<HttpClient>()); });
  b.singleton<PainelBloc>([store](Injector& i) {
    // The datasource gets an HttpClient of its own, while AguardaSenhas comes from the injector
    // and so is the singleton bound above.
    return new PainelBloc(std::make_shared<BuscarSenhasImpl>(std::make_shared<PainelRepositoryImpl>(
        std::make_shared<PainelDatasource>(std::make_shared<HttpClient>(), store, i.get<AguardaSenhas>()))));
  });
  b.singleton<HomeBloc>([](Injector&) { return new HomeBloc(nullptr); });
  b.singleton<OrientacaoSenhaCubit>([](Injector&) { return new OrientacaoSenhaCubit; });
  b.singleton<PiscarSenhaCubit>([](Injector&) { return new PiscarSenhaCubit; });
  b.singleton<NumSenhasTopCubit>([](Injector&) { return new NumSenhasTopCubit; });
  b.singleton<NumSenhasBotCubit>([](Injector&) { return new NumSenhasBotCubit; });
  b.singleton<SomCubit>([](Injector&) { return new SomCubit; });
  b.singleton<VozCubit>([](Injector&) { return new VozCubit; });
}

QStringList textosDoPainel(const PainelPollState& state) {
  QStringList out;
  // One entry per Senha, in listaSenhas order, taken from senhaPainel; an empty list gives an
  // empty result.
  for (const Senha& s : state.listaSenhas()) out << s.senhaPainel;
  return out;
}
