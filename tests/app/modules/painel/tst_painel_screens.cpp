#include "app/modules/config/presenter/num_senhas_bot_cubit.h"
#include "app/modules/config/presenter/num_senhas_top_cubit.h"
#include "app/modules/config/presenter/orientacao_senha_cubit.h"
#include "app/modules/config/presenter/piscar_senha_cubit.h"
#include "app/modules/home/infra/model/response_catalogos.h"
#include "app/modules/home/presenter/home_bloc.h"
#include "app/modules/painel/presenter/painel_page.h"
#include "app/modules/painel/presenter/painel_zelvar_page.h"
#include "app/modules/painel/presenter/piscada.h"
#include "app/shared/colors_utils.h"
#include "support/app_harness.h"
#include "support/check.h"

#include <QAnimationDriver>
#include <QFontMetricsF>
#include <QQmlComponent>
#include <QQmlContext>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace velquor;

namespace {

Catalogo catalogo(qint64 id, const QString& descricao, std::optional<QString> primaria = QString(),
                  std::optional<QString> secundaria = QString()) {
  Catalogo c;
  c.catalogoId = id;
  c.descricao = descricao;
  c.corPrimaria = std::move(primaria);
  c.corSecundaria = std::move(secundaria);
  return c;
}

// Every visible item under `root` with this objectName, in tree order.
QList<QQuickItem*> visibleNamed(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> out;
  if (!root) return out;
  for (QQuickItem* child : root->childItems()) {
    if (!child->isVisible()) continue;
    if (child->objectName() == name) out << child;
    out << visibleNamed(child, name);
  }
  return out;
}

QString textOf(QQuickItem* item) { return item->property("text").toString(); }

// The theme's normal text size at the text scale of the tests (1).
constexpr qreal kTamanhoTexto = 14;

// The theme's font at 1000 px: its shapes as fractions of the pixel size.
QFontMetricsF fonte1000() {
  QFont font(QStringLiteral("Crossten"));
  font.setBold(true);
  font.setPixelSize(1000);
  return QFontMetricsF(font);
}

// Height of a capital H per pixel of font size: turns the ink of flat-topped
// capitals into the size the text was drawn at.
qreal alturaCapital() { return fonte1000().tightBoundingRect(QStringLiteral("H")).height() / 1000; }

QImage grab(QQuickWindow* window) { return window->grabWindow().convertToFormat(QImage::Format_RGB32); }

// The clock of every animation, moved by hand while it lives: frames are
// taken at known moments of an animation, however slow the machine.
class ManualClock : public QAnimationDriver {
 public:
  ManualClock() { install(); }
  ~ManualClock() override { uninstall(); }
  // Time since the animations last started running.
  qint64 elapsed() const override { return now_ - startedAt_; }
  // Moves the clock to `ms` after the animations started.
  void moveTo(qint64 ms) {
    now_ = startedAt_ + ms;
    advance();
  }
  // Lets the animations that end, end.
  void runOut() {
    for (int i = 0; i < 100 && isRunning(); ++i) {
      moveTo(elapsed() + 1000);
      QCoreApplication::processEvents();
    }
  }

 protected:
  void start() override {
    startedAt_ = now_;
    QAnimationDriver::start();
  }

 private:
  qint64 now_ = 0;
  qint64 startedAt_ = 0;
};

// A frame with `item` drawn and one without it (opacity only, so nothing moves).
std::pair<QImage, QImage> framesWithAndWithout(QQuickWindow* window, QQuickItem* item) {
  const QImage with = grab(window);
  const qreal opacity = item->opacity();
  item->setOpacity(0);
  const QImage without = grab(window);
  item->setOpacity(opacity);
  return {with, without};
}

int colourDistance(QRgb a, QRgb b) {
  return std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
}

// A set of pixels of a frame, and their bounds.
struct Mask {
  explicit Mask(QSize size) : width(size.width()), height(size.height()), marks(size_t(width) * height, 0) {}
  bool at(int x, int y) const { return marks[size_t(y) * width + x] != 0; }
  void set(int x, int y) {
    marks[size_t(y) * width + x] = 1;
    bounds |= QRect(x, y, 1, 1);
  }
  int width, height;
  std::vector<uchar> marks;
  QRect bounds;
};

// The ink of an item: the pixels where the frames with and without it differ
// (within `area`, when one is given). Every touched pixel, or, for measuring
// shapes, the pixels at least half covered: then a glyph's edge lies where
// its outline does.
enum class Coverage { Any, Half };
Mask inkOf(const std::pair<QImage, QImage>& frames, QRect area = {}, Coverage coverage = Coverage::Any) {
  const auto& [with, without] = frames;
  area = area.isNull() ? with.rect() : area & with.rect();
  const auto forEachPixel = [&](auto&& f) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      const auto* a = reinterpret_cast<const QRgb*>(with.constScanLine(y));
      const auto* b = reinterpret_cast<const QRgb*>(without.constScanLine(y));
      for (int x = area.left(); x <= area.right(); ++x) f(x, y, colourDistance(a[x], b[x]));
    }
  };
  int threshold = 48;
  if (coverage == Coverage::Half) {
    int full = 0;
    forEachPixel([&](int, int, int d) { full = std::max(full, d); });
    threshold = full / 2;
  }
  Mask ink(with.size());
  forEachPixel([&](int x, int y, int d) {
    if (d > threshold) ink.set(x, y);
  });
  return ink;
}

