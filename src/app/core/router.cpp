/*
 * Keeps the stack of open pages, each one a resolved route paired with a promise that its opener
 * awaits. push resolves a name relative to the current route, enters the page's module in the
 * injector and emits pagePushed. pop removes the top page, leaves its module once no remaining
 * page uses it, and answers the promise with the given value. The root module is entered on
 * construction and never left. The most recently built router is the one reached through current()
 * and create().
 */
#include "router.h"

#include "app/core/logging.h"

#include <QDebug>
#include <QQmlEngine>
#include <QUrlQuery>

#include <algorithm>

namespace velquor {

namespace {
Router* g_router = nullptr;
}

Router::Router(Injector& injector, const Module& root, QObject* parent)
    : QObject(parent), injector_(injector), root_(root) {
  injector_.enter(root_);
  g_router = this;
}

Router::~Router() {
  if (g_router == this) g_router = nullptr;
  // Whoever still waits for a page gets an answer, never a broken future.
  for (auto& entry : stack_) {
    entry.promise->addResult(QVariant());
    entry.promise->finish();
  }
}

// The QML singleton factory hands out the installed router under C++ ownership, so the QML engine
// never deletes it.
Router* Router::create(QQmlEngine*, QJSEngine*) {
  Q_ASSERT_X(g_router, "Router::create", "no router installed");
  QQmlEngine::setObjectOwnership(g_router, QQmlEngine::CppOwnership);
  return g_router;
}

Router* Router::current() { return g_router; }

QString Router::currentRoute() const {
  return stack_.empty() ? QString() : stack_.back().resolved.route;
}

std::optional<Router::Resolved> Router::resolve(const QString& name) const {
  const QString base = currentRoute().isEmpty() ? QStringLiteral("/") : currentRoute();
  // The name resolves like a relative URL against the current route. From /a/b/, "c?x=1" gives
  // path /a/b/c/ once the slash is added, with params {x: "1"}, and "/d" replaces the path.
  const QUrl url = QUrl(QStringLiteral("route:") + base).resolved(QUrl(name));
  if (!url.isValid()) return std::nullopt;
  QString path = url.path();
  if (!path.endsWith(u'/')) path += u'/';

  // The longest mount point that prefixes the path owns it.
  const Module* module = nullptr;
  QString mountPath;
  for (const auto& m : root_.mounts()) {
    if (path.startsWith(m.path) && m.path.size() > mountPath.size()) {
      module = m.module;
      mountPath = m.path;
    }
  }
  if (!module) return std::nullopt;
  // The rest of the path after the mount becomes the module-relative route: path /shop/cart/ under
  // mount /shop/ gives child /cart/.
  const QString child = u'/' + path.mid(mountPath.size());
  for (const auto& r : module->routes()) {
    if (r.path == child) {
      QVariantMap params;
      for (const auto& [k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) params.insert(k, v);
      return Resolved{path, module, r.page, params};
    }
  }
  return std::nullopt;
}

QFuture<QVariant> Router::push(const QString& name) {
  auto promise = std::make_shared<QPromise<QVariant>>();
  promise->start();
  auto resolved = resolve(name);
  if (!resolved) {
    qCWarning(lcApp).noquote() << "Router: unknown route" << name;
    promise->addResult(QVariant());
    promise->finish();
    return promise->future();
  }
  // A module starts with the first of its pages; its bindings are built lazily.
  injector_.enter(*resolved->module);
  stack_.push_back({*resolved, promise});
  emit pagePushed(resolved->page,
                  {{QStringLiteral("route"), resolved->route},
                   {QStringLiteral("params"), resolved->params}});
  emit stackChanged();
  return promise->future();
}

void Router::pop(const QVariant& value) {
  if (!canPop()) return;  // the first page of the stack stays
  Entry entry = std::move(stack_.back());
  stack_.pop_back();
  emit pagePopped();
  emit stackChanged();
  const Module* module = entry.resolved.module;
  const bool stillOpen = std::any_of(stack_.begin(), stack_.end(),
                                     [&](const Entry& e) { return e.resolved.module == module; });
  if (!stillOpen && module != &root_) injector_.leave(*module);
  // Always one result, invalid when the page closed without a value.
  entry.promise->addResult(value);
  entry.promise->finish();
}

std::vector<QString> Router::routes() const {
  std::vector<QString> out;
  for (const auto& m : root_.mounts())
    for (const auto& r : m.module->routes()) {
      // The first character of the route path is dropped before it is joined to the mount path:
      // mount /shop/ and route /cart/ give /shop/cart/.
      QString child = r.path.mid(1);
      out.push_back(m.path + child);
    }
  return out;
}

}  // namespace velquor
