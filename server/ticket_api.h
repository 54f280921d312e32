#pragma once

#include "server/http_server.h"
#include "server/server_config.h"
#include "server/ticket_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMap>

#include <functional>

namespace velquor::server {

// The ticket server's operations over HTTP, at the paths the apps call.
class TicketApi {
 public:
  using Clock = std::function<QDateTime()>;

  TicketApi(TicketStore& store, const ServerConfig& config, Clock clock = &QDateTime::currentDateTime);

  HttpResponse handle(const HttpRequest& request);

 private:
  HttpResponse configuracoes();
  HttpResponse senhasPainel();
  HttpResponse historico(const QByteArray& count);
  HttpResponse lancar(const HttpRequest& request);
  HttpResponse retirar(const HttpRequest& request);

  TicketStore& store_;
  const ServerConfig& config_;
  Clock clock_;
};

// The catalog service stand-in: POST .../listarcatalogos {"EmpresaId": n}.
class CatalogApi {
 public:
  explicit CatalogApi(QMap<qint64, QJsonArray> catalogs) : catalogs_(std::move(catalogs)) {}
  HttpResponse handle(const HttpRequest& request) const;

 private:
  QMap<qint64, QJsonArray> catalogs_;
};

inline constexpr char kTicketPrefix[] = "/datasnap/rest/TServerMethods/";
inline constexpr char kCatalogPath[] = "/scripts64/tavkindeliveryweb64.dll/listarcatalogos";

}  // namespace velquor::server
