/*
 * Sends one sign-in as a multipart/form-data POST and turns every outcome into a string: "01" on
 * success, otherwise a text for the user. authByUser builds the URL, encrypts the password with
 * the transport key and picks a boundary that no value contains. It posts the body through its own
 * QNetworkAccessManager. A single-shot timer bounds the whole exchange, and a readyRead handler
 * caps the stored answer; both set flags that the coroutine reads once the reply finishes. The
 * answer then passes checks on network error, HTTP status, content type and JSON shape before its
 * code field decides the result.
 */
#include "api.h"

#include "config/AppSetting.h"
#include "config/Configuration.h"
#include "utils/EencryptUtil2.h"
#include "utils/console.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <qcoro/qcoronetworkreply.h>
#include <vector>

namespace {

const QString SignInPath = QStringLiteral("/velmora/printservice/authbyuserpwd2");
constexpr auto BoundaryPrefix = "VelmoraDeskFormBoundary";
// A sign-in answer is a few hundred bytes; a body past this is not one.
constexpr qint64 MaxAnswerSize = 1 << 20;
// A value that happens to hold the delimiter gets another number; this many draws give up.
constexpr int BoundaryDraws = 64;

// Deleter for unique_ptr: the manager is released through the event loop with deleteLater instead
// of being deleted inside the coroutine.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Disconnects every held connection when it leaves scope. It is declared after answer and the
// flags, so it is destroyed before them, and the lambdas that capture those locals by reference
// cannot run once they are gone.
struct ConnectionsGuard {
    std::vector<QMetaObject::Connection> connections;
    ~ConnectionsGuard() {
        for (const QMetaObject::Connection &c : connections)
            QObject::disconnect(c);
    }
};

struct Field {
    const char *name;
    QString value;
};

// Empty values and values holding any character above 0x7F get charset and transfer-encoding
// headers; plain ASCII values such as "alice" get neither.
bool needsCharsetHeaders(const QString &value) {
    if (value.isEmpty())
        return true;
    return std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() > 0x7F; });
}

