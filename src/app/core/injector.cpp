/*
 * Keeps one scope of lazily built singletons per live module, in the order the modules were
 * entered. enter runs a module's binds once and records empty slots. getObject scans the scopes
 * oldest first and builds an instance on the first request, marking the slot to catch cycles.
 * leave and the destructor drop a scope together with the instances it holds. A single global
 * pointer names the current injector.
 */
#include "injector.h"

#include "app/core/logging.h"

#include <QDebug>
#include <QQmlEngine>

#include <algorithm>

namespace velquor {

namespace {
Injector* g_current = nullptr;
}

Injector::~Injector() {
  // Later modules may hold services of earlier ones: release newest first.
  while (!scopes_.empty()) scopes_.pop_back();
  if (g_current == this) g_current = nullptr;
}

Injector& Injector::current() {
  Q_ASSERT_X(g_current, "Injector::current", "no injector installed");
  return *g_current;
}

void Injector::setCurrent(Injector* injector) { g_current = injector; }

void Injector::enter(const Module& module) {
  // Entering a live module again does nothing, so its singletons are not rebuilt.
  if (isLive(module)) return;
  Binder binder;
  module.binds(binder);
  Scope scope{&module, {}};
  for (const auto& b : binder.bindings()) scope.slots_.push_back({b.type, b.factory, nullptr, false});
  scopes_.push_back(std::move(scope));
}

void Injector::leave(const Module& module) {
  auto it = std::find_if(scopes_.begin(), scopes_.end(),
                         [&](const Scope& s) { return s.module == &module; });
  if (it == scopes_.end()) return;
  // Move out first so a destructor that asks the injector sees a consistent list.
  Scope gone = std::move(*it);
  scopes_.erase(it);
}

bool Injector::isLive(const Module& module) const {
  return std::any_of(scopes_.begin(), scopes_.end(),
                     [&](const Scope& s) { return s.module == &module; });
}

// Matching is by inheritance. The first slot in scope order whose type derives from the requested
// one decides the result, which is null if that slot is unbuilt.
std::shared_ptr<QObject> Injector::peekObject(const QMetaObject* type) const {
  for (const auto& scope : scopes_)
    for (const auto& slot : scope.slots_)
      if (slot.type->inherits(type)) return slot.instance;
  return nullptr;
}

std::shared_ptr<QObject> Injector::getObject(const QMetaObject* type) {
  for (std::size_t s = 0; s < scopes_.size(); ++s) {
    for (std::size_t i = 0; i < scopes_[s].slots_.size(); ++i) {
      if (!scopes_[s].slots_[i].type->inherits(type)) continue;
      if (scopes_[s].slots_[i].instance) return scopes_[s].slots_[i].instance;
      // A slot still building means its own factory, directly or through others, asked for this
      // type again.
      if (scopes_[s].slots_[i].building) {
        qCCritical(lcApp, "Injector: dependency cycle while building %s", type->className());
        return nullptr;
      }
      const Module* owner = scopes_[s].module;
      scopes_[s].slots_[i].building = true;
      // The factory may ask for other services and so change scopes_: find the
      // slot again afterwards instead of holding a reference across the call.
      QObject* raw = scopes_[s].slots_[i].factory(*this);
      auto scopeIt = std::find_if(scopes_.begin(), scopes_.end(),
                                  [&](const Scope& sc) { return sc.module == owner; });
      if (!raw) {
        qCCritical(lcApp, "Injector: the factory of %s returned nothing", type->className());
        if (scopeIt != scopes_.end()) scopeIt->slots_[i].building = false;
        return nullptr;
      }
      // CppOwnership keeps the QML engine from deleting an instance it is handed, leaving its
      // lifetime to the shared_ptr.
      QQmlEngine::setObjectOwnership(raw, QQmlEngine::CppOwnership);
      std::shared_ptr<QObject> instance(raw);
      // The caller still gets a working instance, but it is cached nowhere and dies with its last
      // shared_ptr.
      if (scopeIt == scopes_.end()) return instance;  // module ended meanwhile
      scopeIt->slots_[i].building = false;
      scopeIt->slots_[i].instance = instance;
      return instance;
    }
  }
  qCCritical(lcApp, "Injector: no live module binds %s", type->className());
  return nullptr;
}

}  // namespace velquor
