#pragma once

#include "app/modules/painel/presenter/painel_poll_state.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velquor {

class HomeBloc;
class NumSenhasBotCubit;
class NumSenhasTopCubit;
class OrientacaoSenhaCubit;
class PiscarSenhaCubit;

// The panel screen: one list of tickets, or one cell per catalog when the start
// screen found catalogs. The holders are read at every redraw, not observed.
class PainelPageState : public PainelPollState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool hasCatalogos READ hasCatalogos NOTIFY redrawn)
  Q_PROPERTY(int colunas READ colunas NOTIFY redrawn)
  Q_PROPERTY(QVariantList catalogos READ catalogos NOTIFY redrawn)
  Q_PROPERTY(int numSenhasTop READ numSenhasTop NOTIFY redrawn)
  Q_PROPERTY(int numSenhasBot READ numSenhasBot NOTIFY redrawn)
  Q_PROPERTY(bool piscar READ piscar NOTIFY redrawn)
  Q_PROPERTY(bool vertical READ vertical NOTIFY redrawn)

 public:
  explicit PainelPageState(QObject* parent = nullptr);
  ~PainelPageState() override;

  bool hasCatalogos() const { return !catalogos_.isEmpty(); }
  int colunas() const { return colunasPara(int(catalogos_.size())); }
  // {"catalogoId", "descricao", "corPrimaria", "corSecundaria"}; a colour is
  // "#RRGGBB" or empty for the theme's.
  QVariantList catalogos() const { return catalogos_; }
  int numSenhasTop() const { return numSenhasTop_; }
  int numSenhasBot() const { return numSenhasBot_; }
  bool piscar() const { return piscar_; }
  bool vertical() const { return vertical_; }

  // Half the catalogs, rounded up: at most two rows.
  static int colunasPara(int catalogos) { return (catalogos + 1) / 2; }
  // "#RRGGBB" for six hexadecimal digits; empty (the theme's colour) for
  // the empty text, null or anything else.
  static QString corCatalogo(const std::optional<QString>& rrggbb);

 protected:
  bool lerConfiguracoes() override;

 private:
  std::shared_ptr<HomeBloc> homeBloc_;
  std::shared_ptr<OrientacaoSenhaCubit> orientacaoSenhaCubit_;
  std::shared_ptr<PiscarSenhaCubit> piscarSenhaCubit_;
  std::shared_ptr<NumSenhasTopCubit> numSenhasTopCubit_;
  std::shared_ptr<NumSenhasBotCubit> numSenhasBotCubit_;

  QVariantList catalogos_;
  int numSenhasTop_ = 0;
  int numSenhasBot_ = 0;
  bool piscar_ = false;
  bool vertical_ = false;
};

}  // namespace velquor
