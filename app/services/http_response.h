#pragma once
// An HTTP answer as the endpoint writes it: status, content type and body, serialised with the
// server's default headers.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct HttpResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // The connection ends after this answer, even if it could go on.
    bool closeConnection = false;

    // "text/plain; charset=utf-8" with `text` in UTF-8.
    static HttpResponse plainText(int status, const QString &text);

    // Status line, headers (the three default headers included) and, unless `headOnly`, the
    // body. `close` announces that the connection ends after this answer.
    QByteArray serialize(bool close, bool headOnly = false) const;
};

// The pages for other paths and methods and for failures that leave a handler, in the form
// that the Accept header asks for.
namespace HttpPages {

// True when a comma-separated piece of `accept` asks for JSON rather than HTML.
bool wantsJson(const QByteArray &accept);

HttpResponse notFound(const QByteArray &accept, const QString &path, const QString &method);
// `stack` holds one text per frame; it may be empty.
HttpResponse serverError(const QByteArray &accept, const QString &path, const QString &method,
                         const QString &message, const QStringList &stack = {});

} // namespace HttpPages
