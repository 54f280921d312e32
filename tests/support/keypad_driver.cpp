/*
 * Drives the application through its window as an attendant would, and stands up the servers it
 * talks to. KeypadServer sends each request through the real TicketApi, over a store in a
 * temporary SQLite file, with a clock the test can move; an override can replace any answer, and
 * delayMs postpones all API answers. CatalogService answers catalog queries over TLS and points
 * the app at itself through environment variables while it lives. The keypad functions find items
 * on the top page, wait for the page stack to settle, then send mouse and key events to the
 * window.
 */
#include "keypad_driver.h"

#include "support/check.h"

#include <QTest>

#include <algorithm>
#include <exception>

using namespace velquor;

KeypadServer::KeypadServer() {
  // A fixed time, so tickets called in the store and those handled by the API share one clock
  // until the test changes now.
  now = QDateTime(QDate(2026, 12, 16), QTime(9, 5, 3));
  config_.modulo = 1;
  config_.tempo = 30;
  config_.empresa = 402;
  config_.corPrimaria = QStringLiteral("1a237e");
  config_.corSecundaria = QStringLiteral("ffd54f");
  store_.open(dir_.filePath(QStringLiteral("tickets.sqlite")));
  // The API reads the clock through this lambda, so assigning now later also moves the API's time.
  api_ = std::make_unique<server::TicketApi>(store_, config_, [this] { return now; });
  http_.setHandler([this](const SeenRequest& seen) {
    // An override that returns an answer skips the API; one that returns nothing falls through to
    // it.
    if (override)
      if (auto answer = override(seen)) return *answer;
    server::HttpRequest r;
    r.method = seen.method;
    r.path = seen.path.toUtf8();
    r.body = seen.body;
    // The header is stored under a lower-case name, and a request without a Content-Type carries
    // no such header.
    if (!seen.contentType.isEmpty()) r.headers.insert("content-type", seen.contentType);
    const server::HttpResponse response = api_->handle(r);
    FakeAnswer answer{response.status, response.body, response.contentType};
    // delayMs is read on each request, so a change applies to the next answers; answers already
    // scheduled keep their delay.
    answer.delayMs = delayMs;
    return answer;
  });
}

bool KeypadServer::start() { return http_.start(); }

qint64 KeypadServer::call(const QString& text, qint64 catalogoId) {
  // The ticket is stamped with now and the config's tempo; when the store returns nothing, the
  // result is -1 instead of an id.
  const auto t = store_.call(text, catalogoId, now, config_.tempo);
  return t ? t->id : -1;
}

void KeypadServer::withdraw(qint64 id) { store_.withdraw(id, now); }

QList<SeenRequest> KeypadServer::requests(const QString& operation) const {
  QList<SeenRequest> out;
  // Matches the operation anywhere in the path and keeps the arrival order.
  for (const SeenRequest& r : http_.requests())
    if (r.path.contains(operation)) out << r;
  return out;
}

CatalogService::CatalogService(QMap<qint64, QList<Catalogo>> catalogs) : catalogs_(std::move(catalogs)) {
  // Without certificates or a listening TLS server, the handler and the environment are never set
  // and ok_ stays false.
  if (!pki_.ok() || !http_.startTls(pki_.serverCertificate(), pki_.serverKey())) return;
  // Answers as the catalog service does: the company's catalogs, or code 2.
  http_.setHandler([this](const SeenRequest& seen) {
    // Stays -1 for an unreadable body or a missing or non-integer EmpresaId; unless the map holds
    // -1, that gives an empty list and code 2.
    qint64 id = -1;
    try {
      const Json body = Json::parse(seen.body);
      const Json* empresa = body.isObject() ? body.find(u"EmpresaId") : nullptr;
      if (empresa && empresa->type() == Json::Type::Integer) id = empresa->toInteger();
    } catch (const std::exception&) {
    }
    Json answer = Json::object();
    Json lista = Json::array();
    for (const Catalogo& c : catalogs_.value(id)) lista.append(c.toJson());
    // Example: with catalogs {402: [a, b]}, EmpresaId 402 gets code 1 and two entries, while
    // EmpresaId 7 gets code 2 and an empty list.
    answer.insert(QStringLiteral("CodigoRetorno"), catalogs_.contains(id) ? 1 : 2);
    answer.insert(QStringLiteral("Mensagem"), QStringLiteral("Catálogos"));
    answer.insert(QStringLiteral("Catalogos"), lista);
    return FakeServer::json(answer.serialize());
  });
  qputenv("VELQUOR_CATALOG_URL", http_.httpsBase().toUtf8());
  qputenv("VELQUOR_CATALOG_CA_FILE", pki_.caFile().toUtf8());
  ok_ = true;
}

// The variables are removed even when the constructor stopped before setting them.
CatalogService::~CatalogService() {
  qunsetenv("VELQUOR_CATALOG_URL");
  qunsetenv("VELQUOR_CATALOG_CA_FILE");
}

namespace keypad {

// Goes depth-first over childItems, checking each child before its subtree, so the first match in
// that order wins.
QQuickItem* findIn(QQuickItem* root, const QString& objectName) {
  if (!root) return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == objectName) return child;
    if (auto* found = findIn(child, objectName)) return found;
  }
  return nullptr;
}

QQuickItem* find(AppHarness& h, const QString& objectName) {
  if (!h.window()) return nullptr;
  auto* stack = h.window()->findChild<QQuickItem*>(QStringLiteral("stack"));
  // currentItem of the stack is the page on top; searching it first prefers its item over one of
  // the same name on a page below.
  if (auto* top = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr)
    if (auto* found = findIn(top, objectName)) return found;
  // Falls back to the whole window tree, which covers items outside the stack.
  return findIn(h.window()->contentItem(), objectName);
}

