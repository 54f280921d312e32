#include "app/core/audio_player.h"
#include "app/core/http_client.h"
#include "app/core/injector.h"
#include "app/modules/config/presenter/num_senhas_bot_cubit.h"
#include "app/modules/config/presenter/num_senhas_top_cubit.h"
#include "app/modules/config/presenter/orientacao_senha_cubit.h"
#include "app/modules/config/presenter/piscar_senha_cubit.h"
#include "app/modules/config/presenter/som_cubit.h"
#include "app/modules/config/presenter/voz_cubit.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/modules/painel/domain/usecases/buscar_senhas_impl.h"
#include "app/modules/painel/external/painel_datasource.h"
#include "app/modules/painel/infra/repositories/painel_repository_impl.h"
#include "app/modules/painel/presenter/painel_bloc.h"
#include "app/modules/painel/presenter/painel_page.h"
#include "app/modules/painel/presenter/painel_zelvar_page.h"
#include "support/fake_server.h"
#include "support/painel_bindings.h"
#include "support/loop_watch.h"
#include "support/pulse_sink.h"
#include "support/ticket_storage.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace velquor;

namespace {

#ifdef VELQUOR_TEST_HOOKS
constexpr bool kTestHooks = true;
#else
constexpr bool kTestHooks = false;
#endif

QByteArray ticket(int id, const QByteArray& text) {
  return "{\"SenhaPainelId\":" + QByteArray::number(id) + ",\"SenhaPainel\":\"" + text +
         "\",\"CatalogoId\":1,\"DataAdicao\":\"05/03/2024 14:07:09\","
         "\"DataExpiracao\":\"05/03/2024 18:00:00\",\"DataRetirada\":\"\"}";
}

FakeAnswer answerOf(const QByteArray& senhas) {
  return FakeServer::json("{\"Mensagem\":{\"CodigoRetorno\":1,\"Mensagem\":\"ok\"},\"Senhas\":[" + senhas + "]}");
}

// The answer listing these ids, first the current one; ticket n reads "A<n>".
FakeAnswer lista(const QList<int>& ids) {
  QByteArray senhas;
  for (int id : ids) senhas += (senhas.isEmpty() ? "" : ",") + ticket(id, "A" + QByteArray::number(id));
  return answerOf(senhas);
}

// A list whose current ticket came without "SenhaPainelId", followed by ticket 6.
FakeAnswer semId(const QByteArray& text, const QByteArray& dataAdicao) {
  return answerOf("{\"SenhaPainel\":\"" + text + "\",\"CatalogoId\":1,\"DataAdicao\":\"" + dataAdicao +
                  "\",\"DataExpiracao\":\"05/03/2024 18:00:00\"}," + ticket(6, "A6"));
}


}  // namespace

