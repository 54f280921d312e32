#pragma once

#include "app/modules/home/presenter/stored_settings.h"
#include "app/shared/localstorage/storage_error.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace velquor {

class AppBloc;
class ConfigBloc;
class FullscreenCubit;
class HomeBloc;
class ILocalStorage;
class LocalStorageHive;
class NumSenhasBotCubit;
class NumSenhasTopCubit;
class OrientacaoSenhaCubit;
class PiscarSenhaCubit;
class SomCubit;
class TipoAppCubit;
class TipoTecladoCubit;

// The start screen: loads the settings, fetches the server's configuration and
// sends the user on to the panel, the keypad or the settings screen.
class HomePageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(View view READ view NOTIFY viewChanged)
  Q_PROPERTY(QString storeError READ storeError NOTIFY viewChanged)

 public:
  enum class View { Loading, Prompt, Empty, StoreError };
  Q_ENUM(View)

  explicit HomePageState(QObject* parent = nullptr);
  ~HomePageState() override;

  View view() const { return view_; }
  QString storeError() const { return storeError_; }

  // The load; started when the screen is created and after the prompt's
  // settings screen closes.
  QCoro::Task<void> carregarConfiguracoes();
  // The prompt's settings button.
  Q_INVOKABLE void abrirConfiguracoes();

  // The route of the mode's screen for the current holders and company.
  QString modeRoute() const;

 signals:
  void viewChanged();

 private:
  QCoro::Task<void> openSettingsFromPrompt();
  void onEmpresaId(qint64 id);
  void navigate();
  void setView(View view);

  std::shared_ptr<ILocalStorage> storage_;
  std::shared_ptr<HomeBloc> homeBloc_;
  std::shared_ptr<TipoAppCubit> tipoAppCubit_;
  std::shared_ptr<TipoTecladoCubit> tipoTecladoCubit_;
  std::shared_ptr<OrientacaoSenhaCubit> orientacaoSenhaCubit_;
  std::shared_ptr<PiscarSenhaCubit> piscarSenhaCubit_;
  std::shared_ptr<NumSenhasTopCubit> numSenhasTopCubit_;
  std::shared_ptr<NumSenhasBotCubit> numSenhasBotCubit_;
  std::shared_ptr<SomCubit> somCubit_;
  std::shared_ptr<FullscreenCubit> fullscreenCubit_;
  std::shared_ptr<AppBloc> appBloc_;
  std::shared_ptr<ConfigBloc> configBloc_;
  std::shared_ptr<LocalStorageHive> localStorageHive_;

  View view_ = View::Loading;
  int loads_ = 0;  // loads running
  QString storeError_;
  bool navigationPending_ = false;
  // While the prompt's settings screen is open, its save publishes a company
  // identifier and the reload after it publishes another: only the reload's
  // may open the mode's screen, so it opens once.
  bool promptSettingsOpen_ = false;
};

// The text shown when the settings cannot be opened.
QString storeErrorText(const StorageError& error);

}  // namespace velquor
