#pragma once
// The local notification endpoint "/localNotify" through which the spool component reports
// authentication errors and job messages.

#include "http_connection.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// Listens on 0.0.0.0:`port` for the life of the process; completes once the socket accepts
// connections, fails with the system's socket error text (ListenError) when it cannot.
QCoro::Task<> runServer(qint64 port);
// The port that the server started by runServer listens on (useful after port 0); 0 before.
quint16 endpointPort();

// The route table: "POST" "/localNotify" goes to handleRequest, anything else gets the
// not-found page, and a failure that leaves handleRequest the server-error page.
QCoro::Task<HttpResponse> routeRequest(const HttpRequest &request);
// Authenticates, decodes the JSON object in the body and processes it: 200 "ok", 403 "illegle
// call" or 500 "system error". A failure of the authentication step itself is thrown.
QCoro::Task<HttpResponse> handleRequest(const HttpRequest &request);
// Posts the notification for one message; for "AuthError" it also brings the window back.
// Fails when a desktop call it waits for fails or "content" is neither text nor null.
QCoro::Task<> processMessage(QJsonObject message);
// Whether the request's "x-auth-nonce" and "x-auth-ts" headers admit it; throws
// RepeatedHeaderError or InvalidTimestamp.
bool securityCheck(const HttpRequest &request);

// "x-auth-ts" holds no decimal integer within 64 bits.
class InvalidTimestamp : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Admits a request whose nonce is the digest of the shared text and its timestamp, within
// an hour of now. Throws InvalidTimestamp for a timestamp that is no integer.
bool checkNonce(const std::optional<QString> &nonce, const std::optional<QString> &ts);
// Lower-case hex SHA-256 of the shared text followed by `ts`, one byte per UTF-16 code unit.
QString encryptData(const QString &ts);

// Replaces the wall clock (microseconds since 1970-01-01 UTC); an empty function restores
// the system clock.
void setWallClock(std::function<qint64()> microsecondsSinceEpoch);
