#pragma once

#include "app/shared/models/catalogo.h"
#include "app/shared/models/senha.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace velquor {

class CatalogoCubit;
class HomeBloc;
class PodeLancarCubit;
class SenhaCubit;
class TecladoBloc;
class TipoTecladoCubit;
struct ResponseState;

// The attendant's screen: the ticket being entered, the catalog, the last
// tickets of the history, and the call and withdrawal of a ticket.
class TecladoPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool numerico READ numerico NOTIFY modoChanged)
  Q_PROPERTY(QString senha READ senha NOTIFY senhaChanged)
  Q_PROPERTY(bool podeLancar READ podeLancar NOTIFY podeLancarChanged)
  Q_PROPERTY(bool hasCatalogos READ hasCatalogos CONSTANT)
  Q_PROPERTY(QVariantList catalogos READ catalogos CONSTANT)
  Q_PROPERTY(qint64 catalogoId READ catalogoId NOTIFY catalogoIdChanged)
  Q_PROPERTY(QVariantList recentes READ recentes NOTIFY recentesChanged)
  Q_PROPERTY(Exibicao exibicao READ exibicao NOTIFY exibicaoChanged)

 public:
  // What the numeric keypad band shows for the latest call or withdrawal.
  enum class Exibicao { Teclado, Carregando, Desabilitado };
  Q_ENUM(Exibicao)

  static constexpr int kQuantidadeHistorico = 20;
  static constexpr int kMaxRecentes = 5;
  static constexpr int kIntervaloMs = 5000;

  explicit TecladoPageState(QObject* parent = nullptr);
  ~TecladoPageState() override;

  bool numerico() const;
  QString senha() const;
  bool podeLancar() const;
  bool hasCatalogos() const { return hasCatalogos_; }
  QVariantList catalogos() const;
  qint64 catalogoId() const;
  QVariantList recentes() const;
  const QList<Senha>& recentesSenhas() const { return recentes_; }
  Exibicao exibicao() const { return exibicao_; }

  // The on-screen keypad.
  Q_INVOKABLE void tecla(const QString& digito);
  Q_INVOKABLE void apagar();
  // Every edit of the name field.
  Q_INVOKABLE void editar(const QString& texto);
  // Enter in the name field.
  Q_INVOKABLE void submeter();
  Q_INVOKABLE void adicionarSenha();
  Q_INVOKABLE void removerSenha();
  Q_INVOKABLE void selecionarCatalogo(qint64 catalogoId);
  Q_INVOKABLE void abrirHistorico();
  Q_INVOKABLE void abrirConfiguracoes();

  void verificarSePodeLancar();
  QCoro::Task<void> carregarHistorico();

 signals:
  void modoChanged();
  void senhaChanged();
  void podeLancarChanged();
  void catalogoIdChanged();
  void recentesChanged();
  void exibicaoChanged();
  // The name field is to be emptied and focused.
  void limparCampo();

 private:
  void acompanharPedidos();
  void onSenhaState(const ResponseState& state);
  void limparEntrada();
  void setExibicao(Exibicao exibicao);

  std::shared_ptr<HomeBloc> homeBloc_;
  std::shared_ptr<PodeLancarCubit> podeLancarCubit_;
  std::shared_ptr<SenhaCubit> senhaCubit_;
  std::shared_ptr<CatalogoCubit> catalogoCubit_;
  std::shared_ptr<TipoTecladoCubit> tipoTecladoCubit_;
  std::shared_ptr<TecladoBloc> tecladoBloc_;

  QTimer timer_;
  QString route_;
  bool hasCatalogos_ = false;
  QList<Catalogo> catalogos_;  // only those that can be selected
  QList<Senha> recentes_;
  Exibicao exibicao_ = Exibicao::Teclado;
  int senhaListener_ = -1;
  bool resetPending_ = false;
};

}  // namespace velquor
