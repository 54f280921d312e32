/*
 * Checks how colour text from the server becomes the theme colours, and how the desktop's text
 * size reaches the rendered screens. Table rows feed themeColors and the JSON writer. The
 * AppWidgetState tests publish themes through an AppBloc and expect them to arrive only after the
 * current event. For text size, main sends a "--probe-text-scale" run of this same binary to
 * probeTextScale. That child process measures the prompt's ink width under a GSettings keyfile the
 * parent prepared. The parent then compares each width with a baseline measured with no factor
 * set.
 */
#include "app/app_bloc.h"
#include "app/app_widget.h"
#include "app/application.h"
#include "app/shared/models/theme_json.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace velquor;

namespace {
// The fallback pair the rows expect whenever a pair is unusable, written as ARGB with full alpha.
constexpr quint32 kWhite = 0xFFFFFFFF;
constexpr quint32 kViolet = 0xFF4B4BB3;
// A null pointer gives an absent value, so rows can test a missing key apart from an empty string.
std::optional<QString> text(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

// promptInkWidth finds the prompt by exact text comparison, so this must match the screen's text
// character for character.
const QString kPrompt = QStringLiteral("Configure para iniciar o aplicativo!");

// The desktop's text size as GNOME keeps it, in GSettings' keyfile backend.
bool writeTextScaling(const QString& configHome, const QString& factor) {
  // The mkpath result is ignored; if the folders can't be made, the open below fails and the
  // function returns false.
  QDir().mkpath(configHome + QStringLiteral("/glib-2.0/settings"));
  QFile f(configHome + QStringLiteral("/glib-2.0/settings/keyfile"));
  // Truncate makes a second write, while the app runs, replace the earlier factor instead of
  // appending a second group.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray body = "[org/gnome/desktop/interface]\n";
  // An empty factor writes only the group header and leaves the key unset; the baseline probe
  // relies on this.
  if (!factor.isEmpty()) body += "text-scaling-factor=" + factor.toLatin1() + "\n";
  // Success only when every byte of the body was written.
  return f.write(body) == body.size();
}

// Width in pixels of the ink of the start screen's prompt, one line at 1920 px.
int promptInkWidth(QQuickWindow* window) {
  // A stack-based depth-first walk of the item tree, starting at the content item.
  QQuickItem* prompt = nullptr;
  QList<QQuickItem*> pending{window->contentItem()};
  while (!pending.isEmpty() && !prompt) {
    QQuickItem* item = pending.takeLast();
    // Only a visible text item with exactly the prompt's text counts; the first match ends the
    // loop.
    if (item->inherits("QQuickText") && item->isVisible() && item->property("text").toString() == kPrompt) prompt = item;
    pending << item->childItems();
  }
  // -1 means the prompt is not there yet; callers treat any non-positive width as not ready.
  if (!prompt) return -1;
  // The item's box in scene pixels, rounded outward, gives only the rows to scan.
  const QRect box = prompt->mapRectToScene(QRectF(0, 0, prompt->width(), prompt->height())).toAlignedRect();
  const QImage frame = window->grabWindow();
  int first = -1, last = -1;
  // Columns span the whole frame, not just the box, so ink past the item's width still counts;
  // each column is inked if any row of the box in it is darker than grey 96.
  for (int x = 0; x < frame.width(); ++x)
    for (int y = qMax(0, box.top()); y <= qMin(frame.height() - 1, box.bottom()); ++y)
      if (qGray(frame.pixel(x, y)) < 96) {
        if (first < 0) first = x;
        last = x;
        // One dark pixel is enough to mark the column, so the rest of it is skipped.
        break;
      }
  // Inclusive span from the leftmost to the rightmost inked column, gaps between words included:
  // columns 800 to 1119 give 320.
  return first < 0 ? -1 : last - first + 1;
}

// Run in a child process, whose GSettings backend the parent chose: starts the
// application, prints the prompt's ink width, and with a second factor writes
// it to the keyfile and prints the width once the screen has followed.
int probeTextScale(int argc, char** argv) {
  // Called before the QGuiApplication is constructed.
  velquor::Application::prepareEnvironment();
  QGuiApplication qapp(argc, argv);
  // A throwaway settings folder, removed when the probe returns, so the app starts from no saved
  // settings.
  QTemporaryDir settings;
  velquor::Application app({settings.path()});
  // Each failure has its own exit code (2, 3, 4); the parent treats any non-zero code as failure.
  if (!app.start() || !QTest::qWaitForWindowExposed(app.window())) return 2;
  // A fixed 1920 px width keeps the prompt on one line, so widths from different runs compare.
  app.window()->resize(1920, 1080);
  int width = -1;
  // Waits up to 10 s for the prompt to show ink; the assignment inside the lambda keeps the last
  // width seen.
  if (!QTest::qWaitFor([&] { return (width = promptInkWidth(app.window())) > 0; }, 10000)) return 3;
  QTest::qWait(200);
  // Measured again after a short wait, so the printed width comes from a later frame than the
  // first one with ink.
  width = promptInkWidth(app.window());
  std::printf("width=%d\n", width);
  // argv[1] is the probe flag; argv[2], when present, is the factor to switch to while running.
  if (argc > 2) {
    // XDG_CONFIG_HOME was set by the parent, so this rewrites the very keyfile the running app
    // reads.
    if (!writeTextScaling(qEnvironmentVariable("XDG_CONFIG_HOME"), QString::fromLatin1(argv[2]))) return 4;
    int next = width;
    (void)QTest::qWaitFor([&] { return (next = promptInkWidth(app.window())) != width; }, 10000);
    std::printf("width=%d\n", next);
  }
  // Printed widths are flushed so they are in the pipe before the probe returns.
  std::fflush(stdout);
  return 0;
}
}  // namespace

class TestTheme : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the two colour strings and the ARGB values expected back; any unparseable or
  // absent member discards the whole pair.
  void colourPair_data() {
    QTest::addColumn<std::optional<QString>>("primary");
    QTest::addColumn<std::optional<QString>>("secondary");
    QTest::addColumn<quint32>("expectedPrimary");
    QTest::addColumn<quint32>("expectedSecondary");

    QTest::newRow("server pair") << text("112233") << text("a0B0c0") << 0xFF112233u << 0xFFA0B0C0u;
    QTest::newRow("defaults as text") << text("ffffff") << text("4b4bb3") << kWhite << kViolet;
    // The prefix alone is 0xFF: a fully transparent blue, not a failure.
    QTest::newRow("empty text") << text("") << text("000000") << 0x000000FFu << 0xFF000000u;
    // Three digits are not expanded: 0xFFfff.
    QTest::newRow("three digits") << text("fff") << text("4b4bb3") << 0x000FFFFFu << kViolet;
    // Eight digits: only the low 32 bits count, so they are the ARGB value.
    QTest::newRow("eight digits") << text("80123456") << text("4b4bb3") << 0x80123456u << kViolet;
    QTest::newRow("bad secondary discards both") << text("112233") << text("12345g") << kWhite << kViolet;
    QTest::newRow("bad primary discards both") << text("xyz") << text("112233") << kWhite << kViolet;
    QTest::newRow("absent primary") << text(nullptr) << text("112233") << kWhite << kViolet;
    QTest::newRow("absent secondary") << text("112233") << text(nullptr) << kWhite << kViolet;
    // A leading '#' makes the text unparseable, so both colours fall back.
    QTest::newRow("hash prefix is not hex") << text("#112233") << text("112233") << kWhite << kViolet;
    // With the next row, this sets the boundary: fifteen digits are refused, fourteen are read.
    QTest::newRow("too wide for 64 bits") << text("123456789012345") << text("112233") << kWhite << kViolet;
    // The low 32 bits of 0x00000000123456 are 0x00123456, so alpha is zero, not full.
    QTest::newRow("fourteen digits still read") << text("00000000123456") << text("112233") << 0x00123456u << 0xFF112233u;
  }

