#pragma once

#include "server/server_config.h"
#include "server/ticket_api.h"
#include "server/ticket_store.h"
#include "support/app_harness.h"
#include "support/fake_server.h"
#include "support/test_pki.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// Our ticket server's operations (real store, real API) behind a scriptable
// HTTP front: any request can be answered differently or later, and every
// request is kept. The clock is fixed unless moved.
class KeypadServer {
 public:
  KeypadServer();

  bool start();
  quint16 port() const { return http_.port(); }
  velquor::server::ServerConfig& config() { return config_; }
  velquor::server::TicketStore& store() { return store_; }

  QDateTime now;  // what the server takes as the current time
  // Returns an answer to use instead of the API's, or nothing.
  std::function<std::optional<FakeAnswer>(const SeenRequest&)> override;
  int delayMs = 0;  // for every answer of the API

  // Calls a ticket directly in the store, at `now`; returns its id.
  qint64 call(const QString& text, qint64 catalogoId = 0);
  void withdraw(qint64 id);

  // Requests whose path ends with the operation ("lancarsenhapainel", ...).
  QList<SeenRequest> requests(const QString& operation) const;

 private:
  QTemporaryDir dir_;
  velquor::server::ServerConfig config_;
  velquor::server::TicketStore store_;
  std::unique_ptr<velquor::server::TicketApi> api_;
  FakeServer http_;
};

// The catalog service over HTTPS, trusted through the application's
// environment settings while this object lives.
class CatalogService {
 public:
  explicit CatalogService(QMap<qint64, QList<velquor::Catalogo>> catalogs);
  ~CatalogService();
  bool ok() const { return ok_; }

 private:
  TestPki pki_;
  QMap<qint64, QList<velquor::Catalogo>> catalogs_;
  FakeServer http_;
  bool ok_ = false;
};

// The app as an attendant uses it. The actions return whether they got
// through; the test checks it (QVERIFY(keypad::click(...))).
namespace keypad {
// The named item on the page on top, else anywhere in the window; also finds
// items made by views and loaders, which are no QObject children.
QQuickItem* find(AppHarness& h, const QString& objectName);
QQuickItem* findIn(QQuickItem* root, const QString& objectName);
// Waits for the page to settle, then clicks the centre of the named item.
[[nodiscard]] bool click(AppHarness& h, const QString& objectName);
[[nodiscard]] bool clickItem(AppHarness& h, QQuickItem* item);
// Focuses the named field and types the text key by key.
[[nodiscard]] bool type(AppHarness& h, const QString& objectName, const QString& text);
// Drags horizontally across an item by `dx`, in small steps as a finger would.
[[nodiscard]] bool drag(AppHarness& h, QQuickItem* item, qreal dx);
bool settled(AppHarness& h);
// The history screen's visible rows, top to bottom, and the row of a ticket.
QList<QQuickItem*> historyRows(AppHarness& h);
QQuickItem* historyRow(AppHarness& h, qint64 id);
// Drags a row across half its width; true when its action stays open.
bool openSwipe(AppHarness& h, QQuickItem* row, int direction);
// A tap where the action pane lies: the left half after a drag to the right,
// the right half after one to the left.
[[nodiscard]] bool pressSwipeAction(AppHarness& h, QQuickItem* row, int direction);
// Leaves full screen and gives the window that size.
[[nodiscard]] bool resize(AppHarness& h, QSize size);
// A picture of the window at each size, when VELQUOR_SCREENSHOT_DIR is set;
// `afterResize` readies the window at each size and says whether it could.
[[nodiscard]] bool shoot(AppHarness& h, const QString& name, const std::function<bool()>& afterResize = {});
}  // namespace keypad
