#pragma once

#include "app/application.h"
#include "server/http_server.h"
#include "server/server_config.h"
#include "server/ticket_api.h"
#include "server/ticket_store.h"

#include <QMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// The whole application as a person meets it: a real settings folder, our real
// ticket server on 127.0.0.1, and the app started exactly as the executable does.
class AppHarness {
 public:
  AppHarness();
  ~AppHarness();

  QString settingsFolder() const { return settings_.path(); }
  // Writes settings before the app starts (and only then: the app locks them).
  void seed(const QMap<QString, QString>& values);
  // The frames' keys in file order, and every value as the file holds it now.
  QStringList writtenKeys() const;
  QMap<QString, QString> storedValues() const;

  // Our ticket server. failConfigRequests: the first n configuration requests
  // answer 500, as a server still starting would.
  velquor::server::ServerConfig& serverConfig() { return serverConfig_; }
  bool startServer(quint16 port = 0);
  void stopServer();
  quint16 serverPort() const { return port_; }
  int configRequests() const { return configRequests_; }
  void failConfigRequests(int n) { failConfig_ = n; }
  // Seeds "ip" and "porta" for our server.
  void seedServerAddress();
  // Calls or withdraws a ticket in the server's store, as a keypad would;
  // the id of the called ticket, or 0 when the store failed.
  qint64 callTicket(const QString& text, qint64 catalogoId = 0);
  bool withdrawTicket(qint64 id);

  bool startApp();
  void stopApp();
  velquor::Application& app() { return *app_; }
  QQuickWindow* window() const { return app_ ? app_->window() : nullptr; }
  QString route() const;
  QString page() const;  // objectName of the page on top
  QQuickItem* item(const QString& objectName) const;
  QObject* object(const QString& objectName) const;

 private:
  QTemporaryDir settings_;
  QTemporaryDir data_;
  velquor::server::ServerConfig serverConfig_;
  std::unique_ptr<velquor::server::TicketStore> store_;
  std::unique_ptr<velquor::server::TicketApi> api_;
  std::unique_ptr<velquor::server::HttpServer> http_;
  quint16 port_ = 0;
  int configRequests_ = 0;
  int failConfig_ = 0;
  std::unique_ptr<velquor::Application> app_;
};
