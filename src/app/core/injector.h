#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace velquor {

class Injector;

// Collects the bindings a module offers: lazily built singletons, found by type.
class Binder {
 public:
  using Factory = std::function<QObject*(Injector&)>;

  struct Binding {
    const QMetaObject* type = nullptr;
    Factory factory;
  };

  // Binds Impl; a request for Impl or for any QObject base of it (an interface)
  // is answered by the one instance the factory builds on first use.
  template <class Impl>
  void singleton(std::function<Impl*(Injector&)> factory) {
    bindings_.push_back({&Impl::staticMetaObject,
                         [f = std::move(factory)](Injector& i) -> QObject* { return f(i); }});
  }

  const std::vector<Binding>& bindings() const { return bindings_; }

 private:
  std::vector<Binding> bindings_;
};

// A bundle of bindings and named pages. Feature modules are mounted under a path
// of the root module; their bindings live while one of their pages is open.
class Module {
 public:
  struct PageRoute {
    QString path;  // relative to the mount point, begins and ends with '/'
    QString page;  // QML file name of the screen, e.g. "HomePage.qml"
  };
  struct Mount {
    QString path;  // begins and ends with '/'
    const Module* module;
  };

  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  virtual ~Module() = default;

  virtual QString name() const = 0;
  virtual void binds(Binder&) const {}
  virtual std::vector<PageRoute> routes() const { return {}; }
  virtual std::vector<Mount> mounts() const { return {}; }
};

// The service locator. Every lookup searches the bindings of all live modules.
class Injector {
 public:
  Injector() = default;
  Injector(const Injector&) = delete;
  Injector& operator=(const Injector&) = delete;
  ~Injector();

  // The injector the running application (or the current test) uses.
  static Injector& current();
  static void setCurrent(Injector* injector);

  void enter(const Module& module);
  void leave(const Module& module);
  bool isLive(const Module& module) const;

  template <class T>
  std::shared_ptr<T> get() {
    std::shared_ptr<QObject> object = getObject(&T::staticMetaObject);
    if (!object) return nullptr;
    return std::shared_ptr<T>(object, static_cast<T*>(object.get()));
  }

  std::shared_ptr<QObject> getObject(const QMetaObject* type);
  // Instance of a live binding if it has already been built, without building it.
  std::shared_ptr<QObject> peekObject(const QMetaObject* type) const;

 private:
  struct Slot {
    const QMetaObject* type;
    Binder::Factory factory;
    std::shared_ptr<QObject> instance;
    bool building = false;
  };
  struct Scope {
    const Module* module;
    std::vector<Slot> slots_;
  };
  std::vector<Scope> scopes_;
};

}  // namespace velquor
