#pragma once

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace velquor {

// The blinking ticket's colour: from `cor` to its dark shade in 600 ms and
// back, in steps of 50 ms. A plain timer wakes it only when the colour is due
// to change, so nothing ticks the window's animations between steps, and the
// step comes from the time since the blink began, so the period keeps its
// length whatever the timer's lateness. Each step redraws the glyphs' whole
// outlines, the panel's dearest drawing; twenty a second keep the fade smooth
// to the eye at a third less than thirty would cost.
class Piscada : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool ativa READ ativa WRITE setAtiva NOTIFY ativaChanged)
  Q_PROPERTY(QColor cor READ cor WRITE setCor NOTIFY corChanged)
  Q_PROPERTY(QColor corAtual READ corAtual NOTIFY corAtualChanged)

 public:
  static constexpr int kMeioPeriodoMs = 600;
  static constexpr int kPassoMs = 50;
  static constexpr int kPassos = kMeioPeriodoMs / kPassoMs;
  // How far the colour darkens at the middle of the period.
  static constexpr double kEscurecer = 0.9;

  // Milliseconds on a clock that only moves forward.
  using Relogio = qint64 (*)();
  // Tests drive the blink by hand; nullptr goes back to the steady clock.
  static void usarRelogio(Relogio relogio);

  explicit Piscada(QObject* parent = nullptr);

  bool ativa() const { return ativa_; }
  void setAtiva(bool ativa);
  QColor cor() const { return cor_; }
  void setCor(const QColor& cor);
  QColor corAtual() const;
  // Whether a timer is waiting for the next step.
  bool esperando() const { return timer_.isActive(); }
  // Takes the step of the clock's time now.
  Q_INVOKABLE void atualizar();

  // The share of the way to the dark shade at `ms` into the blink, in steps.
  static int passoEm(qint64 ms);

 signals:
  void ativaChanged();
  void corChanged();
  void corAtualChanged();

 private:
  void agendar(qint64 decorrido);

  bool ativa_ = false;
  QColor cor_ = Qt::white;
  QColor escuro_;
  int passo_ = 0;
  qint64 inicio_ = 0;
  QTimer timer_;
};

}  // namespace velquor