// The panel's polls and announcements with real sound, played into a private
// PulseAudio null sink and recorded from its monitor.
class TestPainelPoll : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(pulse.start(), qPrintable(pulse.error())); }

  void init() {
    server = std::make_unique<FakeServer>();
    QVERIFY(server->start());
    storage = std::make_shared<TicketStorage>(server->ip(), server->portText());
    module = std::make_unique<PainelTestModule>(storage);
    injector = std::make_unique<Injector>();
    Injector::setCurrent(injector.get());
    injector->enter(*module);
  }

  void cleanup() {
    injector.reset();
    module.reset();
    storage.reset();
    server.reset();
  }

  // Each step is answered by every poll until the next step; the answer
  // changes right after a poll, so no poll straddles two steps.
  void announcementSequence() {
    struct Step {
      const char* what;
      FakeAnswer answer;
      QList<qint64> sounds;           // tickets announced by the step's poll
      QStringList shown;
      std::optional<qint64> ultima;
    };
    const QList<Step> steps{
        {"first list, 7 current", lista({7, 6}), {7}, {"A7", "A6"}, 7},
        {"same list", lista({7, 6}), {}, {"A7", "A6"}, 7},
        {"8 called", lista({8, 7, 6}), {8}, {"A8", "A7", "A6"}, 8},
        {"poll fails", FakeAnswer{500, "{}"}, {}, {"A8", "A7", "A6"}, 8},
        // The road reads a success without a list as nothing called.
        {"answer without a list", FakeServer::json("{\"Mensagem\":{\"CodigoRetorno\":1,\"Mensagem\":\"ok\"}}"), {},
         {}, 8},
        {"8 withdrawn", lista({7, 6}), {7}, {"A7", "A6"}, 7},
        {"empty list", lista({}), {}, {}, 7},
        {"7 back first", lista({7, 6}), {}, {"A7", "A6"}, 7},
        {"two called between polls", lista({10, 9, 7, 6}), {10}, {"A10", "A9", "A7", "A6"}, 10},
        // Tickets without an id are told apart by their text and call time;
        // the signal reports them as 0.
        {"first without an id", semId("Maria", "05/03/2024 14:20:00"), {0}, {"Maria", "A6"}, std::nullopt},
        {"the same again", semId("Maria", "05/03/2024 14:20:00"), {}, {"Maria", "A6"}, std::nullopt},
        {"another text", semId("Joao", "05/03/2024 14:20:00"), {0}, {"Joao", "A6"}, std::nullopt},
        {"same text called again", semId("Joao", "05/03/2024 14:25:00"), {0}, {"Joao", "A6"}, std::nullopt},
        {"an id again", lista({11, 6}), {11}, {"A11", "A6"}, 11},
        {"no id after an id", semId("Joao", "05/03/2024 14:25:00"), {0}, {"Joao", "A6"}, std::nullopt},
    };
    server->setFallback(steps.first().answer);
    PainelPageState state;
    QSignalSpy polls(&state, &PainelPollState::carregou);
    QSignalSpy sounds(&state, &PainelPollState::anunciada);
    for (qsizetype i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      QTRY_VERIFY_WITH_TIMEOUT(!polls.isEmpty(), 5000);
      QList<qint64> announced;
      for (const auto& call : sounds) announced << call.at(0).toLongLong();
      QVERIFY2(announced == step.sounds, step.what);
      QVERIFY2(textosDoPainel(state) == step.shown, qPrintable(QString::fromLatin1(step.what) + ": " + textosDoPainel(state).join(',')));
      QVERIFY2(state.ultimaSenhaId() == step.ultima, step.what);
      QVERIFY2(state.vazia() == step.shown.isEmpty(), step.what);
      polls.clear();
      sounds.clear();
      if (i + 1 < steps.size()) server->setFallback(steps[i + 1].answer);
    }
  }

  // A sound that cannot start leaves the ticket unannounced: the tickets show,
  // and every poll tries again.
  void missingSoundIsRetried() {
    injector->get<SomCubit>()->change(9);
    server->setFallback(lista({3, 2}));
    PainelPageState state;
    QSignalSpy polls(&state, &PainelPollState::carregou);
    QSignalSpy sounds(&state, &PainelPollState::anunciada);
    QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= 2, 7000);
    QCOMPARE(textosDoPainel(state), (QStringList{"A3", "A2"}));
    QVERIFY(!state.anunciou());
    QVERIFY(!state.ultimaSenhaId());
    QVERIFY(sounds.isEmpty());
    QCOMPARE(state.audioPlayer().asset(), QStringLiteral("sounds/sound9.mp3"));
  }

  void soundNumberPicksTheAsset_data() {
    QTest::addColumn<int>("som");
    for (int som = 1; som <= 4; ++som) QTest::newRow(qPrintable(QString::number(som))) << som;
  }
  void soundNumberPicksTheAsset() {
    QFETCH(int, som);
    injector->get<SomCubit>()->change(som);
    server->setFallback(lista({1}));
    PainelPageState state;
    QSignalSpy sounds(&state, &PainelPollState::anunciada);
    QCOMPARE(state.audioPlayer().asset(), QStringLiteral("sounds/sound%1.mp3").arg(som));
    QTRY_COMPARE_WITH_TIMEOUT(sounds.size(), 1, 5000);
  }

  // VELQUOR_POLL_PERIOD_MS: only a whole number of ms in 10..2000 is taken.
  void pollPeriodFromEnvironment_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");  // -1: ignored
    QTest::newRow("soak") << QByteArray("50") << 50;
    QTest::newRow("lowest") << QByteArray("10") << 10;
    QTest::newRow("highest") << QByteArray("2000") << 2000;
    QTest::newRow("spaces") << QByteArray(" 50 ") << 50;
    QTest::newRow("too fast") << QByteArray("9") << -1;
    QTest::newRow("zero") << QByteArray("0") << -1;
    QTest::newRow("negative") << QByteArray("-50") << -1;
    QTest::newRow("slower than service") << QByteArray("2001") << -1;
    QTest::newRow("unit") << QByteArray("50ms") << -1;
    QTest::newRow("fraction") << QByteArray("50.5") << -1;
    QTest::newRow("overflow") << QByteArray("99999999999") << -1;
  }
  void pollPeriodFromEnvironment() {
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    QCOMPARE(PainelPollState::periodoDoAmbiente(value).value_or(-1), expected);
  }

  // Only a build with test hooks (the tests' and the soak's) takes the
  // override; the package's panel polls every 2 s and does not even read it.
  void pollPeriodOverrideNeedsTestHooks_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("withHooks");
    QTest::newRow("soak") << QByteArray("50") << 50;
    QTest::newRow("too fast: warned and ignored") << QByteArray("9") << 2000;
  }
  void pollPeriodOverrideNeedsTestHooks() {
    QFETCH(QByteArray, value);
    QFETCH(int, withHooks);
    qputenv("VELQUOR_POLL_PERIOD_MS", value);
    const auto unset = qScopeGuard([] { qunsetenv("VELQUOR_POLL_PERIOD_MS"); });
    server->setFallback(lista({}));
    const int expected = kTestHooks ? withHooks : PainelPollState::kPeriodoMs;
    if (!kTestHooks)
      QTest::failOnWarning(QRegularExpression(QStringLiteral("VELQUOR_POLL_PERIOD_MS")));
    else if (expected == PainelPollState::kPeriodoMs)
      QTest::ignoreMessage(QtWarningMsg,
                           QRegularExpression(QStringLiteral("VELQUOR_POLL_PERIOD_MS %1 ignored").arg(QLatin1String(value))));
    PainelPageState state;
    QCOMPARE(state.periodo(), expected);
    QVERIFY(state.timerActive());
  }

  // What the waiting room hears: one chime for a new current ticket, nothing
  // for an unchanged list.
  void newTicketChimesAndSameListIsSilent() {
    server->setFallback(lista({}));
    PainelPageState state;
    QSignalSpy polls(&state, &PainelPollState::carregou);
    QSignalSpy sounds(&state, &PainelPollState::anunciada);
    QTRY_VERIFY_WITH_TIMEOUT(!polls.isEmpty(), 5000);

    QVERIFY(pulse.startRecording());
    polls.clear();
    server->setFallback(lista({5, 4}));
    QTRY_COMPARE_WITH_TIMEOUT(sounds.size(), 1, 5000);
    QTest::qWait(2000);  // the chime lasts about 1.2 s
    const auto chime = PulseSink::measure(pulse.stopRecording());
    qInfo("chime: %.2f s recorded, %.2f s audible, peak %.3f, rms %.3f", chime.seconds, chime.soundSeconds,
          chime.maxAmplitude, chime.rmsAmplitude);
    QVERIFY(chime.maxAmplitude > 0.3);
    QVERIFY(chime.rmsAmplitude > 0.02);
    QVERIFY2(chime.soundSeconds > 0.9 && chime.soundSeconds < 1.6, qPrintable(QString::number(chime.soundSeconds)));

    QVERIFY(pulse.startRecording());
    polls.clear();
    QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= 2, 7000);  // two more polls of the same list
    const auto quiet = PulseSink::measure(pulse.stopRecording());
    qInfo("same list: %.2f s recorded, peak %.4f", quiet.seconds, quiet.maxAmplitude);
    QVERIFY(quiet.seconds > 2);
    QCOMPARE(quiet.maxAmplitude, 0.0);
    QCOMPARE(sounds.size(), 1);
  }

  // With the voice on, the ticket is spoken right after its chime, on both
  // panels; with it off, nothing follows the chime.
  void voiceFollowsTheChime_data() {
    QTest::addColumn<bool>("voz");
    QTest::addColumn<bool>("zelvar");
    QTest::newRow("voice on") << true << false;
    QTest::newRow("voice on, branded panel") << true << true;
    QTest::newRow("voice off") << false << false;
  }
  void voiceFollowsTheChime() {
    QFETCH(bool, voz);
    QFETCH(bool, zelvar);
    injector->get<VozCubit>()->change(voz);
    server->setFallback(lista({}));
    std::unique_ptr<PainelPollState> state;
    if (zelvar)
      state = std::make_unique<PainelZelvarPageState>();
    else
      state = std::make_unique<PainelPageState>();
    QSignalSpy polls(state.get(), &PainelPollState::carregou);
    QSignalSpy sounds(state.get(), &PainelPollState::anunciada);
    QTRY_VERIFY_WITH_TIMEOUT(!polls.isEmpty(), 5000);

    QVERIFY(pulse.startRecording());
    server->setFallback(answerOf(ticket(42, "Maria Souza")));
    QTRY_COMPARE_WITH_TIMEOUT(sounds.size(), 1, 5000);
    QTest::qWait(4000);  // the chime (1.2 s) and the name (about 1.3 s)
    const auto heard = PulseSink::measure(pulse.stopRecording());
    const double chime = state->audioPlayer().chime()->seconds();
    qInfo("voice %s: %.2f s audible for a %.2f s chime", voz ? "on" : "off", heard.soundSeconds, chime);
    QVERIFY(heard.maxAmplitude > 0.3);
    if (voz)
      QVERIFY2(heard.soundSeconds > chime + 0.6, qPrintable(QString::number(heard.soundSeconds)));
    else
      QVERIFY2(heard.soundSeconds < chime + 0.2, qPrintable(QString::number(heard.soundSeconds)));
    QCOMPARE(sounds.size(), 1);
  }

  // Polls that end together, as a slow server's held answers do, while the
  // chime for a new ticket is starting: one announcement, not one per poll.
  void pollsEndingTogetherAnnounceOnce() {
    server->setFallback(lista({}));
    PainelPageState state;
    QSignalSpy polls(&state, &PainelPollState::carregou);
    QSignalSpy sounds(&state, &PainelPollState::anunciada);
    QTRY_VERIFY_WITH_TIMEOUT(!polls.isEmpty(), 5000);

    server->setFallback(lista({5, 4}));
    polls.clear();
    for (int i = 0; i < 6; ++i) state.carregarSenhas();
    QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= 6, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(sounds.size(), 1, 5000);
    QTest::qWait(500);
    QCOMPARE(sounds.size(), 1);
    QCOMPARE(state.ultimaSenhaId(), std::optional<qint64>(5));

    // A newer ticket is still announced, once, by a later poll.
    server->setFallback(lista({6, 5, 4}));
    for (int i = 0; i < 6; ++i) state.carregarSenhas();
    QTRY_COMPARE_WITH_TIMEOUT(sounds.size(), 2, 7000);
    QTest::qWait(500);
    QCOMPARE(sounds.size(), 2);
    QCOMPARE(sounds.last().first().toLongLong(), 6);
  }

  // Closing the screen stops its timer and lets go of its player, also in
  // the middle of an announcement.
  void closingMidAnnouncementReleasesEverything() {
    server->setFallback(lista({2, 1}));
    auto state = std::make_unique<PainelZelvarPageState>();
    QPointer<AudioPlayer> player(&state->audioPlayer());
    QVERIFY(state->timerActive());
    QSignalSpy sounds(state.get(), &PainelPollState::anunciada);
    QTRY_COMPARE_WITH_TIMEOUT(sounds.size(), 1, 5000);
    state.reset();
    QVERIFY(player.isNull());
    const auto requests = server->requests().size();
    QTest::qWait(2500);
    QCOMPARE(server->requests().size(), requests);
  }

  // Announcements that come faster than a chime starts (a burst of calls, a
  // busy machine), each cutting the one before, never stop the loop.
  void rapidAnnouncementsNeverFreeze() {
    AudioPlayer player;
    player.setAsset(QStringLiteral("sounds/sound1.mp3"));
    LoopWatch watch(50);
    int finished = 0;
    int started = 0;
    auto announce = [&]() -> QCoro::Task<void> {
      const bool ok = co_await player.resume();
      ++finished;
      started += ok ? 1 : 0;
    };
    const int bursts = 150;
    for (int i = 0; i < bursts; ++i) {
      announce();
      QTest::qWait((i * 7) % 41);  // from at once to well into loading
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished, bursts, 60000);
    qInfo("%d of %d overlapping announcements started; longest stall of the loop %lld ms", started, bursts,
          watch.longestGap());
    QVERIFY(started > 0);
    QVERIFY2(watch.longestGap() < 3000, qPrintable(QStringLiteral("the loop stalled for %1 ms").arg(watch.longestGap())));
    // And the next one, alone, plays.
    QVERIFY(QCoro::waitFor(player.resume()));
  }

  // No sound server at all, or one that takes the connection and never
  // answers: the panel keeps polling and showing, and nothing counts as
  // announced, since nothing was heard. The loop never waits on the server.
  void soundServerFaultLeavesTicketUnannounced_data() {
    QTest::addColumn<bool>("stalls");
    QTest::newRow("no server") << false;
    QTest::newRow("server never answers") << true;
  }
  void soundServerFaultLeavesTicketUnannounced() {
    QFETCH(bool, stalls);
    QTemporaryDir dir;
    QLocalServer busy;
    QList<QLocalSocket*> held;  // accepted, never read from or written to
    const auto release = qScopeGuard([&] { qDeleteAll(held); });
    connect(&busy, &QLocalServer::newConnection, &busy, [&] {
      while (auto* s = busy.nextPendingConnection()) held << s;
    });
    if (stalls) QVERIFY(busy.listen(dir.filePath(QStringLiteral("native"))));
    const QByteArray previous = qgetenv("PULSE_SERVER");
    const auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", previous); });
    qputenv("PULSE_SERVER", "unix:" + dir.filePath(QStringLiteral("native")).toLocal8Bit());
    qputenv("VELQUOR_POLL_PERIOD_MS", "100");
    const auto unset = qScopeGuard([] { qunsetenv("VELQUOR_POLL_PERIOD_MS"); });
    server->setFallback(lista({6, 5}));

    PainelPageState state;
    QSignalSpy polls(&state, &PainelPollState::carregou);
    QSignalSpy sounds(&state, &PainelPollState::anunciada);
    LoopWatch watch(20);
    // Past one start time-out, so a stalled server has been given up on once.
    QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= 10 && (!stalls || held.size() >= 2), 10000);
    QCOMPARE(textosDoPainel(state), (QStringList{"A6", "A5"}));
    QVERIFY(sounds.isEmpty());
    QVERIFY(!state.anunciou());
    QVERIFY2(watch.longestGap() < 100, qPrintable(QStringLiteral("the loop stalled for %1 ms").arg(watch.longestGap())));
  }

 private:
  PulseSink pulse;
  std::unique_ptr<FakeServer> server;
  std::shared_ptr<TicketStorage> storage;
  std::unique_ptr<PainelTestModule> module;
  std::unique_ptr<Injector> injector;
};

QTEST_MAIN(TestPainelPoll)
#include "tst_painel_poll.moc"
