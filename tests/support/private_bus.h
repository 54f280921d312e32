#pragma once

#include <QProcess>
#include <QString>

// A D-Bus daemon of our own, so tests never touch the machine's session bus.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool isRunning() const { return !address_.isEmpty(); }
  QString address() const { return address_; }
  QString error() const { return error_; }

 private:
  QProcess daemon_;
  QString address_;
  QString error_;
};
