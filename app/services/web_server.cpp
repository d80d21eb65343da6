/*
 * Serves the local notification endpoint: runServer starts one HttpServer whose handler is
 * routeRequest, which sends only POST /localNotify to handleRequest and turns any other request or
 * escaped failure into a page. handleRequest runs securityCheck first, which reads the nonce and
 * timestamp headers and has checkNonce compare the nonce with encryptData's digest within an hour
 * of the wall clock. It then decodes the JSON body and hands the object to processMessage, which
 * posts desktop notifications. The clock and the running server are process-wide statics, and
 * setWallClock changes the clock for every later check.
 */
#include "web_server.h"

#include "config/Configuration.h"
#include "http_server.h"
#include "logger.h"
#include "platform/plugin_registry.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <chrono>
#include <limits>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

// One hour in milliseconds, the unit checkNonce compares in after dividing the microsecond clock
// by 1000.
constexpr quint64 AcceptanceWindowMs = 3'600'000;

// Empty until setWallClock installs a function, so nowMicroseconds falls back to the system clock.
std::function<qint64()> &wallClock() {
    static std::function<qint64()> clock;
    return clock;
}

qint64 nowMicroseconds() {
    if (wallClock())
        return wallClock()();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The QPointer clears itself once the server object is destroyed, so endpointPort then reports 0.
QPointer<HttpServer> &endpointServer() {
    static QPointer<HttpServer> server;
    return server;
}

// Decimal digits with an optional sign, within the 64-bit signed range.
qint64 parseTimestamp(const QString &text) {
    // Built once and thrown for every rejection: a bare sign, an empty text, a non-digit or an
    // overflow.
    const InvalidTimestamp invalid("x-auth-ts is not an integer");
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        throw invalid;
    // The negative range reaches one further than the positive one: 2^63 after a minus sign,
    // 2^63-1 otherwise.
    const quint64 limit = negative ? quint64(1) << 63 : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            throw invalid;
        const quint64 digit = c - u'0';
        // Checks before multiplying: magnitude*10+digit exceeds limit exactly when magnitude >
        // (limit-digit)/10. With the positive limit, magnitude 922337203685477580 and digit 8 give
        // (limit-8)/10 = 922337203685477579, so it throws; digit 7 passes and yields the maximum.
        if (magnitude > (limit - digit) / 10)
            throw invalid;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative)
        return static_cast<qint64>(magnitude);
    // -2^63 has no positive counterpart in qint64, so it is returned directly instead of negating
    // the magnitude.
    return magnitude == limit ? std::numeric_limits<qint64>::min()
                              : -static_cast<qint64>(magnitude);
}

std::optional<QString> headerText(const HttpRequest &request, QByteArrayView name) {
    // One code unit per received byte, so that the digest covers the bytes as sent.
    const std::optional<QByteArray> value = request.header(name);
    if (!value)
        return std::nullopt;
    return QString::fromLatin1(*value);
}

std::optional<QString> contentOf(const QJsonObject &message) {
    const QJsonValue content = message.value(QStringLiteral("content"));
    // A missing key and an explicit JSON null both mean no body text.
    if (content.isNull() || content.isUndefined())
        return std::nullopt;
    if (!content.isString())
        throw std::runtime_error("content is neither text nor null");
    return content.toString();
}

platform::PluginRegistry &registry() {
    platform::PluginRegistry *r = platform::PluginRegistry::current();
    // Both desktop services must be present, because callers use them without checking.
    if (!r || !r->desktopNotifications() || !r->windowService())
        throw std::runtime_error("the desktop services are not registered");
    return *r;
}

// Posting is not waited for, and its failure does not reach the answer.
void notify(const QString &title, const std::optional<QString> &body) {
    // registry() is outside the try, so missing services still throw to the caller; only a failure
    // of the posting itself is swallowed.
    platform::DesktopNotifications *notifications = registry().desktopNotifications();
    try {
        notifications->notify(title, body);
    } catch (...) {
    }
}

HttpResponse pageOrFallback(const std::function<HttpResponse()> &page) {
    try {
        return page();
    } catch (...) {
        // Reached when building the page throws, so the route still returns an answer.
        return HttpResponse::plainText(500, QStringLiteral("General technical error"));
    }
}

} // namespace

QCoro::Task<> runServer(qint64 port) {
    // Owned by the unique_ptr until listen succeeds; a ListenError destroys it before anything is
    // kept.
    auto server = std::make_unique<HttpServer>(routeRequest);
    server->listen(port);
    // From here the application object owns the server; the QPointer only observes it.
    server->setParent(QCoreApplication::instance());
    endpointServer() = server.release();
    co_return;
}

quint16 endpointPort() {
    return endpointServer() ? endpointServer()->port() : 0;
}

