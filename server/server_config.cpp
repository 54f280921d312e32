/*
 * Builds the server's settings from an optional INI file and the command line, and reads the
 * catalogs file. loadConfig parses the options, copies INI values into a map keyed by long option
 * name, and lets command-line values overwrite them. Each value is then checked and written into
 * the caller's ServerConfig. Checks stop at the first bad value, so fields handled before it stay
 * changed. loadCatalogs clears the map it is given and fills it from a JSON object of company id
 * to catalog arrays.
 */
#include "server_config.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "app/shared/json/json.h"
#include "app/shared/json/json_read_error.h"
#include "server/ticket_store.h"

#include <QSettings>
#include <QStandardPaths>

#include <cctype>
#include <cstdio>

namespace velquor::server {

namespace {

// Takes exactly six hex digits with no leading '#', so "1a237e" passes and "#1a237e" (seven
// characters) fails; a character outside Latin-1 converts to 0 and fails isxdigit.
bool isColour(const QString& s) {
  if (s.size() != 6) return false;
  for (QChar c : s)
    if (!isxdigit(c.toLatin1())) return false;
  return true;
}

// Writes out only when the text is an integer within min..max inclusive. For example, port "70000"
// or "80a" returns the message and leaves out untouched.
std::optional<QString> setInt(const QString& name, const QString& text, int min, int max, int& out) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (!ok || v < min || v > max)
    return QStringLiteral("%1: expected an integer from %2 to %3, got \"%4\"").arg(name).arg(min).arg(max).arg(text);
  out = v;
  return std::nullopt;
}

std::optional<QString> setAddress(const QString& name, const QString& text, QHostAddress& out) {
  QHostAddress a;
  // QHostAddress::setAddress parses numeric addresses only, so the one name accepted, "localhost",
  // is mapped here to the IPv4 loopback.
  if (text == QStringLiteral("localhost")) a = QHostAddress::LocalHost;
  else if (!a.setAddress(text)) return QStringLiteral("%1: not an IP address: \"%2\"").arg(name, text);
  out = a;
  return std::nullopt;
}

}  // namespace