// Each part is a delimiter line, headers, a blank line, then the UTF-8 value and CRLF; the closing
// delimiter "--boundary--" ends the body.
QByteArray multipartBody(const QByteArray &boundary, const std::vector<Field> &fields) {
    QByteArray body;
    for (const Field &field : fields) {
        body += "--" + boundary + "\r\n";
        body += "content-disposition: form-data; name=\"" + QByteArray(field.name) + "\"\r\n";
        if (needsCharsetHeaders(field.value)) {
            body += "content-type: text/plain; charset=utf-8\r\n";
            body += "content-transfer-encoding: binary\r\n";
        }
        body += "\r\n";
        body += field.value.toUtf8() + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

// A boundary whose delimiter occurs in no value; empty when every draw collided.
QByteArray chooseBoundary(const std::vector<Field> &fields,
                          const std::function<std::uint32_t()> &randomNumber) {
    for (int draw = 0; draw < BoundaryDraws; ++draw) {
        // An injected generator makes the boundary repeatable for tests; otherwise the system
        // generator supplies it.
        const std::uint32_t number =
            randomNumber ? randomNumber() : QRandomGenerator::system()->generate();
        // The number is zero-padded to ten digits, which fits any uint32: 42 gives
        // VelmoraDeskFormBoundary0000000042.
        const QByteArray boundary =
            BoundaryPrefix + QByteArray::number(number).rightJustified(10, '0');
        // Only "--" plus the boundary is searched for, since that delimiter is what would split a
        // part.
        const bool collides = std::any_of(fields.cbegin(), fields.cend(), [&](const Field &f) {
            return f.value.toUtf8().contains("--" + boundary);
        });
        if (!collides)
            return boundary;
    }
    return {};
}

// Only the media type before any ';' is compared, case-insensitively. "Application/JSON;
// charset=utf-8" passes, "application/problem+json" passes through its +json suffix, and a type
// without '/' fails.
bool isJsonType(const QByteArray &contentType) {
    const QByteArray mediaType = contentType.split(';').first().trimmed().toLower();
    const qsizetype slash = mediaType.indexOf('/');
    if (slash < 0)
        return false;
    return mediaType == "application/json" || mediaType == "text/json" ||
           mediaType.mid(slash + 1).endsWith("+json");
}

// A diagnostic line is one line: a server's text must not start lines of its own.
QString oneLine(QString text) {
    // CRLF is replaced first so that it becomes one space and not two.
    text.replace(u"\r\n"_qs, u" "_qs);
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// Logs the detail and returns the generic tip, so text from the server never reaches the user this
// way.
QString requestFailed(const QString &description) {
    console::out(oneLine(description));
    return AppSetting::login_exception_tips;
}

} // namespace

QCoro::Task<QString> authByUser(Config config, SignInOptions options) {
    const QString address = config.serverIp.startsWith(u"http"_qs)
                                ? config.serverIp + SignInPath
                                : u"http://"_qs + config.serverIp + SignInPath;
    // StrictMode rejects a malformed address instead of repairing it, and an invalid URL is logged
    // as "(malformed)" instead of being echoed.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != u"http"_qs && scheme != u"https"_qs) || url.host().isEmpty())
        co_return requestFailed(
            QStringLiteral("unusable server address: %1")
                .arg(url.isValid() ? url.toDisplayString() : QStringLiteral("(malformed)")));

    const std::vector<Field> fields{
        {"username", config.userName},
        {"pwd", EncryptUtil2::aseEncrypt2(config.password, Configuration::current().transportKey)},
        {"mac", config.mac},
    };
    const QByteArray boundary = chooseBoundary(fields, options.randomNumber);
    if (boundary.isEmpty())
        co_return requestFailed(QStringLiteral("no multipart boundary fits the form's values"));
    const QByteArray body = multipartBody(boundary, fields);

    QNetworkRequest request(url);
    // content-length is taken from the finished body, which must not change after this point.
    request.setRawHeader("content-type", "multipart/form-data; boundary=" + boundary);
    request.setRawHeader("content-length", QByteArray::number(body.size()));
    // Redirects are not followed and cookies are neither stored nor sent, so a 3xx answer is
    // rejected by the status checks below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);

    // The client, the reply and the timer go with deleteLater and the handlers are disconnected
    // before the locals they use: safe however the finished signal reaches this coroutine.
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    QNetworkReply *reply = manager->post(request, body);
    auto *deadline = new QTimer(manager.get());
    deadline->setSingleShot(true);

    // Qt's own transfer timeout restarts with every byte; this bounds the whole exchange.
    bool timedOut = false;
    bool tooLarge = false;
    QByteArray answer;
    const ConnectionsGuard handlers{{
        QObject::connect(deadline, &QTimer::timeout, reply,
                         [&] {
                             // A timeout that fires after the reply finished, but before the
                             // coroutine resumed, must not mark the exchange as timed out.
                             if (reply->isFinished())
                                 return; // the answer is in, its handling queued
                             timedOut = true;
                             reply->abort();
                         }),
        QObject::connect(reply, &QNetworkReply::readyRead, reply,
                         [&] {
                             // Asks for at most one byte past the cap. With 1,048,000 bytes held,
                             // it requests 1,048,577 − 1,048,000 = 577, and crossing the cap sets
                             // tooLarge and aborts.
                             answer += reply->read(MaxAnswerSize + 1 - answer.size());
                             if (answer.size() > MaxAnswerSize) {
                                 tooLarge = true;
                                 reply->abort();
                             }
                         }),
    }};
    deadline->start(options.timeout);

    co_await qCoro(reply).waitForFinished();
    deadline->stop();
    // Collects whatever remains buffered after the last readyRead, under the same cap; this is
    // skipped after either abort.
    if (!tooLarge && !timedOut)
        answer += reply->read(MaxAnswerSize + 1 - answer.size());

    if (timedOut)
        co_return requestFailed(
            QStringLiteral("no answer from the server within %1 ms").arg(options.timeout.count()));
    // The size test also catches a final read that pushed the answer over the cap without an
    // abort.
    if (tooLarge || answer.size() > MaxAnswerSize)
        co_return requestFailed(
            QStringLiteral("the server's answer is larger than %1 bytes").arg(MaxAnswerSize));

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status counts as 0, which the range check rejects.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (reply->error() != QNetworkReply::NoError)
        co_return requestFailed(reply->errorString());
    if (status < 200 || status > 299)
        co_return requestFailed(QStringLiteral("the server answered with status %1").arg(status));
    // A 2xx other than 200, such as 204, is not logged as a failure but is still no sign-in, so
    // the user gets the tip.
    if (status != 200)
        co_return AppSetting::login_exception_tips;

    if (answer.isEmpty() || !isJsonType(reply->rawHeader("content-type")))
        co_return AppSetting::login_exception_tips;
    // Decoding and re-encoding replaces invalid UTF-8 sequences, so the parser receives
    // well-formed text.
    const QByteArray text = QString::fromUtf8(answer).toUtf8();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Qt parses only arrays and objects at the top; a lone scalar is valid JSON all the same.
        QJsonParseError asElement{};
        // Wrapping in brackets tells a valid scalar such as true or "ok", which gives a
        // one-element array and only the tip, apart from text that is not valid JSON. Text such as
        // 1,2 parses as two elements and is logged as invalid.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + text + "]", &asElement);
        if (asElement.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            co_return AppSetting::login_exception_tips;
        co_return requestFailed(QStringLiteral("the server's answer is no valid JSON: %1")
                                    .arg(parseError.errorString()));
    }
    if (!document.isObject())
        co_return AppSetting::login_exception_tips;

    const QJsonObject object = document.object();
    const QJsonValue code = object.value(u"code"_qs);
    if (code.isUndefined() || code.isNull())
        co_return AppSetting::login_exception_tips;
    // Only the string "01" succeeds; the number 1 or the string "1" falls through to the refusal.
    if (code.isString() && code.toString() == u"01"_qs)
        co_return QStringLiteral("01");

    const QString refused = QStringLiteral("登录失败");
    const QJsonValue err = object.value(u"err"_qs);
    // Without a string err, the refusal text is returned alone.
    if (!err.isString())
        co_return refused;
    console::out(oneLine(err.toString()));
    // The server's message is logged on one line and appended to the refusal after a full-width
    // comma.
    co_return refused + u'，' + err.toString();
}