// The rows of ink, as [top, bottom] runs separated by blank rows.
QList<std::pair<int, int>> inkRows(const Mask& ink) {
  QList<std::pair<int, int>> runs;
  for (int y = ink.bounds.top(); y <= ink.bounds.bottom(); ++y) {
    bool any = false;
    for (int x = ink.bounds.left(); x <= ink.bounds.right() && !any; ++x) any = ink.at(x, y);
    if (!any) continue;
    if (!runs.isEmpty() && runs.last().second == y - 1)
      runs.last().second = y;
    else
      runs.append({y, y});
  }
  return runs;
}

// The pixels reachable from `seed` through colours close to `colour`.
Mask floodFill(const QImage& image, QPoint seed, QRgb colour) {
  Mask region(image.size());
  std::vector<QPoint> todo;
  const auto take = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height() || region.at(x, y)) return;
    if (colourDistance(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x], colour) > 40) return;
    region.set(x, y);
    todo.push_back({x, y});
  };
  take(seed.x(), seed.y());
  while (!todo.empty()) {
    const QPoint p = todo.back();
    todo.pop_back();
    take(p.x() + 1, p.y());
    take(p.x() - 1, p.y());
    take(p.x(), p.y() + 1);
    take(p.x(), p.y() - 1);
  }
  return region;
}

// Space between a line's edges and its ink, against what the theme's text
// size gives: `space` logical pixels added beside a row laid out at that size
// and scaled with it, plus the outer glyphs' own side bearings.
[[nodiscard]] bool checkSideSpace(const Mask& ink, const QRectF& line, qreal space, QChar first, QChar last) {
  const qreal drawnSize = ink.bounds.height() / alturaCapital();
  const qreal fator = drawnSize / kTamanhoTexto;
  const QFontMetricsF m = fonte1000();
  const qreal left = ink.bounds.left() - line.left();
  const qreal right = line.right() - (ink.bounds.right() + 1);
  const qreal expectedLeft = space * fator + m.leftBearing(first) * drawnSize / 1000;
  const qreal expectedRight = space * fator + m.rightBearing(last) * drawnSize / 1000;
  HELPER_VERIFY2(qAbs(left - expectedLeft) <= 2 && qAbs(right - expectedRight) <= 2,
           qPrintable(QStringLiteral("space %1 | %2 against %3 | %4 (text drawn at %5 px)")
                          .arg(left).arg(right).arg(expectedLeft).arg(expectedRight).arg(drawnSize)));
  return true;
}

}  // namespace

// The panel screens inside the running application, against our ticket server.
class TestPainelScreens : public QObject {
  Q_OBJECT

 private slots:
  void init() { h = std::make_unique<AppHarness>(); }
  void cleanup() { h.reset(); }

