#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// A throw-away certificate authority and a server certificate it signed for
// 127.0.0.1 and localhost, made with the openssl tool in a temporary folder.
class TestPki {
 public:
  TestPki();

  bool ok() const { return error_.isEmpty(); }
  QString error() const { return error_; }

  QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
  // A second authority that signed nothing here.
  QString otherCaFile() const { return dir_.filePath(QStringLiteral("other-ca.pem")); }
  QSslCertificate serverCertificate() const { return certificate_; }
  QSslKey serverKey() const { return key_; }

 private:
  bool run(const QStringList& arguments);

  QTemporaryDir dir_;
  QString error_;
  QSslCertificate certificate_;
  QSslKey key_;
};
