#include "app/app_bloc.h"
#include "app/app_widget.h"
#include "app/shared/models/theme_json.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace velquor;

namespace {
constexpr quint32 kWhite = 0xFFFFFFFF;
constexpr quint32 kViolet = 0xFF4B4BB3;
std::optional<QString> text(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }
}  // namespace

class TestTheme : public QObject {
  Q_OBJECT

 private slots:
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
    QTest::newRow("hash prefix is not hex") << text("#112233") << text("112233") << kWhite << kViolet;
    QTest::newRow("too wide for 64 bits") << text("123456789012345") << text("112233") << kWhite << kViolet;
    QTest::newRow("fourteen digits still read") << text("00000000123456") << text("112233") << 0x00123456u << 0xFF112233u;
  }

  void colourPair() {
    QFETCH(std::optional<QString>, primary);
    QFETCH(std::optional<QString>, secondary);
    QFETCH(quint32, expectedPrimary);
    QFETCH(quint32, expectedSecondary);
    const ThemeColors colors = themeColors({primary, secondary});
    QCOMPARE(colors.primary.rgba(), expectedPrimary);
    QCOMPARE(colors.secondary.rgba(), expectedSecondary);
  }

  void toJsonWritesBothKeysInOrderWithNulls() {
    const ThemeJson theme{QStringLiteral("ffffff"), std::nullopt};
    const QByteArray json = QJsonDocument(theme.toJson()).toJson(QJsonDocument::Compact);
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
    QCOMPARE(state.primary().rgba(), kWhite);  // delivered after the current event
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(state.primary().rgba(), 0xFF1565C0u);
    QCOMPARE(state.secondary().rgba(), 0xFFFFC107u);
    QVERIFY(state.primaryLight().lightnessF() > state.primary().lightnessF());
    QVERIFY(state.primaryDark().lightnessF() < state.primary().lightnessF());

    // An unusable pair brings the defaults back.
    bloc->changeTheme({QStringLiteral("1565c0"), std::nullopt});
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(state.primary().rgba(), kWhite);
    QCOMPARE(state.secondary().rgba(), kViolet);
  }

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

  void textScaleIsCapped() {
    QFETCH(qreal, system);
    QFETCH(qreal, used);
    AppWidgetState state(std::make_shared<AppBloc>());
    state.setSystemTextScale(system);
    QCOMPARE(state.textScale(), used);
  }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
