/*
 * Drives the settings screen with real mouse and key events on the harness window, finding items
 * by object name and scrolling each one into view first.
 */
#include "settings_driver.h"

#include "support/check.h"

#include <QTest>

namespace settings {

// Only the nearest Flickable ancestor moves. It is scrolled so that the item's top sits mid-view,
// bounded to 0..contentHeight-height. Example: an item at y 900 in a view 400 high with content
// 1600 high gives a target of 700.
void scrollTo(QQuickItem* item) {
  for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
    if (!p->inherits("QQuickFlickable")) continue;
    auto* content = p->property("contentItem").value<QQuickItem*>();
    const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal maxY = qMax(0.0, p->property("contentHeight").toReal() - p->height());
    const qreal target = qBound(0.0, y - p->height() / 2, maxY);
    // Adding 1 to both sides lets qFuzzyCompare work when the target is 0. A view already in place
    // skips the settling wait.
    if (qFuzzyCompare(p->property("contentY").toReal() + 1, target + 1)) return;
    p->setProperty("contentY", target);
    QTest::qWait(600);  // a moved view swallows a tap until it has settled, as for a finger
    return;
  }
}

bool click(AppHarness& h, const char* name) {
  auto* item = h.item(QString::fromUtf8(name));
  HELPER_VERIFY2(item, name);
  HELPER_TRY_VERIFY(item->isVisible());
  // Pages take no taps while they slide in.
  HELPER_TRY_VERIFY(!h.item(QStringLiteral("stack"))->property("busy").toBool());
  scrollTo(item);
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(h.window(), Qt::LeftButton, {}, centre.toPoint());
  return true;
}

bool type(AppHarness& h, const char* field, const QString& text) {
  auto* item = h.item(QString::fromUtf8(field));
  HELPER_VERIFY2(item, field);
  scrollTo(item);
  item->forceActiveFocus();
  // QChar::toLatin1 gives 0 for characters outside Latin-1; the compare below then waits for the
  // field's text to equal the whole string.
  for (QChar c : text) QTest::keyClick(h.window(), c.toLatin1());
  HELPER_TRY_COMPARE(item->property("text").toString(), text);
  return true;
}

}  // namespace settings
