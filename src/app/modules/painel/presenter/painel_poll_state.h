#pragma once

#include "app/shared/models/senha.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace velquor {

class AguardaSenhas;
class AudioPlayer;
class PainelBloc;
class SomCubit;
class SpeechSynth;
class VozCubit;

// What both panel screens share: the 2-second poll, the tickets on show and the
// announcement of a new current ticket. Each screen owns one; it lives exactly
// as long as the screen, so a reopened panel announces its first list again.
class PainelPollState : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QVariantList senhas READ senhas NOTIFY redrawn)
  Q_PROPERTY(bool vazia READ vazia NOTIFY redrawn)
  Q_PROPERTY(QString creditos READ creditos CONSTANT)

 public:
  static constexpr int kPeriodoMs = 2000;
  // Soak runs shorten the poll with VELQUOR_POLL_PERIOD_MS, read only by builds
  // made with VELQUOR_TEST_HOOKS (never the package). Anything but 10..2000 ms
  // keeps kPeriodoMs.
  static constexpr int kPeriodoMinimoMs = 10;
  static std::optional<int> periodoDoAmbiente(const QByteArray& value);

  ~PainelPollState() override;

  // One poll. Nothing waits for it; overlapping polls each decide from the
  // state that is latest when their own fetch completes.
  QCoro::Task<void> carregarSenhas();

  const QList<Senha>& listaSenhas() const { return listaSenhas_; }
  std::optional<qint64> ultimaSenhaId() const {
    return ultimaAnunciada_ ? ultimaAnunciada_->senhaPainelId : std::nullopt;
  }
  bool anunciou() const { return ultimaAnunciada_.has_value(); }
  AudioPlayer& audioPlayer() { return *audioPlayer_; }
  bool timerActive() const { return timer_.isActive(); }
  int periodo() const { return timer_.interval(); }
  // Until the timer's next poll.
  int proximaConsultaEmMs() const { return timer_.remainingTime(); }

  // {"texto", "catalogoId"} of each ticket on show, in list order.
  QVariantList senhas() const { return senhas_; }
  bool vazia() const { return senhas_.isEmpty(); }
  QString creditos() const;

  // The hidden tap area.
  Q_INVOKABLE void abrirConfiguracoes();

 signals:
  // After a redraw that changes what is shown.
  void redrawn();
  // The sound for this ticket has started.
  void anunciada(qint64 senhaPainelId);
  // A poll is over (whatever it found).
  void carregou();

 protected:
  explicit PainelPollState(QObject* parent);

  // Called at the end of the screen's constructor: timer, first poll, sound.
  void iniciar();
  // Reads what the screen draws beside the tickets; true when it changed.
  virtual bool lerConfiguracoes() = 0;
  // Rebuilds the values the screen draws, announcing only real changes.
  void redesenhar();

 private:
  void _startTimer();
  // Whether the current ticket differs from the one announced last.
  bool novaSenha(const Senha& primeira) const;
  SpeechSynth& sintetizador();

  std::shared_ptr<PainelBloc> painelBloc_;
  std::shared_ptr<SomCubit> somCubit_;
  std::shared_ptr<VozCubit> vozCubit_;
  std::shared_ptr<AguardaSenhas> aguarda_;
  QTimer timer_;
  AudioPlayer* audioPlayer_ = nullptr;
  // Made at the first spoken call: a panel without a voice starts no thread.
  std::unique_ptr<SpeechSynth> sintetizador_;

  QList<Senha> listaSenhas_;
  // The current ticket of the last announcement (its id may be absent).
  std::optional<Senha> ultimaAnunciada_;
  bool anunciando_ = false;  // a chime is starting
  QVariantList senhas_;
};

}  // namespace velquor
