#pragma once

#include "app/shared/models/tipo_app.h"
#include "app/shared/models/tipo_teclado.h"

#include <QtCore/qnamespace.h>
#include <qcoro/qcorotask.h>

namespace velquor {

class ILocalStorage;
class Injector;

// The display settings as the store holds them, converted; empty texts take
// the defaults below.
struct StoredSettings {
  TipoApp tipoApp = TipoApp::painel;
  TipoTeclado tipoTeclado = TipoTeclado::numerico;
  Qt::Orientation orientacao = Qt::Horizontal;
  bool piscar = true;
  bool fullscreen = true;
  int numSenhasTop = 3;
  int numSenhasBot = 5;
  int numSom = 1;
  bool voz = false;

  bool operator==(const StoredSettings&) const = default;
};

// Reads "tipoApp", "tipoTeclado", "orientacao", "piscar", "fullscreen",
// "numSenhasTop", "numSenhasBot", "som" and "voz", in that order. A value that cannot
// be converted takes its key's default and is reported on the console, so a
// damaged setting never stops the application from starting.
QCoro::Task<StoredSettings> readStoredSettings(ILocalStorage& store);

// Hands the settings to the live holders, in the order the screens expect.
void publishToHolders(const StoredSettings& settings, Injector& injector);

QString orientacaoName(Qt::Orientation orientation);

}  // namespace velquor
