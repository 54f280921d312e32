/*
 * Checks that darken and lighten move lightness by the given amount, and that hue, saturation and
 * alpha survive the change. The rows show a default step of 0.1 in both directions. Results are
 * clamped at black and white.
 */
#include "app/shared/colors_utils.h"

#include <QTest>

using namespace velquor;

class TestColors : public QObject {
  Q_OBJECT

 private slots:
  void lightnessMoves_data() {
    QTest::addColumn<QColor>("input");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("lightness");
    QTest::newRow("white darkened 0.9") << QColor(Qt::white) << true << 0.9 << 0.1;
    QTest::newRow("black darkened stays black") << QColor(Qt::black) << true << 0.1 << 0.0;
    QTest::newRow("white lightened stays white") << QColor(Qt::white) << false << 0.1 << 1.0;
    QTest::newRow("mid grey darkened default") << QColor::fromHslF(0, 0, 0.5f) << true << 0.1 << 0.4;
    QTest::newRow("mid grey lightened") << QColor::fromHslF(0, 0, 0.5f) << false << 0.1 << 0.6;
    // Any colour of lightness 0.9 or less goes to black with 0.9.
    QTest::newRow("blue to black") << QColor::fromRgba(0xFF4B4BB3) << true << 0.9 << 0.0;
  }

  void lightnessMoves() {
    QFETCH(QColor, input);
    QFETCH(bool, dark);
    QFETCH(double, amount);
    QFETCH(double, lightness);
    // Lightening rows always use the default, so their amount column only records the 0.1 they
    // expect.
    const QColor out = dark ? darken(input, amount) : lighten(input);
    QVERIFY2(qAbs(out.lightnessF() - lightness) < 0.005,
             qPrintable(QStringLiteral("lightness %1").arg(out.lightnessF())));
  }

  void hueSaturationAndOpacityAreKept_data() {
    QTest::addColumn<QColor>("input");
    QTest::newRow("opaque violet") << QColor::fromRgba(0xFF4B4BB3);
    QTest::newRow("half transparent orange") << QColor::fromRgba(0x80FF8800);
    QTest::newRow("teal") << QColor::fromRgba(0xFF00897B);
  }

  void hueSaturationAndOpacityAreKept() {
    QFETCH(QColor, input);
    // Both defaults and an explicit small step are checked the same way.
    for (const QColor out : {darken(input), lighten(input), darken(input, 0.05)}) {
      QCOMPARE(out.alpha(), input.alpha());
      QVERIFY(qAbs(out.hslHueF() - input.hslHueF()) < 0.01);
      QVERIFY(qAbs(out.hslSaturationF() - input.hslSaturationF()) < 0.02);
    }
    // E.g. a colour at lightness 0.5 must reach 0.4 after darken and 0.6 after lighten, within
    // 0.005.
    QVERIFY(qAbs(darken(input).lightnessF() - (input.lightnessF() - 0.1)) < 0.005);
    QVERIFY(qAbs(lighten(input).lightnessF() - (input.lightnessF() + 0.1)) < 0.005);
  }
};

QTEST_GUILESS_MAIN(TestColors)
#include "tst_colors.moc"