  void colourPair() {
    QFETCH(std::optional<QString>, primary);
    QFETCH(std::optional<QString>, secondary);
    QFETCH(quint32, expectedPrimary);
    QFETCH(quint32, expectedSecondary);
    // themeColors takes both values together and returns both colours, so a bad member can affect
    // its partner.
    const ThemeColors colors = themeColors({primary, secondary});
    QCOMPARE(colors.primary.rgba(), expectedPrimary);
    QCOMPARE(colors.secondary.rgba(), expectedSecondary);
  }

  void toJsonWritesBothKeysInOrderWithNulls() {
    const ThemeJson theme{QStringLiteral("ffffff"), std::nullopt};
    const QByteArray json = QJsonDocument(theme.toJson()).toJson(QJsonDocument::Compact);
    // Both keys are written in a fixed order, and the absent one is written as null instead of
    // being left out.
    QCOMPARE(json, QByteArray(R"({"CorPrimaria":"ffffff","CorSecundaria":null})"));
  }

  void rootViewFollowsPublishedThemes() {
    auto bloc = std::make_shared<AppBloc>();
    AppWidgetState state(bloc);
    // Before anything is published: white and blue violet.
    QCOMPARE(state.primary().rgba(), kWhite);
    QCOMPARE(state.secondary().rgba(), kViolet);

    QSignalSpy spy(&state, &AppWidgetState::themeChanged);
    bloc->changeTheme({QStringLiteral("1565c0"), QStringLiteral("ffc107")});
    // Straight after changeTheme the old colour is still in place; QTRY below spins the event loop
    // until delivery.
    QCOMPARE(state.primary().rgba(), kWhite);  // delivered after the current event
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(state.primary().rgba(), 0xFF1565C0u);
    QCOMPARE(state.secondary().rgba(), 0xFFFFC107u);
    // The light and dark variants are derived from the published primary, one above and one below
    // it in lightness.
    QVERIFY(state.primaryLight().lightnessF() > state.primary().lightnessF());
    QVERIFY(state.primaryDark().lightnessF() < state.primary().lightnessF());

    // An unusable pair brings the defaults back.
    bloc->changeTheme({QStringLiteral("1565c0"), std::nullopt});
    // A pair with an absent member still emits themeChanged, carrying the defaults.
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(state.primary().rgba(), kWhite);
    QCOMPARE(state.secondary().rgba(), kViolet);
  }

