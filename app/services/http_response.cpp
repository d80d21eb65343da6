/*
 * Builds HttpResponse values and writes them as HTTP/1.1 text. plainText(), json() and html() fill
 * the status, content type and UTF-8 body, and serialize() puts the status line and headers before
 * the body. The HttpPages functions choose JSON or an HTML page through wantsJson() and escape
 * every text they place into HTML.
 */
#include "http_response.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

// A status not listed, such as 201, gets the phrase "Unknown", while its number is still sent.
const char *reasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Unknown";
    }
}

const QByteArray htmlType = QByteArrayLiteral("text/html; charset=utf-8");
const QByteArray jsonType = QByteArrayLiteral("application/json; charset=utf-8");

HttpResponse json(int status, const QJsonObject &object) {
    return {status, jsonType, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

// Only the title is escaped here, and content goes in as given, so callers escape what they pass.
// Both placeholders are filled in one arg() call, so a "%2" inside the title is not replaced by
// the content.
HttpResponse html(int status, const QString &title, const QString &content) {
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                                        "<title>%1</title></head>\n<body>\n%2</body></html>\n")
                             .arg(title.toHtmlEscaped(), content);
    return {status, htmlType, page.toUtf8()};
}

} // namespace

HttpResponse HttpResponse::plainText(int status, const QString &text) {
    return {status, QByteArrayLiteral("text/plain; charset=utf-8"), text.toUtf8()};
}

QByteArray HttpResponse::serialize(bool close, bool headOnly) const {
    QByteArray out;
    // 256 bytes cover the status line and fixed headers; a HEAD answer needs no room for the body.
    out.reserve(256 + (headOnly ? 0 : body.size()));
    out += "HTTP/1.1 ";
    out += QByteArray::number(status);
    out += ' ';
    out += reasonPhrase(status);
    out += "\r\nContent-Type: ";
    out += contentType;
    out += "\r\nContent-Length: ";
    // Content-Length is the real body size even when headOnly drops the body, as a HEAD answer
    // requires.
    out += QByteArray::number(body.size());
    out += "\r\nX-Frame-Options: SAMEORIGIN"
           "\r\nX-Content-Type-Options: nosniff"
           "\r\nX-XSS-Protection: 1; mode=block\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (!headOnly)
        out += body;
    return out;
}

namespace HttpPages {

bool wantsJson(const QByteArray &accept) {
    // Pieces are compared whole: " text/html" after a comma is not "text/html".
    bool json = false;
    // "application/json,text/html" gives false, because text/html returns at once wherever it
    // stands; "text/json" alone gives true; a piece with parameters such as "application/json;q=1"
    // matches nothing.
    for (const QByteArray &piece : accept.split(',')) {
        if (piece == "text/html")
            return false;
        if (piece == "application/json" || piece == "text/json")
            json = true;
    }
    return json;
}

HttpResponse notFound(const QByteArray &accept, const QString &path, const QString &method) {
    if (wantsJson(accept))
        return json(404, {{QStringLiteral("Path"), path},
                          {QStringLiteral("Method"), method},
                          {QStringLiteral("Message"), QStringLiteral("Not found!")}});
    return html(404, QStringLiteral("404 - Not found!"),
                QStringLiteral("<h1>Not found!</h1>\n<p>Path: %1</p>\n<p>Method: %2</p>\n")
                    .arg(path.toHtmlEscaped(), method.toHtmlEscaped()));
}

HttpResponse serverError(const QByteArray &accept, const QString &path, const QString &method,
                         const QString &message, const QStringList &stack) {
    if (wantsJson(accept))
        return json(500, {{QStringLiteral("error"), message},
                          {QStringLiteral("stack"), QJsonArray::fromStringList(stack)}});
    QStringList frames;
    for (const QString &frame : stack)
        frames.append(frame.toHtmlEscaped());
    return html(500, QStringLiteral("Server error"),
                QStringLiteral("<h1>Server error!</h1>\n<h2>Message</h2>\n<pre>%1</pre>\n"
                               "<h2>Stack</h2>\n<pre>%2</pre>\n<h2>Request</h2>\n"
                               "<p>Resource: %3</p>\n<p>Method: %4</p>\n")
                    .arg(message.toHtmlEscaped(), frames.join(u'\n'), path.toHtmlEscaped(),
                         method.toHtmlEscaped()));
}

} // namespace HttpPages
