/*
 * Reads nine display settings from local storage one key at a time and converts each text into a
 * StoredSettings. An empty text takes the key's default. A text that cannot be converted also
 * takes the default, after a console warning, and reading goes on. publishToHolders then pushes
 * the converted values into the injected holders. orientacaoName writes out the same names that
 * orientacaoByName reads.
 */
#include "stored_settings.h"

#include "app/core/injector.h"
#include "app/core/logging.h"
#include "app/modules/config/presenter/fullscreen_cubit.h"
#include "app/modules/config/presenter/num_senhas_bot_cubit.h"
#include "app/modules/config/presenter/num_senhas_top_cubit.h"
#include "app/modules/config/presenter/orientacao_senha_cubit.h"
#include "app/modules/config/presenter/piscar_senha_cubit.h"
#include "app/modules/config/presenter/som_cubit.h"
#include "app/modules/config/presenter/tipo_app_cubit.h"
#include "app/modules/config/presenter/tipo_teclado_cubit.h"
#include "app/modules/config/presenter/voz_cubit.h"
#include "app/shared/localstorage/local_storage_interface.h"

#include <QDebug>

#include <stdexcept>

namespace velquor {

namespace {

// Only the first 40 characters of the stored text go into the log, so a long damaged value stays
// one short line.
void reportUnreadable(const QString& key, const QString& text, const QString& fallback) {
  qCWarning(lcSettings).noquote() << QStringLiteral("Setting \"%1\" holds \"%2\", which cannot be read; using \"%3\"")
                              .arg(key, text.left(40), fallback);
}

// The stored text, or the default when it is empty.
QString orDefault(const QString& text, const char* fallback) {
  return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// Example: "" uses "3" and gives 3; "abc" fails to parse, logs a warning and gives 3. A stored "0"
// or a negative number is accepted as it is.
int readInt(const QString& key, const QString& text, const char* fallback) {
  bool ok = false;
  const int value = orDefault(text, fallback).toInt(&ok, 10);
  if (ok) return value;
  reportUnreadable(key, text, QString::fromLatin1(fallback));
  // The fallback is a literal given by the caller and is expected to parse; QByteArray::toInt
  // gives 0 if it did not.
  return QByteArray(fallback).toInt();
}

// byName must report an unknown name by throwing std::invalid_argument for the fallback to apply.
// The fallback is converted by the same function, so it must be a valid name or that second call
// throws out of readEnum.
template <class T>
T readEnum(const QString& key, const QString& text, const char* fallback, T (*byName)(const QString&)) {
  try {
    return byName(orDefault(text, fallback));
  } catch (const std::invalid_argument&) {
    reportUnreadable(key, text, QString::fromLatin1(fallback));
    return byName(QString::fromLatin1(fallback));
  }
}

// The match is exact and case-sensitive: "Horizontal" throws and falls back to "horizontal".
Qt::Orientation orientacaoByName(const QString& name) {
  if (name == QStringLiteral("horizontal")) return Qt::Horizontal;
  if (name == QStringLiteral("vertical")) return Qt::Vertical;
  throw std::invalid_argument("orientation");
}

}  // namespace

// Any orientation other than Qt::Vertical is written as "horizontal", so the text always reads
// back through orientacaoByName.
QString orientacaoName(Qt::Orientation orientation) {
  return orientation == Qt::Vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
}

QCoro::Task<StoredSettings> readStoredSettings(ILocalStorage& store) {
  // One read after another, each waited for, in the order the holders are filled.
  const QString tipoApp = co_await store.get(QStringLiteral("tipoApp"));
  const QString tipoTeclado = co_await store.get(QStringLiteral("tipoTeclado"));
  const QString orientacao = co_await store.get(QStringLiteral("orientacao"));
  const QString piscar = co_await store.get(QStringLiteral("piscar"));
  const QString fullscreen = co_await store.get(QStringLiteral("fullscreen"));
  const QString numSenhasTop = co_await store.get(QStringLiteral("numSenhasTop"));
  const QString numSenhasBot = co_await store.get(QStringLiteral("numSenhasBot"));
  const QString som = co_await store.get(QStringLiteral("som"));
  const QString voz = co_await store.get(QStringLiteral("voz"));

  // Nothing is converted until all nine reads have finished.
  StoredSettings s;
  s.tipoApp = readEnum("tipoApp", tipoApp, "painel", &tipoAppByName);
  s.tipoTeclado = readEnum("tipoTeclado", tipoTeclado, "numerico", &tipoTecladoByName);
  s.orientacao = readEnum("orientacao", orientacao, "horizontal", &orientacaoByName);
  // Exactly "true" is true; any other non-empty text is false.
  s.piscar = orDefault(piscar, "true") == QStringLiteral("true");
  // Same rule as piscar: empty gives true, while "false" or "TRUE" gives false.
  s.fullscreen = orDefault(fullscreen, "true") == QStringLiteral("true");
  s.numSenhasTop = readInt(QStringLiteral("numSenhasTop"), numSenhasTop, "3");
  s.numSenhasBot = readInt(QStringLiteral("numSenhasBot"), numSenhasBot, "5");
  // The store key is "som", but the value goes into numSom.
  s.numSom = readInt(QStringLiteral("som"), som, "1");
  // Settings saved before the spoken call existed have no "voz": no voice.
  s.voz = voz == QStringLiteral("true");
  co_return s;
}

// Each holder's change is called in this fixed order; the injector is expected to hold an instance
// of every holder type.
void publishToHolders(const StoredSettings& s, Injector& injector) {
  injector.get<TipoAppCubit>()->change(s.tipoApp);
  injector.get<TipoTecladoCubit>()->change(s.tipoTeclado);
  injector.get<OrientacaoSenhaCubit>()->change(s.orientacao);
  injector.get<PiscarSenhaCubit>()->change(s.piscar);
  injector.get<FullscreenCubit>()->change(s.fullscreen);
  injector.get<NumSenhasTopCubit>()->change(s.numSenhasTop);
  injector.get<NumSenhasBotCubit>()->change(s.numSenhasBot);
  injector.get<SomCubit>()->change(s.numSom);
  injector.get<VozCubit>()->change(s.voz);
}

}  // namespace velquor