bool settled(AppHarness& h) {
  auto* stack = h.item(QStringLiteral("stack"));
  // busy holds while the stack runs a transition; a missing stack counts as not settled.
  return stack && !stack->property("busy").toBool();
}

bool clickItem(AppHarness& h, QQuickItem* item) {
  HELPER_VERIFY(item);
  HELPER_TRY_VERIFY(item->isVisible());
  // Pages take no taps while they slide in.
  HELPER_TRY_VERIFY(settled(h));
  // The click goes to the window at the item's centre in scene coordinates, so whatever lies on
  // top at that point receives it.
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(h.window(), Qt::LeftButton, {}, centre.toPoint());
  return true;
}

bool click(AppHarness& h, const QString& objectName) {
  QQuickItem* item = nullptr;
  // The assignment inside the wait lets the loop retry find until the item exists, and keeps the
  // last result for clickItem.
  HELPER_TRY_VERIFY((item = find(h, objectName)) != nullptr);
  return clickItem(h, item);
}

bool type(AppHarness& h, const QString& objectName, const QString& text) {
  QQuickItem* item = nullptr;
  HELPER_TRY_VERIFY((item = find(h, objectName)) != nullptr);
  item->forceActiveFocus();
  // Each character becomes one key click, sent by its Latin-1 code to the focused item.
  for (QChar c : text) QTest::keyClick(h.window(), c.toLatin1());
  return true;
}

bool drag(AppHarness& h, QQuickItem* item, qreal dx) {
  HELPER_VERIFY(item);
  HELPER_TRY_VERIFY(settled(h));
  // From near the edge the drag moves away from, so it stays inside the window.
  const QPointF start = item->mapToScene(QPointF(item->width() * (dx > 0 ? 0.15 : 0.85), item->height() / 2));
  QTest::mousePress(h.window(), Qt::LeftButton, {}, start.toPoint());
  // Twelve moves 16 ms apart, each one a twelfth of dx, spread the drag over about 200 ms instead
  // of one jump.
  const int steps = 12;
  for (int i = 1; i <= steps; ++i) {
    QTest::mouseMove(h.window(), (start + QPointF(dx * i / steps, 0)).toPoint(), 16);
  }
  QTest::mouseRelease(h.window(), Qt::LeftButton, {}, (start + QPointF(dx, 0)).toPoint(), 16);
  return true;
}

QList<QQuickItem*> historyRows(AppHarness& h) {
  QList<QQuickItem*> out;
  auto* list = find(h, QStringLiteral("historicoList"));
  if (!list) return out;
  // Rows are children of the list's contentItem; only visible rows named with the linha: prefix
  // are kept.
  auto* content = list->property("contentItem").value<QQuickItem*>();
  for (QQuickItem* child : content->childItems())
    if (child->objectName().startsWith(u"linha:") && child->isVisible()) out << child;
  // Sorted by y, so the result follows screen order and not childItems order.
  std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
  return out;
}

QQuickItem* historyRow(AppHarness& h, qint64 id) {
  for (QQuickItem* row : historyRows(h))
    if (row->objectName().endsWith(QStringLiteral(":%1").arg(id))) return row;
  return nullptr;
}

bool openSwipe(AppHarness& h, QQuickItem* row, int direction) {
  if (!row) return false;
  // Example: direction -1 on a row 500 wide drags it 300 to the left.
  if (!drag(h, row, direction * row->width() * 0.6)) return false;
  auto* swipe = row->property("swipe").value<QObject*>();
  // The fixed wait lets the swipe come to rest before complete is read.
  QTest::qWait(400);
  return swipe->property("complete").toBool();
}

bool pressSwipeAction(AppHarness& h, QQuickItem* row, int direction) {
  HELPER_VERIFY(row);
  HELPER_TRY_VERIFY(settled(h));
  // Example: after a drag to the right (direction 1) on a row 400 wide, the tap lands at x 100,
  // inside the pane opened on the left.
  const QPointF at(direction > 0 ? row->width() * 0.25 : row->width() * 0.75, row->height() / 2);
  QTest::mouseClick(h.window(), Qt::LeftButton, {}, row->mapToScene(at).toPoint());
  return true;
}

bool resize(AppHarness& h, QSize size) {
  HELPER_VERIFY(h.window());
  // Leaves maximized or full-screen state first, so that resize takes effect.
  h.window()->setWindowState(Qt::WindowNoState);
  h.window()->resize(size);
  HELPER_TRY_COMPARE(h.window()->size(), size);
  // Waiting on the content item as well ensures the scene is laid out at the new size before the
  // caller goes on.
  HELPER_TRY_COMPARE(h.window()->contentItem()->size(), QSizeF(size));
  return true;
}

bool shoot(AppHarness& h, const QString& name, const std::function<bool()>& afterResize) {
  const QString dir = qEnvironmentVariable("VELQUOR_SCREENSHOT_DIR");
  // Without the variable nothing is captured and the call succeeds, so tests can call shoot in
  // every run.
  if (dir.isEmpty()) return true;
  // Files are named name-WIDTHxHEIGHT.png, e.g. home-1024x600.png for the name home; the window is
  // left at the last size.
  for (const QSize size : {QSize(1920, 1080), QSize(1024, 600)}) {
    if (!resize(h, size)) return false;
    // The pause lets layouts follow the new size before afterResize runs and the window is
    // grabbed.
    QTest::qWait(400);
    if (afterResize && !afterResize()) return false;
    HELPER_VERIFY(h.window()->grabWindow().save(
        QStringLiteral("%1/%2-%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height())));
  }
  return true;
}

}  // namespace keypad
