#include "server_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

quint16 startServerProcess(QProcess& process, const QString& program, const QStringList& arguments) {
  process.setProgram(program);
  process.setArguments(arguments);
  process.start();
  if (!process.waitForStarted()) return 0;
  const QDeadlineTimer deadline(10000);
  while (!process.canReadLine() && !deadline.hasExpired() && process.state() == QProcess::Running)
    process.waitForReadyRead(100);
  if (!process.canReadLine()) return 0;
  const auto m = QRegularExpression(QStringLiteral(":(\\d+)/datasnap")).match(QString::fromUtf8(process.readLine()));
  return m.hasMatch() ? m.captured(1).toUShort() : 0;
}
