/*
 * Drives the full application against an in-process ticket server. seed writes settings through
 * its own LocalStorageHive before the app starts, and startServer opens a SQLite store in data_
 * and wraps the API in a handler that counts configuration requests and can fail a set number of
 * them with 500. startApp and stopApp create and destroy the Application, and stopApp waits until
 * the app's settings store has actually been released. The lookup helpers search the window by
 * objectName, trying the top page first.
 */
#include "app_harness.h"

#include "app/shared/localstorage/local_storage_hive.h"

#include <QFile>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace velquor;

AppHarness::AppHarness() {
  serverConfig_.modulo = 1;
  serverConfig_.empresa = 402;
  serverConfig_.corPrimaria = QStringLiteral("1a237e");
  serverConfig_.corSecundaria = QStringLiteral("ffd54f");
}

// The app is stopped first; stopApp waits until the settings store has been released before the
// server goes away.
AppHarness::~AppHarness() {
  stopApp();
  stopServer();
}

// Each put is awaited synchronously with QCoro::waitFor, so every value is stored before the call
// returns.
void AppHarness::seed(const QMap<QString, QString>& values) {
  LocalStorageHive store(settings_.path());
  QCoro::waitFor(store.whenOpen());
  for (auto it = values.begin(); it != values.end(); ++it) QCoro::waitFor(store.put(it.key(), it.value()));
}

void AppHarness::seedServerAddress() {
  // port_ is only set by startServer, so this should follow a successful start.
  seed({{QStringLiteral("ip"), QStringLiteral("127.0.0.1")}, {QStringLiteral("porta"), QString::number(port_)}});
}

// Reads the raw store file: each record is a 4-byte little-endian length, a type byte, a
// key-length byte, then the key. Keys come back in file order with repeats, and a missing file
// gives an empty list.
QStringList AppHarness::writtenKeys() const {
  QFile f(settings_.filePath(QStringLiteral("db.hive")));
  QStringList keys;
  if (!f.open(QIODevice::ReadOnly)) return keys;
  const QByteArray bytes = f.readAll();
  // length(4) type(1) keylen(1) key ...; the checksum was checked by the store.
  for (qsizetype at = 0; at + 6 <= bytes.size();) {
    // The top byte is widened to quint32 before the 24-bit shift, because a quint8 is promoted to
    // int and a high bit would overflow the signed shift.
    const quint32 length = quint8(bytes[at]) | quint8(bytes[at + 1]) << 8 | quint8(bytes[at + 2]) << 16 |
                           quint32(quint8(bytes[at + 3])) << 24;
    // The length < 8 check also stops a zero length from looping forever, and the bound check
    // stops at a truncated last record.
    if (length < 8 || at + length > bytes.size()) break;
    keys << QString::fromUtf8(bytes.mid(at + 6, quint8(bytes[at + 5])));
    at += length;
  }
  return keys;
}

// Reads a fixed list of eleven keys. Empty values are left out, so an empty value looks the same
// as a key that was never stored.
QMap<QString, QString> AppHarness::storedValues() const {
  LocalStorageHive store(settings_.path());
  QMap<QString, QString> out;
  if (!QCoro::waitFor(store.whenOpen())) return out;
  for (const char* key : {"ip", "porta", "tipoApp", "tipoTeclado", "orientacao", "piscar", "fullscreen",
                          "numSenhasTop", "numSenhasBot", "som", "voz"}) {
    const QString value = QCoro::waitFor(store.get(QString::fromLatin1(key)));
    if (!value.isEmpty()) out.insert(QString::fromLatin1(key), value);
  }
  return out;
}

// Port 0 gives a free port and port_ records the one actually bound. The store file stays in
// data_, so a later start reopens the same tickets.
bool AppHarness::startServer(quint16 port) {
  store_ = std::make_unique<server::TicketStore>();
  if (!store_->open(data_.filePath(QStringLiteral("tickets.sqlite")))) return false;
  api_ = std::make_unique<server::TicketApi>(*store_, serverConfig_);
  http_ = std::make_unique<server::HttpServer>([this](const server::HttpRequest& r) {
    // Every configuration request is counted. While failConfig_ is above 0, each one uses up a
    // failure and gets a 500 with "{}" without reaching the API.
    if (r.path.endsWith("ConfiguracoesSenhaPainel")) {
      ++configRequests_;
      if (failConfig_ > 0) {
        --failConfig_;
        return server::HttpResponse{500, "application/json", "{}"};
      }
    }
    return api_->handle(r);
  });
  if (!http_->listen(QHostAddress::LocalHost, port)) return false;
  port_ = http_->port();
  return true;
}

// Writes straight to the store, bypassing HTTP, with the current time and the configured tempo;
// returns 0 when no server is running or the call fails.
qint64 AppHarness::callTicket(const QString& text, qint64 catalogoId) {
  if (!store_) return 0;
  const auto stored = store_->call(text, catalogoId, QDateTime::currentDateTime(), serverConfig_.tempo);
  return stored ? stored->id : 0;
}

bool AppHarness::withdrawTicket(qint64 id) {
  if (!store_) return false;
  const auto done = store_->withdraw(id, QDateTime::currentDateTime());
  return done && *done == server::TicketStore::Withdrawal::Done;
}

// The HTTP server goes first, and the store goes last because the API holds a reference to it.
void AppHarness::stopServer() {
  http_.reset();
  api_.reset();
  store_.reset();
}

bool AppHarness::startApp() {
  app_ = std::make_unique<Application>(Application::Options{settings_.path()});
  if (!app_->start()) return false;
  return QTest::qWaitForWindowExposed(app_->window());
}

void AppHarness::stopApp() {
  if (!app_) return;
  // The weak reference is taken before the app is destroyed, so the loop below can see when the
  // last owner lets go.
  std::weak_ptr<QObject> store = app_->injector().peekObject(&LocalStorageHive::staticMetaObject);
  app_.reset();
  // Pages and requests torn down with the window go on later turns of the
  // loop; the settings lock is free only once the last of them has let go.
  const bool released = QTest::qWaitFor(
      [&] {
        // Deferred deletes are flushed on every poll, so objects scheduled with deleteLater are
        // freed before expired() is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return store.expired();
      },
      5000);
  if (!released) qWarning("the settings store outlived the application");
}

QString AppHarness::route() const { return app_ ? app_->router().currentRoute() : QString(); }

QString AppHarness::page() const {
  auto* stack = item(QStringLiteral("stack"));
  // The visible page is the stack's currentItem property.
  auto* top = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
  return top ? top->objectName() : QString();
}

QQuickItem* AppHarness::item(const QString& objectName) const {
  return qobject_cast<QQuickItem*>(object(objectName));
}

QObject* AppHarness::object(const QString& objectName) const {
  auto* w = window();
  if (!w) return nullptr;
  // The page on top first, so that a name used by several pages finds the visible one.
  auto* stack = w->findChild<QQuickItem*>(QStringLiteral("stack"));
  if (auto* top = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr)
    if (auto* found = top->findChild<QObject*>(objectName)) return found;
  return w->findChild<QObject*>(objectName);
}
