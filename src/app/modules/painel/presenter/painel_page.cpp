/*
 * Builds the panel screen's state. The constructor takes the holders from the current injector,
 * then calls iniciar. lerConfiguracoes copies the catalogs, ticket counts, blinking and
 * orientation into fields, and it tells whether any of them differs from the previous copy.
 */
#include "painel_page.h"

#include "app/core/injector.h"
#include "app/modules/config/presenter/num_senhas_bot_cubit.h"
#include "app/modules/config/presenter/num_senhas_top_cubit.h"
#include "app/modules/config/presenter/orientacao_senha_cubit.h"
#include "app/modules/config/presenter/piscar_senha_cubit.h"
#include "app/modules/home/presenter/home_bloc.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace velquor {

PainelPageState::PainelPageState(QObject* parent) : PainelPollState(parent) {
  Injector& i = Injector::current();
  homeBloc_ = i.get<HomeBloc>();
  orientacaoSenhaCubit_ = i.get<OrientacaoSenhaCubit>();
  piscarSenhaCubit_ = i.get<PiscarSenhaCubit>();
  numSenhasTopCubit_ = i.get<NumSenhasTopCubit>();
  numSenhasBotCubit_ = i.get<NumSenhasBotCubit>();
  // iniciar comes last, so whatever it starts finds every holder already set.
  iniciar();
}

PainelPageState::~PainelPageState() = default;

QString PainelPageState::corCatalogo(const std::optional<QString>& rrggbb) {
  // The regex is built once. Example: "1a2B3c" gives "#1A2B3C"; "#1a2B3c" or five digits gives
  // empty.
  static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
  if (!rrggbb || !hex.match(*rrggbb).hasMatch()) return {};
  return QLatin1Char('#') + rrggbb->toUpper();
}

bool PainelPageState::lerConfiguracoes() {
  QVariantList catalogos;
  // Without catalogs the list stays empty, so hasCatalogos() is false and colunas() is 0.
  if (homeBloc_->hasCatalogos()) {
    for (const Catalogo& c : homeBloc_->listaCatalogos()) {
      catalogos.append(QVariantMap{
          // A catalog without an id has no tickets of its own.
          {QStringLiteral("catalogoId"), c.catalogoId ? QVariant(*c.catalogoId) : QVariant()},
          {QStringLiteral("descricao"), c.descricao},
          {QStringLiteral("corPrimaria"), corCatalogo(c.corPrimaria)},
          {QStringLiteral("corSecundaria"), corCatalogo(c.corSecundaria)},
      });
    }
  }
  const int top = numSenhasTopCubit_->value();
  const int bot = numSenhasBotCubit_->value();
  const bool piscar = piscarSenhaCubit_->value();
  const bool vertical = orientacaoSenhaCubit_->value() == Qt::Vertical;
  // Lists are compared item by item, so the same catalogs in a new order count as a change.
  const bool changed = catalogos != catalogos_ || top != numSenhasTop_ || bot != numSenhasBot_ ||
                       piscar != piscar_ || vertical != vertical_;
  catalogos_ = std::move(catalogos);
  numSenhasTop_ = top;
  numSenhasBot_ = bot;
  piscar_ = piscar;
  vertical_ = vertical;
  return changed;
}

}  // namespace velquor