std::optional<QString> loadConfig(const QStringList& arguments, ServerConfig& config) {
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("Velquor ticket server"));
  p.addHelpOption();
  const QCommandLineOption file({QStringLiteral("c"), QStringLiteral("config")}, QStringLiteral("INI configuration file."), QStringLiteral("file"));
  const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("ip"));
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (default 8080)."), QStringLiteral("port"));
  const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("SQLite database file, or postgresql://user@host:port/dbname."), QStringLiteral("file|url"));
  const QCommandLineOption passwordFile(QStringLiteral("database-password-file"), QStringLiteral("File holding the PostgreSQL password (else PGPASSWORD or ~/.pgpass)."), QStringLiteral("file"));
  // Added on its own; the addOptions list below leaves it out, and the command-line copy loop
  // handles it separately.
  p.addOption(passwordFile);
  const QCommandLineOption modulo(QStringLiteral("modulo"), QStringLiteral("ModuloSenhaPainel (3: catalogs)."), QStringLiteral("n"));
  const QCommandLineOption tempo(QStringLiteral("tempo"), QStringLiteral("TempoSenhaPainel, minutes a ticket stays on the panel."), QStringLiteral("minutes"));
  const QCommandLineOption empresa(QStringLiteral("empresa"), QStringLiteral("EmpresaIdTavkinDelivery."), QStringLiteral("id"));
  const QCommandLineOption corP(QStringLiteral("cor-primaria"), QStringLiteral("Primary colour, RRGGBB."), QStringLiteral("rrggbb"));
  const QCommandLineOption corS(QStringLiteral("cor-secundaria"), QStringLiteral("Secondary colour, RRGGBB."), QStringLiteral("rrggbb"));
  const QCommandLineOption catAddress(QStringLiteral("catalog-address"), QStringLiteral("Address of the HTTPS catalog service."), QStringLiteral("ip"));
  const QCommandLineOption catPort(QStringLiteral("catalog-port"), QStringLiteral("Port of the HTTPS catalog service (0: off)."), QStringLiteral("port"));
  const QCommandLineOption cert(QStringLiteral("tls-cert"), QStringLiteral("PEM certificate (chain) of the catalog service."), QStringLiteral("file"));
  const QCommandLineOption key(QStringLiteral("tls-key"), QStringLiteral("PEM private key of the catalog service."), QStringLiteral("file"));
  const QCommandLineOption catalogs(QStringLiteral("catalogs"), QStringLiteral("JSON file: company id -> catalogs."), QStringLiteral("file"));
  const QCommandLineOption allow(QStringLiteral("allow"), QStringLiteral("Clients allowed to use the ticket operations: addresses and ranges, comma-separated (default: all)."), QStringLiteral("list"));
  const QCommandLineOption monitorAllow(QStringLiteral("monitor-allow"), QStringLiteral("Clients allowed to read /metrics and /status (default: 127.0.0.0/8, ::1)."), QStringLiteral("list"));
  const QCommandLineOption monitorSilence(QStringLiteral("monitor-silence"), QStringLiteral("Seconds without a poll before /status marks a panel silent (default 10)."), QStringLiteral("seconds"));
  p.addOptions({file, address, port, database, modulo, tempo, empresa, corP, corS, catAddress, catPort, cert, key, catalogs,
                allow, monitorAllow, monitorSilence});
  // Parse failures such as an unknown option or a missing value come back as Qt's error text.
  if (!p.parse(arguments)) return p.errorText();
  // After printing help this returns an empty but present string, not nullopt, so the result
  // differs from success even though it carries no error text.
  if (p.isSet(QStringLiteral("help"))) {
    std::fputs(qPrintable(p.helpText()), stdout);
    return QString();
  }
  if (!p.positionalArguments().isEmpty())
    return QStringLiteral("unexpected argument: ") + p.positionalArguments().first();

  // Values from the file first, the command line on top.
  QMap<QString, QString> v;
  // Only the INI keys listed below are read; any other key in the file is ignored.
  if (p.isSet(file)) {
    const QString path = p.value(file);
    if (!QFileInfo(path).isReadable()) return QStringLiteral("cannot read configuration file ") + path;
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) return QStringLiteral("malformed configuration file ") + path;
    // Maps each INI key to the long option name, so file and command-line values land in the same
    // slot of v.
    const QMap<QString, QString> keys{
        {QStringLiteral("server/address"), address.names().first()}, {QStringLiteral("server/port"), port.names().first()},
        {QStringLiteral("server/database"), database.names().first()},
        {QStringLiteral("server/database-password-file"), passwordFile.names().first()},
        {QStringLiteral("painel/modulo"), modulo.names().first()}, {QStringLiteral("painel/tempo"), tempo.names().first()},
        {QStringLiteral("painel/empresa"), empresa.names().first()},
        {QStringLiteral("painel/corPrimaria"), corP.names().first()}, {QStringLiteral("painel/corSecundaria"), corS.names().first()},
        {QStringLiteral("catalogos/address"), catAddress.names().first()}, {QStringLiteral("catalogos/port"), catPort.names().first()},
        {QStringLiteral("catalogos/certificate"), cert.names().first()}, {QStringLiteral("catalogos/key"), key.names().first()},
        {QStringLiteral("catalogos/file"), catalogs.names().first()},
        {QStringLiteral("server/allow"), allow.names().first()},
        {QStringLiteral("server/monitor-allow"), monitorAllow.names().first()},
        {QStringLiteral("server/monitor-silence"), monitorSilence.names().first()}};
    for (auto it = keys.begin(); it != keys.end(); ++it) {
      if (!ini.contains(it.key())) continue;
      // QSettings reads "a, b" as a list of two.
      const QVariant raw = ini.value(it.key());
      // A QStringList is joined back with commas so an access list written as "a, b" arrives as
      // one text, as it would from the command line.
      QString value = raw.typeId() == QMetaType::QStringList ? raw.toStringList().join(u',') : raw.toString();
      // Relative paths in the file are relative to the file.
      if (it.key().startsWith(QStringLiteral("server/database")) || it.key().startsWith(QStringLiteral("catalogos/c")) ||
          it.key() == QStringLiteral("catalogos/key") || it.key() == QStringLiteral("catalogos/file"))
        if (!value.isEmpty() && !isPostgresUrl(value) && QFileInfo(value).isRelative())
          value = QFileInfo(path).absoluteDir().filePath(value);
      v.insert(it.value(), value);
    }
  }
  // Runs after the file, so insert replaces any INI value for the same option.
  for (const QCommandLineOption* o : {&address, &port, &database, &modulo, &tempo, &empresa, &corP, &corS,
                                      &catAddress, &catPort, &cert, &key, &catalogs, &allow, &monitorAllow, &monitorSilence})
    if (p.isSet(*o)) v.insert(o->names().first(), p.value(*o));
  if (p.isSet(passwordFile)) v.insert(passwordFile.names().first(), p.value(passwordFile));

  // setInt writes an int, so the ports are range-checked in these locals and narrowed only after
  // every check has passed.
  int portValue = config.port;
  int catPortValue = config.catalogPort;
  std::optional<QString> err;
  if (v.contains(QStringLiteral("address")) && (err = setAddress(QStringLiteral("address"), v[QStringLiteral("address")], config.address))) return err;
  if (v.contains(QStringLiteral("catalog-address")) && (err = setAddress(QStringLiteral("catalog-address"), v[QStringLiteral("catalog-address")], config.catalogAddress))) return err;
  if (v.contains(QStringLiteral("port")) && (err = setInt(QStringLiteral("port"), v[QStringLiteral("port")], 0, 65535, portValue))) return err;
  if (v.contains(QStringLiteral("catalog-port")) && (err = setInt(QStringLiteral("catalog-port"), v[QStringLiteral("catalog-port")], 0, 65535, catPortValue))) return err;
  if (v.contains(QStringLiteral("modulo")) && (err = setInt(QStringLiteral("modulo"), v[QStringLiteral("modulo")], 0, 1000000, config.modulo))) return err;
  if (v.contains(QStringLiteral("tempo")) && (err = setInt(QStringLiteral("tempo"), v[QStringLiteral("tempo")], 1, 7 * 24 * 60, config.tempo))) return err;
  if (v.contains(QStringLiteral("empresa")) && (err = setInt(QStringLiteral("empresa"), v[QStringLiteral("empresa")], 0, 2147483647, config.empresa))) return err;
  if (v.contains(QStringLiteral("monitor-silence")) && (err = setInt(QStringLiteral("monitor-silence"), v[QStringLiteral("monitor-silence")], 1, 24 * 3600, config.monitorSilence))) return err;
  // A missing or blank list keeps the current value, so an empty --allow does not clear the
  // defaults: allow stays "everyone" and monitor-allow stays loopback.
  for (auto [name, target] : {std::pair{QStringLiteral("allow"), &config.allow},
                              std::pair{QStringLiteral("monitor-allow"), &config.monitorAllow}}) {
    if (!v.contains(name) || v[name].trimmed().isEmpty()) continue;
    auto list = AccessList::parse(name, v[name]);
    if (!list) return list.error();
    *target = *list;
  }
  // The earlier 0..65535 check guarantees the value fits in quint16.
  config.port = static_cast<quint16>(portValue);
  config.catalogPort = static_cast<quint16>(catPortValue);
  for (auto [name, target] : {std::pair{QStringLiteral("cor-primaria"), &config.corPrimaria},
                              std::pair{QStringLiteral("cor-secundaria"), &config.corSecundaria}}) {
    if (!v.contains(name)) continue;
    if (!isColour(v[name])) return QStringLiteral("%1: expected six hexadecimal digits RRGGBB, got \"%2\"").arg(name, v[name]);
    *target = v[name];
  }
  // Each text setting keeps its current value when absent from both sources.
  config.database = v.value(QStringLiteral("database"), config.database);
  config.tlsCertificate = v.value(QStringLiteral("tls-cert"), config.tlsCertificate);
  config.tlsKey = v.value(QStringLiteral("tls-key"), config.tlsKey);
  config.catalogsFile = v.value(QStringLiteral("catalogs"), config.catalogsFile);
  if (isPostgresUrl(config.database)) {
    const auto url = parsePostgresUrl(config.database);
    if (const auto* why = std::get_if<QString>(&url)) return *why;
  }
  // The password file must go with a PostgreSQL database. An unset database counts as not
  // PostgreSQL, because the SQLite default is only filled in below.
  if (const QString path = v.value(QStringLiteral("database-password-file")); !path.isEmpty()) {
    if (!isPostgresUrl(config.database))
      return QStringLiteral("database-password-file: only a postgresql:// database takes a password");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("database-password-file: cannot read ") + path;
    // The first line, as written by an editor or echo.
    config.databasePassword = QString::fromUtf8(f.readLine(4096)).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    if (config.databasePassword.isEmpty()) return QStringLiteral("database-password-file: no password in ") + path;
  }
  // Placed after the password check so that check sees the database as configured.
  if (config.database.isEmpty()) {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    config.database = dir + QStringLiteral("/tickets.sqlite");
  }
  // TLS files are required only when the catalog service is on, meaning catalogPort is not 0.
  if (config.catalogPort != 0 && (config.tlsCertificate.isEmpty() || config.tlsKey.isEmpty()))
    return QStringLiteral("the catalog service needs --tls-cert and --tls-key");
  return std::nullopt;
}