  // A state made after two publishes must end up on the second pair, not the first and not the
  // defaults.
  void aLateRootViewGetsTheLatestTheme() {
    auto bloc = std::make_shared<AppBloc>();
    bloc->changeTheme({QStringLiteral("000001"), QStringLiteral("000002")});
    bloc->changeTheme({QStringLiteral("0000aa"), QStringLiteral("0000bb")});
    AppWidgetState state(bloc);
    QTRY_COMPARE(state.primary().rgba(), 0xFF0000AAu);
    QCOMPARE(state.secondary().rgba(), 0xFF0000BBu);
  }

  void textScaleIsCapped_data() {
    QTest::addColumn<qreal>("system");
    QTest::addColumn<qreal>("used");
    QTest::newRow("1.5 capped") << 1.5 << 1.3;
    QTest::newRow("1.3 kept") << 1.3 << 1.3;
    QTest::newRow("0.8 kept") << 0.8 << 0.8;
    QTest::newRow("1.0 kept") << 1.0 << 1.0;
  }

  // Factors above 1.3 are clamped to 1.3, e.g. 1.5 gives 1.3; lower factors such as 0.8 pass
  // unchanged.
  void textScaleIsCapped() {
    QFETCH(qreal, system);
    QFETCH(qreal, used);
    AppWidgetState state(std::make_shared<AppBloc>());
    state.setSystemTextScale(system);
    QCOMPARE(state.textScale(), used);
  }

