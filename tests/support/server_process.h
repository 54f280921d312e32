#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts our ticket server's executable and reads the port it announces on its
// first line; 0 when it did not start or announced none.
quint16 startServerProcess(QProcess& process, const QString& program, const QStringList& arguments);
