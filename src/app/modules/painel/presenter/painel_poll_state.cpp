#include "painel_poll_state.h"

#include "app/core/audio_player.h"
#include "app/core/injector.h"
#include "app/core/logging.h"
#include "app/core/router.h"
#include "app/core/speech_synth.h"
#include "app/modules/painel/external/aguarda_senhas.h"
#include "app/modules/config/presenter/som_cubit.h"
#include "app/modules/config/presenter/voz_cubit.h"
#include "app/modules/painel/infra/model/response_painel.h"
#include "app/modules/painel/presenter/creditos.h"
#include "app/modules/painel/presenter/painel_bloc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QVariantMap>
#include <qcoro/qcorofuture.h>

#include <utility>

namespace velquor {

namespace {
// A ticket's text as a JSON string, so that no text can forge a log line.
QString jsonText(const QString& text) {
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

#ifdef VELQUOR_TEST_HOOKS
// Read by every panel screen, so a test can set it around one; a bad value
// warns once per process.
int periodoMs() {
  const QByteArray value = qgetenv("VELQUOR_POLL_PERIOD_MS");
  if (value.isEmpty()) return PainelPollState::kPeriodoMs;
  if (const auto ms = PainelPollState::periodoDoAmbiente(value)) return *ms;
  static bool avisou = false;
  if (!std::exchange(avisou, true))
    qCWarning(lcPainel).noquote() << "Painel: VELQUOR_POLL_PERIOD_MS" << QString::fromLocal8Bit(value)
                         << "ignored (10..2000 ms), polling every" << PainelPollState::kPeriodoMs << "ms";
  return PainelPollState::kPeriodoMs;
}
#else
// A panel in service polls every 2 s whatever its environment holds.
int periodoMs() { return PainelPollState::kPeriodoMs; }
#endif
}  // namespace

std::optional<int> PainelPollState::periodoDoAmbiente(const QByteArray& value) {
  bool ok = false;
  const int ms = value.trimmed().toInt(&ok);
  if (!ok || ms < kPeriodoMinimoMs || ms > kPeriodoMs) return std::nullopt;
  return ms;
}

PainelPollState::PainelPollState(QObject* parent) : QObject(parent) {
  Injector& i = Injector::current();
  painelBloc_ = i.get<PainelBloc>();
  somCubit_ = i.get<SomCubit>();
  vozCubit_ = i.get<VozCubit>();
  aguarda_ = i.get<AguardaSenhas>();
  audioPlayer_ = new AudioPlayer(this);
  timer_.setInterval(periodoMs());
  connect(&timer_, &QTimer::timeout, this, [this] { carregarSenhas(); });
}

// The timer and the audio player go with the screen; a poll still in flight
// finishes without effect.
PainelPollState::~PainelPollState() {
  if (aguarda_) aguarda_->parar();
}

void PainelPollState::iniciar() {
  _startTimer();
  carregarSenhas();
  // A server that tells of changes gets the same poll at once, besides the timer's.
  if (aguarda_) {
    connect(aguarda_.get(), &AguardaSenhas::mudou, this, [this] { carregarSenhas(); });
    aguarda_->iniciar();
  }
  audioPlayer_->setAsset(QStringLiteral("sounds/sound%1.mp3").arg(somCubit_->value()));
  // Every published state redraws from listaSenhas, whatever the state holds.
  painelBloc_->senhasStream().listen(this, [this](const ResponseState&) { redesenhar(); });
  redesenhar();
}

void PainelPollState::_startTimer() { timer_.start(); }

QString PainelPollState::creditos() const { return creditosRodape(); }

void PainelPollState::abrirConfiguracoes() {
  if (auto* router = Router::current()) router->push(QStringLiteral("/config/"));
}

QCoro::Task<void> PainelPollState::carregarSenhas() {
  QPointer<PainelPollState> self(this);
  auto bloc = painelBloc_;
  co_await bloc->buscaSenhas();
  if (!self) co_return;

  // The latest state, which may be a newer poll's LOADING.
  const ResponseState& state = bloc->senhas();
  if (state.status == Status::SUCCESS) {
    // The road gives a success without a list as an empty one.
    if (const auto* answer = state.dataAs<ResponsePainel>(); answer && answer->senhas) listaSenhas_ = *answer->senhas;
  }
  redesenhar();
  if (listaSenhas_.isEmpty()) {
    emit carregou();
    co_return;
  }

  // A copy: a newer poll may replace the list while the chime starts.
  const Senha primeira = listaSenhas_.first();
  if (novaSenha(primeira)) {
    // One announcement at a time: polls that end while a chime is starting
    // (a slow server's answers all arriving at once) would restart it and
    // each announce it again. A newer ticket waits for the next poll.
    if (anunciando_) {
      emit carregou();
      co_return;
    }
    AudioPlayer* player = audioPlayer_;
    anunciando_ = true;
    // The switch is read at each call, so turning the voice on or off in the
    // settings applies to the next ticket. The speech is made while the chime
    // starts; it takes a few milliseconds.
    QFuture<Pcm> fala;
    if (vozCubit_->value()) fala = sintetizador().speak(primeira.senhaPainel);
    const bool started = co_await player->resume();
    if (!self) co_return;
    // Not announced: the next poll tries the same ticket again.
    if (!started) {
      anunciando_ = false;
      emit carregou();
      co_return;
    }
    qCInfo(lcPainel).noquote() << "Painel: anunciada a senha" << primeira.senhaPainelId.value_or(0)
                               << jsonText(primeira.senhaPainel);
    emit anunciada(primeira.senhaPainelId.value_or(0));
    // Queued behind the chime while this is still the announcement in hand,
    // so a newer ticket's chime drops it rather than being followed by it.
    if (fala.isValid()) {
      Pcm pcm = co_await fala;
      if (!self) co_return;
      if (!pcm.isEmpty()) player->play(std::move(pcm));
    }
    anunciando_ = false;
  }
  ultimaAnunciada_ = primeira;
  emit carregou();
}

SpeechSynth& PainelPollState::sintetizador() {
  if (!sintetizador_) sintetizador_ = std::make_unique<SpeechSynth>();
  return *sintetizador_;
}

bool PainelPollState::novaSenha(const Senha& primeira) const {
  if (!ultimaAnunciada_) return true;
  const Senha& ultima = *ultimaAnunciada_;
  if (primeira.senhaPainelId || ultima.senhaPainelId) return primeira.senhaPainelId != ultima.senhaPainelId;
  // Neither has an id: comparing absent ids would announce nothing ever again
  // (or, taken as always different, chime at every poll).
  return primeira.senhaPainel != ultima.senhaPainel || primeira.dataAdicao != ultima.dataAdicao;
}

void PainelPollState::redesenhar() {
  QVariantList senhas;
  senhas.reserve(listaSenhas_.size());
  for (const Senha& s : listaSenhas_)
    senhas.append(QVariantMap{{QStringLiteral("texto"), s.senhaPainel}, {QStringLiteral("catalogoId"), s.catalogoId}});
  bool changed = lerConfiguracoes();
  if (senhas != senhas_) {
    senhas_ = std::move(senhas);
    changed = true;
    // One line per change of what the room sees, for whoever reads the logs.
    QJsonArray textos;
    for (const Senha& s : listaSenhas_) textos.append(s.senhaPainel);
    qCInfo(lcPainel).noquote() << "Painel: senhas" << QString::fromUtf8(QJsonDocument(textos).toJson(QJsonDocument::Compact));
  }
  if (changed) emit redrawn();
}

}  // namespace velquor
