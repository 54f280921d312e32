#include "settings_driver.h"

#include <QTest>

namespace settings {

void scrollTo(QQuickItem* item) {
  for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
    if (!p->inherits("QQuickFlickable")) continue;
    auto* content = p->property("contentItem").value<QQuickItem*>();
    const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal maxY = qMax(0.0, p->property("contentHeight").toReal() - p->height());
    const qreal target = qBound(0.0, y - p->height() / 2, maxY);
    if (qFuzzyCompare(p->property("contentY").toReal() + 1, target + 1)) return;
    p->setProperty("contentY", target);
    QTest::qWait(600);  // a moved view swallows a tap until it has settled, as for a finger
    return;
  }
}

void click(AppHarness& h, const char* name) {
  auto* item = h.item(QString::fromUtf8(name));
  QVERIFY2(item, name);
  QTRY_VERIFY(item->isVisible());
  // Pages take no taps while they slide in.
  QTRY_VERIFY(!h.item(QStringLiteral("stack"))->property("busy").toBool());
  scrollTo(item);
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(h.window(), Qt::LeftButton, {}, centre.toPoint());
}

void type(AppHarness& h, const char* field, const QString& text) {
  auto* item = h.item(QString::fromUtf8(field));
  QVERIFY2(item, field);
  scrollTo(item);
  item->forceActiveFocus();
  for (QChar c : text) QTest::keyClick(h.window(), c.toLatin1());
  QTRY_COMPARE(item->property("text").toString(), text);
}

}  // namespace settings
