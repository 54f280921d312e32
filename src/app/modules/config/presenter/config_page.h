/*
 * Declares the state object behind the settings screen, which QML creates as an element. Every
 * setting property notifies through the single holdersChanged signal, while ip and porta are
 * fields of this object and notify through fieldsChanged. As a QQmlParserStatus it can hold back
 * its work until componentComplete, when QML has already assigned properties such as retry. QML
 * reads the save area's state through saveArea and triggers the screen's actions through salvar
 * and cancelar.
 */
#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace velquor {

// Only pointers to these types appear here, so forward declarations are enough and the holder
// headers stay out of every file that includes this one.
class AppBloc;
class ConfigBloc;
class FullscreenCubit;
class HomeBloc;
class LocalStorageHive;
class NumSenhasBotCubit;
class NumSenhasTopCubit;
class OrientacaoSenhaCubit;
class PiscarSenhaCubit;
class PodeSalvarCubit;
class SomCubit;
class TipoAppCubit;
class TipoTecladoCubit;
class VozCubit;
struct ResponseConfig;
struct ResponseState;

// The settings screen: edits the live holders directly, keeps the server's
// address and port in its fields, and saves everything once "Salvar" has
// reached the server.
class ConfigPageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(bool retry READ retry WRITE setRetry NOTIFY retryChanged)
  Q_PROPERTY(QString ip READ ip WRITE setIp NOTIFY fieldsChanged)
  Q_PROPERTY(QString porta READ porta WRITE setPorta NOTIFY fieldsChanged)
  Q_PROPERTY(bool podeSalvar READ podeSalvar NOTIFY holdersChanged)
  Q_PROPERTY(QString tipoApp READ tipoApp WRITE setTipoApp NOTIFY holdersChanged)
  Q_PROPERTY(QString tipoTeclado READ tipoTeclado WRITE setTipoTeclado NOTIFY holdersChanged)
  Q_PROPERTY(QString orientacao READ orientacao WRITE setOrientacao NOTIFY holdersChanged)
  Q_PROPERTY(bool piscar READ piscar WRITE setPiscar NOTIFY holdersChanged)
  Q_PROPERTY(int som READ som WRITE setSom NOTIFY holdersChanged)
  Q_PROPERTY(bool voz READ voz WRITE setVoz NOTIFY holdersChanged)
  Q_PROPERTY(int numSenhasTop READ numSenhasTop WRITE setNumSenhasTop NOTIFY holdersChanged)
  Q_PROPERTY(int numSenhasBot READ numSenhasBot WRITE setNumSenhasBot NOTIFY holdersChanged)
  Q_PROPERTY(bool fullscreen READ fullscreen WRITE toggleTelaCheia NOTIFY holdersChanged)
  Q_PROPERTY(bool showFullscreenSwitch READ showFullscreenSwitch CONSTANT)
  Q_PROPERTY(SaveArea saveArea READ saveArea NOTIFY saveAreaChanged)

 public:
  // Registered with Q_ENUM so QML can compare saveArea against these names.
  enum class SaveArea { Salvar, Loading, Saving };
  Q_ENUM(SaveArea)

  explicit ConfigPageState(QObject* parent = nullptr);
  ~ConfigPageState() override;

  // Required by QQmlParserStatus; nothing needs doing before QML assigns the properties.
  void classBegin() override {}
  // Called once QML has assigned every property given in the declaration, so retry is already
  // known here.
  void componentComplete() override;

  bool retry() const { return retry_; }
  void setRetry(bool retry);
  QString ip() const { return ip_; }
  void setIp(const QString& ip);
  QString porta() const { return porta_; }
  void setPorta(const QString& porta);
  bool podeSalvar() const;
  QString tipoApp() const;
  void setTipoApp(const QString& name);
  QString tipoTeclado() const;
  void setTipoTeclado(const QString& name);
  QString orientacao() const;
  void setOrientacao(const QString& name);
  bool piscar() const;
  void setPiscar(bool on);
  int som() const;
  void setSom(int value);
  bool voz() const;
  void setVoz(bool on);
  int numSenhasTop() const;
  void setNumSenhasTop(int value);
  int numSenhasBot() const;
  void setNumSenhasBot(int value);
  bool fullscreen() const;
  // The fullscreen property's WRITE accessor, so assigning fullscreen from QML lands here.
  void toggleTelaCheia(bool on);
  // CONSTANT, so QML reads it once and never waits for a change.
  bool showFullscreenSwitch() const;
  SaveArea saveArea() const { return saveArea_; }

  Q_INVOKABLE void salvar();
  Q_INVOKABLE void cancelar();
  void verificarSePodeSalvar();

 signals:
  void retryChanged();
  void fieldsChanged();
  // Shared by every holder property, so one emission makes QML re-read all of them.
  void holdersChanged();
  void saveAreaChanged();

 private:
  QCoro::Task<void> carregarConfiguracoes();
  void onConfigState(const ResponseState& state);
  void salvarConfiguracoes(const ResponseConfig& answer);
  void setSaveArea(SaveArea area);

  // HomeModule binds these holders and blocs as singletons, so fetching them from the injector
  // yields the same instances the rest of the run uses.
  std::shared_ptr<ConfigBloc> configBloc_;
  std::shared_ptr<TipoAppCubit> tipoAppCubit_;
  std::shared_ptr<TipoTecladoCubit> tipoTecladoCubit_;
  std::shared_ptr<OrientacaoSenhaCubit> orientacaoSenhaCubit_;
  std::shared_ptr<PiscarSenhaCubit> piscarSenhaCubit_;
  std::shared_ptr<FullscreenCubit> fullscreenCubit_;
  std::shared_ptr<NumSenhasTopCubit> numSenhasTopCubit_;
  std::shared_ptr<NumSenhasBotCubit> numSenhasBotCubit_;
  std::shared_ptr<SomCubit> somCubit_;
  std::shared_ptr<VozCubit> vozCubit_;
  std::shared_ptr<PodeSalvarCubit> podeSalvarCubit_;
  std::shared_ptr<HomeBloc> homeBloc_;
  std::shared_ptr<AppBloc> appBloc_;
  std::shared_ptr<LocalStorageHive> storage_;

  bool retry_ = false;
  QString ip_;
  QString porta_;
  SaveArea saveArea_ = SaveArea::Salvar;
  bool saveScheduled_ = false;
  bool closed_ = false;
};

}  // namespace velquor
