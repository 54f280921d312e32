#pragma once

#include "app/modules/painel/presenter/painel_poll_state.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace velquor {

class NumSenhasBotCubit;
class OrientacaoSenhaCubit;

// The branded panel: the current ticket alone on the name plate and the
// previous ones below it. No catalogs, no blinking, no main-line count.
class PainelZelvarPageState : public PainelPollState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString atual READ atual NOTIFY redrawn)
  Q_PROPERTY(QStringList anteriores READ anteriores NOTIFY redrawn)
  Q_PROPERTY(int margemDireita READ margemDireita NOTIFY redrawn)
  Q_PROPERTY(int sizeFlex READ sizeFlex NOTIFY redrawn)
  Q_PROPERTY(bool vertical READ vertical NOTIFY redrawn)

 public:
  explicit PainelZelvarPageState(QObject* parent = nullptr);
  ~PainelZelvarPageState() override;

  // The current ticket in upper case; empty while there is none.
  QString atual() const { return atual_; }
  // Tickets 2 to M+1, in upper case.
  QStringList anteriores() const { return anteriores_; }
  // Right margin of the name plate's text: wider for long tickets.
  int margemDireita() const { return margemDireitaPara(atual_); }
  // Weight of the band of previous tickets.
  int sizeFlex() const { return sizeFlexPara(tamanhoLista_, numSenhasBot_); }
  bool vertical() const { return vertical_; }

  static int sizeFlexPara(int tamanhoLista, int numSenhasBot);
  static int margemDireitaPara(const QString& texto) { return texto.size() <= 7 ? 20 : 35; }

 protected:
  bool lerConfiguracoes() override;

 private:
  std::shared_ptr<NumSenhasBotCubit> numSenhasBotCubit_;
  std::shared_ptr<OrientacaoSenhaCubit> orientacaoSenhaCubit_;

  QString atual_;
  QStringList anteriores_;
  int tamanhoLista_ = 0;
  int numSenhasBot_ = 0;
  bool vertical_ = false;
};

}  // namespace velquor
