/*
 * Builds a test PKI in a temporary folder by running the openssl tool: two self-signed P-256
 * authorities, then a server key and request, signed by the first authority with the extensions
 * from server.ext. The constructor stops at the first failing step and leaves the reason in
 * error_, which ok() reports. On success, the server certificate and key are loaded into Qt's TLS
 * types.
 */
#include "test_pki.h"

#include <QFile>
#include <QProcess>

TestPki::TestPki() {
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  const auto path = [this](const char* name) { return dir_.filePath(QLatin1String(name)); };
  // Key options shared by every step: a new EC key on prime256v1, stored unencrypted (-nodes) so
  // that it loads with no passphrase.
  const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  // Each authority is self-signed (-x509), valid for 2 days, and marked as a critical CA allowed
  // to sign certificates and CRLs.
  const auto makeCa = [&](const char* key, const char* pem, const char* name) {
    return run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
               QStringList{QStringLiteral("-keyout"), path(key), QStringLiteral("-out"), path(pem),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=%1").arg(QLatin1String(name)), QStringLiteral("-addext"),
                           QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                           QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
  };
  // The server certificate's extensions: the IP and DNS names that TLS host checks compare
  // against, and use for server authentication only.
  QFile ext(path("server.ext"));
  if (!ext.open(QIODevice::WriteOnly) ||
      ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n") < 0) {
    error_ = QStringLiteral("cannot write %1").arg(ext.fileName());
    return;
  }
  ext.close();
  // The && chain runs the steps in order and stops at the first failure, whose message run() has
  // already stored.
  const bool made =
      makeCa("ca.key", "ca.pem", "Velquor test authority") &&
      makeCa("other-ca.key", "other-ca.pem", "Velquor unrelated authority") &&
      run(QStringList{QStringLiteral("req")} + ec +
          QStringList{QStringLiteral("-keyout"), path("server.key"), QStringLiteral("-out"), path("server.csr"),
                      QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) &&
      run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path("server.csr"),
           QStringLiteral("-CA"), path("ca.pem"), QStringLiteral("-CAkey"), path("ca.key"),
           QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), path("server.pem"), QStringLiteral("-days"),
           QStringLiteral("2"), QStringLiteral("-extfile"), path("server.ext")});
  if (!made) return;

  const auto certs = QSslCertificate::fromPath(path("server.pem"), QSsl::Pem);
  QFile keyFile(path("server.key"));
  if (certs.size() != 1 || !keyFile.open(QIODevice::ReadOnly)) {
    error_ = QStringLiteral("openssl made no usable certificate");
    return;
  }
  certificate_ = certs.first();
  // QSslKey must be told the algorithm; Ec matches the -newkey ec above, and a null key is
  // reported as an error.
  key_ = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
  if (key_.isNull()) error_ = QStringLiteral("openssl made no usable key");
}

bool TestPki::run(const QStringList& arguments) {
  QProcess openssl;
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.start(QStringLiteral("openssl"), arguments);
  // Waits up to 60 s. A timeout, crash or nonzero exit records the subcommand together with
  // openssl's merged output.
  if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
    error_ = QStringLiteral("openssl %1 failed: %2 %3")
                 .arg(arguments.first(), openssl.errorString(), QString::fromLocal8Bit(openssl.readAll()));
    return false;
  }
  return true;
}
