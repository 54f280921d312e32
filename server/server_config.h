#pragma once

#include <QHostAddress>
#include "app/shared/models/catalogo.h"
#include "server/access_list.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace velquor::server {

// What the ticket server answers in its configuration, and where it listens.
struct ServerConfig {
  QHostAddress address = QHostAddress::LocalHost;
  quint16 port = 8080;
  QString database;  // a SQLite file, or postgresql://user@host:port/dbname
  QString databasePassword;  // read from database-password-file; never printed

  int modulo = 1;         // "ModuloSenhaPainel": 3 makes the apps fetch catalogs
  int tempo = 30;         // "TempoSenhaPainel": minutes a called ticket stays on the panel
  int empresa = 1;        // "EmpresaIdTavkinDelivery"
  QString corPrimaria = QStringLiteral("1a237e");
  QString corSecundaria = QStringLiteral("ffffff");

  // Who may call the ticket operations (empty: everyone) and who may read
  // /metrics and /status (this machine unless set).
  AccessList allow;
  AccessList monitorAllow = AccessList::loopback();
  int monitorSilence = 10;  // seconds without a poll before a panel is "silencioso"

  // The catalog service stand-in, over HTTPS; off while catalogPort is 0.
  QHostAddress catalogAddress = QHostAddress::LocalHost;
  quint16 catalogPort = 0;
  QString tlsCertificate;
  QString tlsKey;
  QString catalogsFile;  // JSON object: company id -> array of catalogs
};

// Reads the INI file (if any) and then the command line, which wins. Returns
// the error text on failure.
std::optional<QString> loadConfig(const QStringList& arguments, ServerConfig& config);

// The catalogs of each company, read from the catalogs file: a JSON object of
// company id -> array of catalogs, each as the catalog service answers it.
std::optional<QString> loadCatalogs(const QString& path, QMap<qint64, QList<Catalogo>>& catalogs);

}  // namespace velquor::server
