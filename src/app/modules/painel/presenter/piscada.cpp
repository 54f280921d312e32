/*
 * Drives the blink from elapsed time rather than a tick count. setAtiva notes the start and arms a
 * single-shot timer. Each timeout maps the time since the start to a step with passoEm, signals
 * only when the step moves, and rearms for the next step boundary. corAtual mixes cor with its
 * dark shade by that step. The clock is a file-wide function pointer, so usarRelogio switches it
 * for every Piscada at once.
 */
#include "app/modules/painel/presenter/piscada.h"

#include "app/shared/colors_utils.h"

#include <QElapsedTimer>

namespace velquor {

namespace {

qint64 relogioContinuo() {
  // Started on the first read, so this clock counts from then, not from program start.
  static QElapsedTimer desde = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return desde.elapsed();
}

Piscada::Relogio relogio = &relogioContinuo;

}  // namespace

void Piscada::usarRelogio(Relogio r) { relogio = r ? r : &relogioContinuo; }

Piscada::Piscada(QObject* parent) : QObject(parent), escuro_(darken(cor_, kEscurecer)) {
  timer_.setSingleShot(true);
  // A precise timer keeps each wake close to the step mark that agendar computed.
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &Piscada::atualizar);
}

void Piscada::setAtiva(bool ativa) {
  if (ativa == ativa_) return;
  ativa_ = ativa;
  const int antes = passo_;
  // Starting and stopping both go back to step 0, the plain colour, so corAtualChanged fires only
  // when a blink stops mid-fade.
  passo_ = 0;
  if (ativa_) {
    inicio_ = relogio();
    agendar(0);
  } else {
    timer_.stop();
  }
  emit ativaChanged();
  if (passo_ != antes) emit corAtualChanged();
}

void Piscada::setCor(const QColor& cor) {
  if (cor == cor_) return;
  cor_ = cor;
  escuro_ = darken(cor_, kEscurecer);
  emit corChanged();
  emit corAtualChanged();
}

QColor Piscada::corAtual() const {
  if (passo_ == 0) return cor_;
  // Step kPassos (12) is the full dark shade at 600 ms; step 6 is halfway there.
  const float f = float(passo_) / kPassos;
  const auto mistura = [f](float a, float b) { return a + (b - a) * f; };
  return QColor::fromRgbF(mistura(cor_.redF(), escuro_.redF()), mistura(cor_.greenF(), escuro_.greenF()),
                          mistura(cor_.blueF(), escuro_.blueF()), mistura(cor_.alphaF(), escuro_.alphaF()));
}

int Piscada::passoEm(qint64 ms) {
  // Rounded to the nearest step: the colour at each step's mark holds from half a
  // step before it to half a step after.
  const qint64 noPeriodo = ms % (2 * kMeioPeriodoMs);
  // At 900 ms, noPeriodo is 900 and ida is 1200 - 900 = 300, giving step (300 + 25) / 50 = 6. At
  // 1210 ms, ida is 10, giving step 0.
  const qint64 ida = noPeriodo <= kMeioPeriodoMs ? noPeriodo : 2 * kMeioPeriodoMs - noPeriodo;
  return int((ida + kPassoMs / 2) / kPassoMs);
}

void Piscada::atualizar() {
  if (!ativa_) return;
  // Clamped so a clock reading earlier than inicio_ counts as the blink's start.
  const qint64 decorrido = std::max<qint64>(0, relogio() - inicio_);
  const int passo = passoEm(decorrido);
  if (passo != passo_) {
    passo_ = passo;
    emit corAtualChanged();
  }
  agendar(decorrido);
}

void Piscada::agendar(qint64 decorrido) {
  // Up to the next change of step, half a step past a step's mark.
  const qint64 proxima = (decorrido + kPassoMs / 2) / kPassoMs * kPassoMs + kPassoMs / 2;
  timer_.start(int(proxima - decorrido) + 1);
}

}  // namespace velquor