  // The ticket tiles' two lines, as drawn.
  void tilesSplitTheList_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("lower");  // empty: no lower line
    QTest::newRow("3+5 of ten") << 3 << 5 << 10 << "A - B - C" << "D - E - F - G - H";
    QTest::newRow("3+5 of two") << 3 << 5 << 2 << "A - B" << "";
    QTest::newRow("1+5 of three") << 1 << 5 << 3 << "A" << "B - C";
    QTest::newRow("2+0 of ten") << 2 << 0 << 10 << "A - B" << "";
    QTest::newRow("1+1 of one") << 1 << 1 << 1 << "A" << "";
    QTest::newRow("2+3 of four") << 2 << 3 << 4 << "A - B" << "C - D";
  }
  void tilesSplitTheList() {
    QFETCH(int, n);
    QFETCH(int, m);
    QFETCH(int, count);
    QFETCH(QString, main);
    QFETCH(QString, lower);
    QVERIFY(h->startApp());
    QStringList textos;
    for (int i = 0; i < count; ++i) textos << QString(QChar('A' + i));
    auto tiles = makeTiles(textos, n, m, false);
    QVERIFY(tiles);

    QString drawn;
    for (const char* name : {"senhaAtual", "separadorAtual", "senhaPrincipal"})
      for (QQuickItem* t : visibleNamed(tiles.get(), QLatin1String(name))) drawn += textOf(t);
    QCOMPARE(drawn, main);
    QString drawnLower;
    for (QQuickItem* t : visibleNamed(tiles.get(), QStringLiteral("senhaInferior"))) drawnLower += textOf(t);
    QCOMPARE(drawnLower, lower);

    auto* mainLine = tiles->findChild<QQuickItem*>(QStringLiteral("linhaPrincipal"));
    auto* mainRow = tiles->findChild<QQuickItem*>(QStringLiteral("rowPrincipal"));
    // Without a lower line the main line takes the whole area; it always fits both ways.
    QCOMPARE(mainLine->height(), lower.isEmpty() ? tiles->height() : tiles->height() / 2);
    const QRectF fitted = mainRow->mapRectToItem(mainLine, mainRow->boundingRect());
    QVERIFY(fitted.width() <= mainLine->width() + 0.5 && fitted.height() <= mainLine->height() + 0.5);
    QVERIFY(qAbs(fitted.width() - mainLine->width()) < 0.5 || qAbs(fitted.height() - mainLine->height()) < 0.5);
    if (!lower.isEmpty()) {
      auto* lowerLine = tiles->findChild<QQuickItem*>(QStringLiteral("linhaInferior"));
      auto* lowerRow = tiles->findChild<QQuickItem*>(QStringLiteral("rowInferior"));
      const QRectF lowerFitted = lowerRow->mapRectToItem(lowerLine, lowerRow->boundingRect());
      QVERIFY(lowerFitted.width() <= lowerLine->width() + 0.5 && lowerFitted.height() <= lowerLine->height() + 0.5);
      QVERIFY(qAbs(lowerFitted.width() - lowerLine->width()) < 0.5 ||
              qAbs(lowerFitted.height() - lowerLine->height()) < 0.5);
    }
  }

  // The main line keeps 3 px of space on each side at the theme's text size,
  // scaled with the glyphs: a share of a glyph, not a few pixels of the cell.
  void mainLineKeepsItsSideSpace_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("m");
    QTest::addColumn<QStringList>("textos");
    QTest::newRow("three, no lower line") << 3 << 0 << QStringList{"HE", "EH", "TE"};
    QTest::newRow("two over a lower line") << 2 << 2 << QStringList{"HTE", "ETH", "H", "E"};
    QTest::newRow("one long ticket") << 1 << 0 << QStringList{"EHTEHTEHTEH"};
  }
  void mainLineKeepsItsSideSpace() {
    QFETCH(int, n);
    QFETCH(int, m);
    QFETCH(QStringList, textos);
    QVERIFY(h->startApp());
    h->window()->resize(1000, 700);
    auto tiles = makeTiles(textos, n, m, false);
    QVERIFY(tiles);
    auto* mainLine = tiles->findChild<QQuickItem*>(QStringLiteral("linhaPrincipal"));
    const QRectF line = mainLine->mapRectToScene(mainLine->boundingRect());
    const Mask ink = inkOf(framesWithAndWithout(h->window(), tiles.get()), line.toAlignedRect(), Coverage::Half);
    QVERIFY(!ink.bounds.isEmpty());
    // These lines are wide for their height: the row meets the line's sides.
    const QString mainText = textos.mid(0, n).join(QString());
    QVERIFY(checkSideSpace(ink, line, 3, mainText.front(), mainText.back()));
  }

  // The lower line keeps the same side space when its width limits it, and a
  // short one stops at the line's height instead of being cut by it.
  void lowerLineFitsWithItsSideSpace_data() {
    QTest::addColumn<QStringList>("textos");
    QTest::addColumn<bool>("wide");
    QTest::newRow("five across") << QStringList{"H", "HTE", "ETH", "HTE", "ETH", "ETH"} << true;
    QTest::newRow("one short ticket") << QStringList{"H", "E"} << false;
  }
  void lowerLineFitsWithItsSideSpace() {
    QFETCH(QStringList, textos);
    QFETCH(bool, wide);
    QVERIFY(h->startApp());
    h->window()->resize(1000, 700);
    auto tiles = makeTiles(textos, 1, 5, false);
    QVERIFY(tiles);
    auto* lowerLine = tiles->findChild<QQuickItem*>(QStringLiteral("linhaInferior"));
    const QRectF line = lowerLine->mapRectToScene(lowerLine->boundingRect());
    const Mask ink = inkOf(framesWithAndWithout(h->window(), tiles.get()), line.toAlignedRect(), Coverage::Half);
    QVERIFY(!ink.bounds.isEmpty());
    if (wide) {
      QVERIFY(checkSideSpace(ink, line, 3, QChar(u'H'), QChar(u'H')));
    } else {
      // Whole glyphs, clear of the line's top and bottom.
      QVERIFY2(ink.bounds.top() > line.top() + 1 && ink.bounds.bottom() + 1 < line.bottom() - 1,
               qPrintable(QStringLiteral("glyphs %1..%2 in a line %3..%4")
                              .arg(ink.bounds.top()).arg(ink.bounds.bottom()).arg(line.top()).arg(line.bottom())));
    }
  }

  // Only the current ticket's text blinks: its glyphs, as drawn, go from the
  // colour to darken(colour, 0.9) in 600 ms along a straight line and back in
  // another 600 ms, over and over; everything else in the frame stays put.
  // Off, nothing animates at all.
  void onlyTheCurrentTextBlinks_data() {
    QTest::addColumn<bool>("piscar");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
  }
  void onlyTheCurrentTextBlinks() {
    QFETCH(bool, piscar);
    QVERIFY(h->startApp());
    QTRY_VERIFY(h->item(QStringLiteral("configPrompt"))->isVisible());  // the start screen at rest
    ManualClock clock;
    // Whatever the start screen still animates, run to its end: the blink must
    // not start the animations, which would redraw at every frame.
    QTRY_VERIFY((clock.runOut(), !clock.isRunning()));
    // The blink's own time, moved by hand.
    static qint64 agora = 5000;
    Piscada::usarRelogio([] { return agora; });
    const auto restore = qScopeGuard([] { Piscada::usarRelogio(nullptr); });
    const qint64 inicio = agora;
    auto tiles = makeTiles({"HH", "B", "C", "D"}, 2, 2, piscar);
    QVERIFY(tiles);
    // Animations start on queued calls, one queued by the other.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QVERIFY(!clock.isRunning());
    auto* piscada = tiles->findChild<Piscada*>(QStringLiteral("piscada"));
    QVERIFY(piscada);
    QCOMPARE(piscada->esperando(), piscar);

    const QColor cor(QStringLiteral("#ffd54f"));
    const QColor escuro = darken(cor, 0.9);
    auto* atual = visibleNamed(tiles.get(), QStringLiteral("senhaAtual")).value(0);
    QVERIFY(atual);
    const QImage first = grab(h->window());
    const QRect area = atual->mapRectToScene(atual->boundingRect()).toAlignedRect() & first.rect();
    // The glyphs' inside, where they cover whole pixels: the colour itself.
    QList<QPoint> inside;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (colourDistance(first.pixel(x, y), cor.rgb()) <= 2) inside << QPoint(x, y);
    QVERIFY2(inside.size() > 1000, qPrintable(QString::number(inside.size())));

    // Moments of two periods, with the share of the way to the dark shade.
    const std::pair<int, double> moments[] = {{100, 1 / 6.}, {300, 0.5},  {450, 0.75}, {600, 1},     {750, 0.75},
                                              {900, 0.5},    {1100, 1 / 6.}, {1200, 0}, {1500, 0.5}, {1800, 1},
                                              {2100, 0.5},   {2400, 0}};
    for (const auto& [ms, way] : moments) {
      agora = inicio + ms;
      piscada->atualizar();
      const QImage frame = grab(h->window());
      const double share = piscar ? way : 0;
      const QRgb expected = qRgb(qRound(cor.red() + (escuro.red() - cor.red()) * share),
                                 qRound(cor.green() + (escuro.green() - cor.green()) * share),
                                 qRound(cor.blue() + (escuro.blue() - cor.blue()) * share));
      int worst = 0;
      QPoint where;
      for (const QPoint p : std::as_const(inside)) {
        const int d = colourDistance(frame.pixel(p), expected);
        if (d > worst) worst = d, where = p;
      }
      QVERIFY2(worst <= 8, qPrintable(QStringLiteral("at %1 ms: %2 where %3 was expected (%4 off)")
                                          .arg(ms).arg(QColor(frame.pixel(where)).name(), QColor(expected).name())
                                          .arg(worst)));
      int moved = 0;
      for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
          if (!area.contains(x, y) && frame.pixel(x, y) != first.pixel(x, y)) ++moved;
      QVERIFY2(moved == 0, qPrintable(QStringLiteral("at %1 ms %2 pixels changed beside the current text").arg(ms).arg(moved)));
    }
  }

  void columnsAreHalfTheCatalogsRoundedUp_data() {
    QTest::addColumn<int>("catalogos");
    QTest::addColumn<int>("colunas");
    const int expected[] = {1, 1, 2, 2, 3, 3, 4};
    for (int n = 1; n <= 7; ++n) QTest::newRow(qPrintable(QString::number(n))) << n << expected[n - 1];
  }
  void columnsAreHalfTheCatalogsRoundedUp() {
    QFETCH(int, catalogos);
    QFETCH(int, colunas);
    QCOMPARE(PainelPageState::colunasPara(catalogos), colunas);
  }

  void catalogColours_data() {
    QTest::addColumn<std::optional<QString>>("cor");
    QTest::addColumn<QString>("shown");  // empty: the theme's colour
    QTest::newRow("RRGGBB") << std::optional<QString>("1b5e20") << "#1B5E20";
    QTest::newRow("empty") << std::optional<QString>("") << "";
    QTest::newRow("null") << std::optional<QString>() << "";
    QTest::newRow("with #") << std::optional<QString>("#1b5e20") << "";
    QTest::newRow("eight digits") << std::optional<QString>("ff1b5e20") << "";
    QTest::newRow("not hex") << std::optional<QString>("verde!") << "";
  }
  void catalogColours() {
    QFETCH(std::optional<QString>, cor);
    QFETCH(QString, shown);
    QCOMPARE(PainelPageState::corCatalogo(cor), shown);
  }

  void sizeFlex_data() {
    QTest::addColumn<int>("tickets");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("weight");
    QTest::newRow("one ticket") << 1 << 5 << 12;
    QTest::newRow("M=3, ten tickets") << 10 << 3 << 8;
    QTest::newRow("M=5, five tickets") << 5 << 5 << 12;
    QTest::newRow("M=5, four tickets") << 4 << 5 << 8;
    QTest::newRow("M=5, two tickets") << 2 << 5 << 3;
    QTest::newRow("M=5, three tickets") << 3 << 5 << 6;
    QTest::newRow("M=4, six tickets") << 6 << 4 << 10;
    QTest::newRow("M=0, six tickets") << 6 << 0 << 12;
    QTest::newRow("M=1, nine tickets") << 9 << 1 << 3;
    QTest::newRow("no tickets") << 0 << 3 << 12;
  }
  void sizeFlex() {
    QFETCH(int, tickets);
    QFETCH(int, m);
    QFETCH(int, weight);
    QCOMPARE(PainelZelvarPageState::sizeFlexPara(tickets, m), weight);
  }

  // The single layout until catalogs are there; one cell per catalog, at most two rows.
  void layoutFollowsTheCatalogs_data() {
    QTest::addColumn<int>("catalogos");
    QTest::newRow("empty list: single") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("five") << 5;
  }
  void layoutFollowsTheCatalogs() {
    QFETCH(int, catalogos);
    QVERIFY(openPanel("/painel/"));
    const qint64 id = h->callTicket(QStringLiteral("12"), 2);
    QList<Catalogo> list;
    for (int i = 1; i <= catalogos; ++i) list << catalogo(i, QStringLiteral("Guichê %1").arg(i));
    h->app().injector().get<HomeBloc>()->changeListaCatalogos(
        ResponseState::success(ResponseCatalogos{1, QStringLiteral("ok"), list}));
    h->window()->resize(1200, 800);
    auto* state = h->object(QStringLiteral("painelState"));
    QTRY_COMPARE(state->property("senhas").toList().size(), 1);
    QTRY_COMPARE(state->property("hasCatalogos").toBool(), catalogos > 0);
    auto* layout = h->item(QStringLiteral("painelLayout"))->property("item").value<QQuickItem*>();
    if (catalogos == 0) {
      QCOMPARE(layout->objectName(), QStringLiteral("layoutUnico"));
      return;
    }
    QCOMPARE(layout->objectName(), QStringLiteral("layoutCatalogos"));
    QCOMPARE(layout->property("columns").toInt(), PainelPageState::colunasPara(catalogos));
    QTRY_COMPARE(visibleNamed(layout, QStringLiteral("celula")).size(), catalogos);
    const auto cells = visibleNamed(layout, QStringLiteral("celula"));
    const qreal height = layout->height();
    QCOMPARE(cells.first()->height(), catalogos == 1 ? height : height / 2);
    // Only catalog 2 has a ticket; every cell has its description and footer.
    for (QQuickItem* cell : cells) {
      QCOMPARE(visibleNamed(cell, QStringLiteral("descricao")).size(), 1);
      QCOMPARE(visibleNamed(cell, QStringLiteral("rodape")).size(), 1);
      const bool hasTicket = cell->property("modelData").toMap().value("catalogoId").toLongLong() == 2;
      QCOMPARE(visibleNamed(cell, QStringLiteral("senhasCatalogo")).size(), hasTicket ? 1 : 0);
    }
    QVERIFY(id > 0);
  }

  // The title band takes one tenth of the card, one eighth when vertical.
  void orientationSizesTheTitleBand_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("parts");
    QTest::newRow("horizontal") << false << 10;
    QTest::newRow("vertical") << true << 8;
  }
  void orientationSizesTheTitleBand() {
    QFETCH(bool, vertical);
    QFETCH(int, parts);
    QVERIFY(openPanel("/painel/", {{"orientacao", vertical ? "vertical" : "horizontal"}}));
    h->callTicket(QStringLiteral("7"));
    auto* senhas = h->item(QStringLiteral("senhasUnico"));
    QTRY_VERIFY(senhas && senhas->isVisible());
    auto* card = h->item(QStringLiteral("layoutUnico"));
    QCOMPARE(senhas->y(), card->height() / parts);
  }

  // The hidden tap area covers the panel with the settings screen; the panel
  // keeps polling underneath and is there again on return.
  void tapAreaOpensTheSettings() {
    QVERIFY(openPanel("/painel/"));
    h->callTicket(QStringLiteral("31"));
    auto* state = h->object(QStringLiteral("painelState"));
    QTRY_COMPARE(state->property("senhas").toList().size(), 1);
    // A page still sliding in takes no taps; on a busy machine the list can be
    // there first.
    QTRY_VERIFY(!h->item(QStringLiteral("stack"))->property("busy").toBool());
    QTest::mouseClick(h->window(), Qt::LeftButton, {}, QPoint(h->window()->width() - 5, h->window()->height() - 5));
    QTest::qWait(200);
    QCOMPARE(h->route(), QStringLiteral("/painel/"));  // not the tap area
    QTest::mouseClick(h->window(), Qt::LeftButton, {}, QPoint(12, h->window()->height() - 240));
    QTRY_COMPARE(h->route(), QStringLiteral("/config/"));
    h->callTicket(QStringLiteral("32"));
    QTRY_COMPARE(state->property("senhas").toList().size(), 2);
    h->app().router().pop();
    QTRY_COMPARE(h->page(), QStringLiteral("painelPage"));
  }

  // The branded panel: upper case, the name plate's margin, the previous
  // tickets' band and its direction.
  void brandedPanel_data() {
    QTest::addColumn<QStringList>("called");  // oldest first
    QTest::addColumn<int>("m");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QString>("atual");
    QTest::addColumn<QStringList>("anteriores");
    QTest::addColumn<int>("margem");
    QTest::newRow("one ticket") << QStringList{"ana"} << 3 << false << "ANA" << QStringList{} << 20;
    QTest::newRow("7 characters") << QStringList{"b", "abcdefg"} << 3 << false << "ABCDEFG" << QStringList{"B"} << 20;
    QTest::newRow("8 characters, vertical") << QStringList{"c", "b", "abcdefgh"} << 3 << true << "ABCDEFGH"
                                            << QStringList{"B", "C"} << 35;
    QTest::newRow("M=0") << QStringList{"3", "2", "1"} << 0 << false << "1" << QStringList{} << 20;
  }
  void brandedPanel() {
    QFETCH(QStringList, called);
    QFETCH(int, m);
    QFETCH(bool, vertical);
    QFETCH(QString, atual);
    QFETCH(QStringList, anteriores);
    QFETCH(int, margem);
    h->serverConfig().empresa = 401;
    QVERIFY(openPanel("/painel/zelvar/", {{"numSenhasBot", QString::number(m)}, {"orientacao", vertical ? "vertical" : "horizontal"}}));
    for (const QString& t : called) h->callTicket(t);
    auto* state = h->object(QStringLiteral("painelZelvarState"));
    QTRY_COMPARE(state->property("atual").toString(), atual);
    QCOMPARE(state->property("anteriores").toStringList(), anteriores);
    QCOMPARE(state->property("margemDireita").toInt(), margem);
    QCOMPARE(textOf(h->item(QStringLiteral("senhaAtual"))), atual);
    auto* band = h->item(QStringLiteral("anteriores"));
    QCOMPARE(band->isVisible(), !anteriores.isEmpty());
    const auto shown = visibleNamed(band, QStringLiteral("senhaAnterior"));
    QCOMPARE(shown.size(), anteriores.size());
    if (shown.size() >= 2) {
      // Stacked when vertical, side by side when horizontal; the band is laid
      // out on the next frame.
      const auto stacked = [&] {
        const QPointF a = shown[0]->mapToItem(band, shown[0]->boundingRect().center());
        const QPointF b = shown[1]->mapToItem(band, shown[1]->boundingRect().center());
        return qAbs(a.x() - b.x()) < 0.5 && qAbs(a.y() - b.y()) >= 0.5;
      };
      const auto sideBySide = [&] {
        const QPointF a = shown[0]->mapToItem(band, shown[0]->boundingRect().center());
        const QPointF b = shown[1]->mapToItem(band, shown[1]->boundingRect().center());
        return qAbs(a.y() - b.y()) < 0.5 && qAbs(a.x() - b.x()) >= 0.5;
      };
      if (vertical)
        QTRY_VERIFY(stacked());
      else
        QTRY_VERIFY(sideBySide());
    }
  }

  // The current ticket's glyphs lie inside the name plate's inner edge, at
  // any length and screen shape. The inner edge is found on the frame itself:
  // the plate's inner colour, read from its artwork, reached from the box's
  // centre without crossing the plate's border.
  void namePlateHoldsTheTicket_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("ticket");
    QTest::newRow("1 character, alone") << QStringList{} << "7";
    QTest::newRow("4 characters, after five") << QStringList{"a016", "b203", "a017", "c088", "a018"} << "a015";
    QTest::newRow("10 characters, after one") << QStringList{"b1"} << "ABCDEFGHIJ";
  }
  void namePlateHoldsTheTicket() {
    QFETCH(QStringList, before);
    QFETCH(QString, ticket);
    h->serverConfig().empresa = 401;
    QVERIFY(openPanel("/painel/zelvar/", {{"numSenhasBot", "5"}}));
    for (const QString& t : before) h->callTicket(t);
    h->callTicket(ticket);
    auto* state = h->object(QStringLiteral("painelZelvarState"));
    QTRY_COMPARE(state->property("atual").toString(), ticket.toUpper());
    const QRgb inner = QImage(QStringLiteral(":/assets/images/nomezelvards.png")).pixel(600, 200);

    for (const QSize size : {QSize(1920, 1080), QSize(1024, 600), QSize(1080, 1920)}) {
      const QByteArray where = QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toLatin1();
      QVERIFY(settle(h->item(QStringLiteral("layoutUnico")), size));
      auto* placa = h->item(QStringLiteral("placaImagem"));
      QVERIFY(placa);
      const auto frames = framesWithAndWithout(h->window(), h->item(QStringLiteral("senhaAtual")));
      const Mask ink = inkOf(frames);
      QVERIFY2(!ink.bounds.isEmpty(), where.constData());

      const QPoint centre = placa->mapToScene(placa->boundingRect().center()).toPoint();
      QVERIFY2(colourDistance(frames.second.pixel(centre), inner) <= 40, where.constData());
      const Mask plate = floodFill(frames.second, centre, inner);
      const QRect plateBounds = plate.bounds;
      int outside = 0;
      for (int y = ink.bounds.top(); y <= ink.bounds.bottom(); ++y)
        for (int x = ink.bounds.left(); x <= ink.bounds.right(); ++x)
          if (ink.at(x, y) && !plate.at(x, y)) ++outside;
      // The flood stayed on the plate: its border closes it off from the
      // background, whose top is close to the plate's inner colour.
      QVERIFY2(plateBounds.width() < size.width() && plateBounds.top() > 0, where.constData());
      QVERIFY2(outside == 0, qPrintable(QStringLiteral("%1: %2 glyph pixels off the plate; glyphs %3,%4 %5x%6, "
                                                       "plate %7,%8 %9x%10")
                                            .arg(QLatin1String(where)).arg(outside)
                                            .arg(ink.bounds.x()).arg(ink.bounds.y())
                                            .arg(ink.bounds.width()).arg(ink.bounds.height())
                                            .arg(plateBounds.x()).arg(plateBounds.y())
                                            .arg(plateBounds.width()).arg(plateBounds.height())));
      QVERIFY2(plateBounds.adjusted(1, 1, -1, -1).contains(ink.bounds), where.constData());

      // The logo is never cut by a narrow window's edges.
      auto* logo = h->item(QStringLiteral("logo"));
      const qreal logoWidth = logo->property("paintedWidth").toReal();
      const qreal logoLeft = logo->mapToScene(QPointF((logo->width() - logoWidth) / 2, 0)).x();
      QVERIFY2(logoWidth > 0 && logoLeft >= 0 && logoLeft + logoWidth <= size.width(),
               qPrintable(QStringLiteral("%1: logo from %2, %3 wide").arg(QLatin1String(where)).arg(logoLeft).arg(logoWidth)));
    }
  }

  // The previous tickets, stacked: one line every 1.3 times the font size (the
  // font's own line height is 0.92 of its size).
  void previousTicketsLineHeight() {
    h->serverConfig().empresa = 401;
    QVERIFY(openPanel("/painel/zelvar/", {{"numSenhasBot", "3"}, {"orientacao", "vertical"}}));
    for (const char* t : {"HE", "TE", "EH", "HT"}) h->callTicket(QLatin1String(t));
    QTRY_COMPARE(h->object(QStringLiteral("painelZelvarState"))->property("anteriores").toStringList().size(), 3);
    auto* band = h->item(QStringLiteral("anteriores"));
    QVERIFY(settle(band, QSize(1080, 1920)));
    const auto rows = inkRows(inkOf(framesWithAndWithout(h->window(), band), {}, Coverage::Half));
    QCOMPARE(rows.size(), 3);
    const qreal capital = rows[0].second - rows[0].first + 1;
    const qreal drawnSize = capital / alturaCapital();
    for (int i = 1; i < rows.size(); ++i) {
      const qreal pitch = rows[i].first - rows[i - 1].first;
      QVERIFY2(qAbs(pitch / drawnSize - 1.3) < 0.03, qPrintable(QString::number(pitch / drawnSize)));
    }
  }

  // The previous tickets side by side fill the width, leaving the 2 px around
  // the group, scaled with the text, at its sides.
  void previousTicketsSideSpace() {
    h->serverConfig().empresa = 401;
    QVERIFY(openPanel("/painel/zelvar/", {{"numSenhasBot", "5"}}));
    for (const char* t : {"HTE", "ETH", "TEH", "HET", "EHT", "THE"}) h->callTicket(QLatin1String(t));
    QTRY_COMPARE(h->object(QStringLiteral("painelZelvarState"))->property("anteriores").toStringList().size(), 5);
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 600)}) {
      auto* band = h->item(QStringLiteral("anteriores"));
      QVERIFY(settle(band, size));
      const Mask ink = inkOf(framesWithAndWithout(h->window(), band), {}, Coverage::Half);
      QVERIFY(!ink.bounds.isEmpty());
      // Shown newest first: EHT ... HTE.
      QVERIFY(checkSideSpace(ink, band->mapRectToScene(band->boundingRect()), 2, QLatin1Char('E'), QLatin1Char('E')));
    }
  }

  // Pictures of the screens at both sizes, when a folder is given.
  void pictures() {
    const QString dir = qEnvironmentVariable("VELQUOR_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("VELQUOR_SCREENSHOT_DIR not set");
    QVERIFY(openPanel("/painel/", {{"numSenhasTop", "3"}, {"numSenhasBot", "5"}, {"piscar", "false"}}));
    for (const char* t : {"101", "102", "103"}) h->callTicket(QLatin1String(t));
    QTRY_COMPARE(h->object(QStringLiteral("painelState"))->property("senhas").toList().size(), 3);
    QVERIFY(shoot(dir, "painel-3-senhas"));
    for (const char* t : {"104", "105", "106", "A107", "108", "109", "110"}) h->callTicket(QLatin1String(t));
    QTRY_COMPARE(h->object(QStringLiteral("painelState"))->property("senhas").toList().size(), 10);
    QVERIFY(shoot(dir, "painel-10-senhas"));

    const QList<Catalogo> list{catalogo(1, QStringLiteral("Caixa"), QStringLiteral("0d47a1"), QStringLiteral("ffffff")),
                               catalogo(2, QStringLiteral("Atendimento"), QStringLiteral("1b5e20"), QStringLiteral("fff59d")),
                               catalogo(3, QStringLiteral("Preferencial"), QStringLiteral("b71c1c"), QStringLiteral("ffffff")),
                               catalogo(4, QStringLiteral("Retirada"), QString(), QString()),
                               catalogo(5, QStringLiteral("Cadastro"), QStringLiteral("4a148c"), QStringLiteral("e1bee7"))};
    h->app().injector().get<HomeBloc>()->changeListaCatalogos(
        ResponseState::success(ResponseCatalogos{1, QStringLiteral("ok"), list}));
    for (const auto& [text, cat] : std::initializer_list<std::pair<const char*, int>>{
             {"C12", 1}, {"C13", 1}, {"A40", 2}, {"P7", 3}, {"A41", 2}, {"C14", 1}, {"P8", 3}, {"A42", 2}})
      h->callTicket(QLatin1String(text), cat);
    QTRY_VERIFY(h->object(QStringLiteral("painelState"))->property("hasCatalogos").toBool());
    QTRY_COMPARE(h->object(QStringLiteral("painelState"))->property("senhas").toList().size(), 18);
    QVERIFY(shoot(dir, "painel-5-catalogos"));
  }

  void brandedPictures() {
    const QString dir = qEnvironmentVariable("VELQUOR_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("VELQUOR_SCREENSHOT_DIR not set");
    h->serverConfig().empresa = 401;
    h->serverConfig().corPrimaria = QStringLiteral("0b2a4a");
    h->serverConfig().corSecundaria = QStringLiteral("f5b400");
    QVERIFY(openPanel("/painel/zelvar/", {{"numSenhasBot", "5"}}));
    h->callTicket(QStringLiteral("a015"));
    QTRY_COMPARE(h->object(QStringLiteral("painelZelvarState"))->property("atual").toString(), QStringLiteral("A015"));
    QVERIFY(shoot(dir, "zelvar-1-senha"));
    for (const char* t : {"a016", "b203", "a017", "c088", "a018"}) h->callTicket(QLatin1String(t));
    QTRY_COMPARE(h->object(QStringLiteral("painelZelvarState"))->property("anteriores").toStringList().size(), 5);
    QVERIFY(shoot(dir, "zelvar-6-senhas"));
  }

 private:
  [[nodiscard]] bool openPanel(const char* route, const QMap<QString, QString>& settings = {}) {
    HELPER_VERIFY(h->startServer());
    h->seedServerAddress();
    // A window, not the whole (offscreen) screen, so the pictures get their sizes.
    h->seed({{"fullscreen", "false"}});
    if (!settings.isEmpty()) h->seed(settings);
    HELPER_VERIFY(h->startApp());
    HELPER_TRY_COMPARE(h->route(), QString::fromLatin1(route));
    HELPER_TRY_VERIFY(h->page().startsWith(QStringLiteral("painel")));
    return true;
  }

  // The window at `size`, with `item`, as wide as the window, in place (the
  // page's entrance has ended).
  [[nodiscard]] bool settle(QQuickItem* item, QSize size) {
    h->window()->resize(size);
    HELPER_TRY_COMPARE(item->mapRectToScene(item->boundingRect()), QRectF(QPointF(0, item->mapToScene({}).y()),
                                                                     QSizeF(size.width(), item->height())));
    return true;
  }

  // A ticket tiles element of 800 x 400 in the application's window.
  std::unique_ptr<QQuickItem> makeTiles(const QStringList& textos, int n, int m, bool piscar) {
    QQmlComponent component(&h->app().engine(), QUrl(QStringLiteral("qrc:/Velquor/Senhas.qml")));
    auto* object = component.createWithInitialProperties({{"textos", textos},
                                                          {"numSenhasTop", n},
                                                          {"numSenhasBot", m},
                                                          {"piscar", piscar},
                                                          {"cor", QColor(QStringLiteral("#ffd54f"))},
                                                          {"width", 800},
                                                          {"height", 400}});
    if (!object) qWarning() << component.errors();
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item) item->setParentItem(h->window()->contentItem());
    return std::unique_ptr<QQuickItem>(item);
  }

  [[nodiscard]] bool shoot(const QString& dir, const char* name) {
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 600)}) {
      h->window()->resize(size);
      QTest::qWait(500);
      HELPER_VERIFY(h->window()->grabWindow().save(
          QStringLiteral("%1/%2-%3x%4.png").arg(dir, QLatin1String(name)).arg(size.width()).arg(size.height())));
    }
    return true;
  }

  std::unique_ptr<AppHarness> h;
};

QTEST_MAIN(TestPainelScreens)
#include "tst_painel_screens.moc"
