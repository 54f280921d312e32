#pragma once

#include "injector.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace velquor {

// Navigation by route name over a stack of pages. The stack itself lives here so
// that it can be tested without drawing; the QML StackView mirrors the signals.
class Router : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY stackChanged)
  Q_PROPERTY(int depth READ depth NOTIFY stackChanged)

 public:
  struct Resolved {
    QString route;       // full route, without the query part
    const Module* module;
    QString page;        // QML file of the screen
    QVariantMap params;  // query parameters
  };

  Router(Injector& injector, const Module& root, QObject* parent = nullptr);
  ~Router() override;

  static Router* create(QQmlEngine*, QJSEngine*);
  static Router* current();

  // Resolves a full or relative name ("historico/" from "/teclado/") against the table.
  std::optional<Resolved> resolve(const QString& name) const;

  // Opens the page on top. The future completes with the value given to pop()
  // (an invalid QVariant when none was given).
  QFuture<QVariant> push(const QString& name);
  Q_INVOKABLE void navigate(const QString& name) { push(name); }
  Q_INVOKABLE void pop(const QVariant& value = {});
  Q_INVOKABLE bool canPop() const { return stack_.size() > 1; }

  QString currentRoute() const;
  int depth() const { return static_cast<int>(stack_.size()); }
  std::vector<QString> routes() const;

 signals:
  // properties: "route" (full route) and "params" (query parameters).
  void pagePushed(const QString& page, const QVariantMap& properties);
  void pagePopped();
  void stackChanged();

 private:
  struct Entry {
    Resolved resolved;
    std::shared_ptr<QPromise<QVariant>> promise;
  };

  Injector& injector_;
  const Module& root_;
  std::vector<Entry> stack_;
};

}  // namespace velquor