QCoro::Task<HttpResponse> routeRequest(const HttpRequest &request) {
    // A repeated Accept header counts as one list of all its values.
    const QByteArray accept = request.headerValues("accept").join(',');
    const QString path = QString::fromUtf8(request.path);
    const QString method = QString::fromLatin1(request.method);
    // Method and path bytes must match exactly and case-sensitively.
    if (request.method != "POST" || request.path != "/localNotify")
        co_return pageOrFallback([&] { return HttpPages::notFound(accept, path, method); });
    // handleRequest catches everything after authentication, so a failure that arrives here comes
    // from securityCheck, such as InvalidTimestamp, and its text becomes the error page's detail.
    QString failure;
    try {
        co_return co_await handleRequest(request);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    co_return pageOrFallback([&] { return HttpPages::serverError(accept, path, method, failure); });
}

QCoro::Task<HttpResponse> handleRequest(const HttpRequest &request) {
    if (!securityCheck(request)) {
        // A rejected sender gets nothing more from this connection: its body stays unread.
        HttpResponse rejected = HttpResponse::plainText(403, QStringLiteral("illegle call"));
        rejected.closeConnection = true;
        co_return rejected;
    }
    // Any failure in reading, decoding or processing, including a failing desktop call, ends in
    // the same 500 answer.
    try {
        const QByteArray body = co_await request.body();
        // Strict: malformed sequences, overlong forms and surrogates fail, whatever charset the
        // request declares.
        if (!body.isValidUtf8())
            throw std::runtime_error("the body is not UTF-8");
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw std::runtime_error("the body is not a JSON object");
        co_await processMessage(document.object());
        co_return HttpResponse::plainText(200, QStringLiteral("ok"));
    } catch (...) {
    }
    co_return HttpResponse::plainText(500, QStringLiteral("system error"));
}

QCoro::Task<> processMessage(QJsonObject message) {
    const QJsonValue id = message.value(QStringLiteral("messageId"));
    // A missing or non-text id, or an id other than the two below, does nothing and the request
    // still gets 200.
    if (!id.isString())
        co_return;
    // Asks for permission before posting, then brings the window back and keeps it off the task
    // bar; a failing awaited step leaves the remaining steps undone.
    if (id.toString() == u"AuthError") {
        co_await registry().desktopNotifications()->requestPermission();
        const std::optional<QString> content = contentOf(message);
        notify(QStringLiteral("认证失败"), content);
        co_await registry().windowService()->show(false);
        co_await registry().windowService()->setSkipTaskbar(true);
    } else if (id.toString() == u"JobNotify") {
        notify(QStringLiteral("作业消息"), contentOf(message));
    }
}

bool securityCheck(const HttpRequest &request) {
    const std::optional<QString> nonce = headerText(request, "x-auth-nonce");
    const std::optional<QString> ts = headerText(request, "x-auth-ts");
    return checkNonce(nonce, ts);
}

bool checkNonce(const std::optional<QString> &nonce, const std::optional<QString> &ts) {
    // A missing header is logged and rejected before any parsing.
    if (!nonce || !ts) {
        log(QStringLiteral("nonce or ts parameter is null"));
        return false;
    }
    // A malformed timestamp throws out of securityCheck instead of returning false.
    const qint64 t = parseTimestamp(*ts);
    // Either direction counts: with now at 1,000,000 ms, a timestamp of 4,600,001 gives a distance
    // of 3,600,001, one past the window, so the request is rejected.
    const qint64 now = nowMicroseconds() / 1000;
    // Unsigned difference of two 64-bit values never overflows.
    const quint64 distance = t > now ? quint64(t) - quint64(now) : quint64(now) - quint64(t);
    if (distance > AcceptanceWindowMs) {
        log(QStringLiteral("nonce is timeout!!!"));
        return false;
    }
    // The digest covers the timestamp text as received, so "+5" and "5" need different nonces.
    const QString expected = encryptData(*ts);
    // The length test comes first because CRYPTO_memcmp needs buffers of equal size. It compares
    // UTF-16 code units in time that does not depend on where they differ, so only the exact
    // lower-case hex passes.
    return expected.size() == nonce->size() &&
           CRYPTO_memcmp(expected.constData(), nonce->constData(),
                         static_cast<size_t>(expected.size()) * sizeof(QChar)) == 0;
}

QString encryptData(const QString &ts) {
    // Keeps the low byte of each code unit, matching how headerText mapped each received byte to
    // one code unit.
    const QString text = Configuration::current().sharedText + ts;
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<char>(text[i].unicode() & 0xff);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // SHA-256 gives 32 bytes, so the hex text has 64 characters.
    EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_sha256(),
               nullptr);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), static_cast<qsizetype>(length)).toHex());
}

// Affects every later checkNonce; an empty function makes nowMicroseconds use the system clock
// again.
void setWallClock(std::function<qint64()> microsecondsSinceEpoch) {
    wallClock() = std::move(microsecondsSinceEpoch);
}
