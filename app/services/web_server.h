#pragma once
// The local notification endpoint "/localNotify" through which the spool component reports
// authentication errors and job messages.

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// Listens on 0.0.0.0:`port` for the life of the process; completes once the socket accepts
// connections, fails with the system's socket error text when it cannot.
QCoro::Task<> runServer(qint64 port);

// Admits a request whose nonce is the digest of the shared text and its timestamp, within
// an hour of now. Throws for a timestamp that is no integer.
bool checkNonce(const std::optional<QString> &nonce, const std::optional<QString> &ts);
// Lower-case hex SHA-256 of the shared text followed by `ts`, one byte per UTF-16 code unit.
QString encryptData(const QString &ts);