std::optional<QString> loadCatalogs(const QString& path, QMap<qint64, QList<Catalogo>>& catalogs) {
  // Cleared first, so an empty path yields no catalogs and success, and an error part-way leaves
  // the companies read so far in the map.
  catalogs.clear();
  if (path.isEmpty()) return std::nullopt;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read catalogs file ") + path;
  try {
    const Json root = Json::parse(f.readAll());
    if (!root.isObject()) return QStringLiteral("catalogs file %1: expected an object").arg(path);
    // keys() and items() are walked by the same index, so key i names the array at item i.
    for (std::size_t i = 0; i < root.keys().size(); ++i) {
      bool ok = false;
      // A key that is not a whole number, such as "loja", fails the whole file rather than being
      // skipped.
      const qint64 id = root.keys()[i].toLongLong(&ok);
      const Json& list = root.items()[i];
      if (!ok || !list.isArray())
        return QStringLiteral("catalogs file %1: each key must be a company id holding an array").arg(path);
      QList<Catalogo> company;
      for (const Json& c : list.items()) company << Catalogo::fromJson(c);
      // QMap::insert replaces the earlier entry, so if an id appears twice the later array wins.
      catalogs.insert(id, company);
    }
  } catch (const JsonReadError& e) {
    return QStringLiteral("catalogs file %1: %2").arg(path, QString::fromUtf8(e.what()));
  }
  return std::nullopt;
}

}  // namespace velquor::server