  // The desktop's text size reaches the rendered screens, capped at 1.3, from a
  // private GSettings keyfile; without the schema the screens use 1.0.
  void desktopTextSizeReachesTheScreens_data() {
    QTest::addColumn<QString>("factor");
    QTest::addColumn<bool>("schema");
    QTest::addColumn<QString>("followedBy");
    QTest::addColumn<QList<qreal>>("scales");
    QTest::newRow("1.2") << "1.2" << true << QString() << QList<qreal>{1.2};
    QTest::newRow("1.5 capped") << "1.5" << true << QString() << QList<qreal>{1.3};
    QTest::newRow("0.8") << "0.8" << true << QString() << QList<qreal>{0.8};
    QTest::newRow("no schema") << "1.2" << false << QString() << QList<qreal>{1.0};
    QTest::newRow("followed while running") << "1.2" << true << "1.0" << QList<qreal>{1.2, 1.0};
  }

  // The test object lives across rows, so the baseline probe at no factor runs once, on the first
  // row.
  void desktopTextSizeReachesTheScreens() {
    QFETCH(QString, factor);
    QFETCH(bool, schema);
    QFETCH(QString, followedBy);
    QFETCH(QList<qreal>, scales);
    if (baselineWidth_ == 0) {
      const QList<int> base = probe(QString(), true, QString());
      QCOMPARE(base.size(), 1);
      baselineWidth_ = base.first();
    }
    const QList<int> widths = probe(factor, schema, followedBy);
    QCOMPARE(widths.size(), scales.size());
    for (qsizetype n = 0; n < widths.size(); ++n) {
      // Ratio against the baseline, e.g. 384 px over 320 px gives 1.2; the 0.03 tolerance absorbs
      // pixel rounding of the ink.
      const qreal ratio = qreal(widths[n]) / baselineWidth_;
      QVERIFY2(qAbs(ratio - scales[n]) < 0.03,
               qPrintable(QStringLiteral("width %1 against %2 at 1.0: ratio %3, expected %4")
                              .arg(widths[n]).arg(baselineWidth_).arg(ratio).arg(scales[n])));
    }
  }

 private:
  // Starts the probe in a child process with a keyfile GSettings backend in a
  // temporary folder; the widths it printed.
  QList<int> probe(const QString& factor, bool schema, const QString& followedBy) {
    // config holds the keyfile; noData stays empty and serves as the only data folder when schemas
    // must be absent.
    QTemporaryDir config;
    QTemporaryDir noData;
    if (!writeTextScaling(config.path(), factor)) return {};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // Removed so an inherited schema folder cannot bring the schema back in the "no schema" row.
    env.remove(QStringLiteral("GSETTINGS_SCHEMA_DIR"));
    if (!schema) env.insert(QStringLiteral("XDG_DATA_DIRS"), noData.path());  // no schemas at all
    QProcess child;
    child.setProcessEnvironment(env);
    // The child's stderr passes through to the test log; only stdout is captured and parsed.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--probe-text-scale")};
    if (!followedBy.isEmpty()) args << followedBy;
    // Runs this same executable, which main routes to probeTextScale because of the flag.
    child.start(QCoreApplication::applicationFilePath(), args);
    // On a timeout or a non-zero exit the empty list makes the caller's size comparison fail.
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
      qWarning() << "probe failed:" << child.exitCode() << child.readAllStandardOutput();
      return {};
    }
    QList<int> widths;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
      if (line.startsWith("width=")) widths << line.mid(6).toInt();
    return widths;
  }

  // Zero means the baseline has not been measured yet.
  int baselineWidth_ = 0;
};

// The probe flag is checked before any test setup, so the child never runs the test functions.
int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--probe-text-scale") == 0) return probeTextScale(argc, argv);
  QTEST_MAIN_SETUP()
  TestTheme test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_theme.moc"
