/*
 * Derives what the branded panel draws from the shared poll's ticket list. The constructor takes
 * the two setting cubits and then calls iniciar, whose redraws call lerConfiguracoes. That method
 * compares freshly built values with the stored ones so the base emits redrawn only on a real
 * change.
 */
#include "painel_zelvar_page.h"

#include "app/core/injector.h"
#include "app/modules/config/presenter/num_senhas_bot_cubit.h"
#include "app/modules/config/presenter/orientacao_senha_cubit.h"

#include <algorithm>

namespace velquor {

PainelZelvarPageState::PainelZelvarPageState(QObject* parent) : PainelPollState(parent) {
  Injector& i = Injector::current();
  numSenhasBotCubit_ = i.get<NumSenhasBotCubit>();
  orientacaoSenhaCubit_ = i.get<OrientacaoSenhaCubit>();
  // Last, because iniciar redraws at once and lerConfiguracoes needs both cubits already set.
  iniciar();
}

PainelZelvarPageState::~PainelZelvarPageState() = default;

int PainelZelvarPageState::sizeFlexPara(int tamanhoLista, int numSenhasBot) {
  // With five or more tickets the band is sized for M, even when fewer show.
  const int k = tamanhoLista >= 5 ? numSenhasBot : std::max(0, std::min(numSenhasBot, tamanhoLista - 1));
  switch (k) {
    case 1: return 3;
    case 2: return 6;
    case 3: return 8;
    case 4: return 10;
    default: return 12;
  }
}

bool PainelZelvarPageState::lerConfiguracoes() {
  const QList<Senha>& lista = listaSenhas();
  // A negative setting counts as zero, so no previous tickets show.
  const int bot = std::max(0, numSenhasBotCubit_->value());
  QString atual = lista.isEmpty() ? QString() : lista.first().senhaPainel.toUpper();
  QStringList anteriores;
  for (qsizetype at = 1; at < lista.size() && at <= bot; ++at) anteriores << lista.at(at).senhaPainel.toUpper();
  const bool vertical = orientacaoSenhaCubit_->value() == Qt::Vertical;
  const int tamanho = int(lista.size());
  // Size is compared as well, since sizeFlex depends on it even when the texts shown stay the
  // same.
  const bool changed = atual != atual_ || anteriores != anteriores_ || bot != numSenhasBot_ ||
                       vertical != vertical_ || tamanho != tamanhoLista_;
  atual_ = std::move(atual);
  anteriores_ = std::move(anteriores);
  numSenhasBot_ = bot;
  vertical_ = vertical;
  tamanhoLista_ = tamanho;
  return changed;
}

}  // namespace velquor
