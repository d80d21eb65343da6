// The notification endpoint over real loopback connections: the wire contract, request
// authentication, the desktop calls a message makes, and the connection handling around them.

#include "config/Configuration.h"
#include "fake_platform.h"
#include "services/http_server.h"
#include "services/logger.h"
#include "services/web_server.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Installed as the configured shared text in initTestCase and prepended by nonceFor, so client
// digests and server digests are built from the same text.
const QByteArray SharedText = "0123456789abcdef0123456789abcd";
// The fixed time in milliseconds that the installed wall clock reports, so every timestamp in
// these tests is measured against a point that does not move.
constexpr qint64 NowMs = 1'700'000'000'000;

// SHA-256 over the shared text followed by the timestamp bytes as sent, in lowercase hex of 64
// characters; the upper-case rows rely on that lowercase form.
QByteArray nonceFor(const QByteArray &ts) {
    return QCryptographicHash::hash(SharedText + ts, QCryptographicHash::Sha256).toHex();
}

// Builds the two header lines with CRLF endings for raw requests; an offset of -3'600'001, for
// example, gives a stamp one millisecond older than the hour the server admits.
QByteArray authLines(qint64 offsetMs = 0) {
    const QByteArray ts = QByteArray::number(NowMs + offsetMs);
    return "x-auth-ts: " + ts + "\r\nx-auth-nonce: " + nonceFor(ts) + "\r\n";
}

// One parsed answer; the headers stay in arrival order and duplicates are kept.
struct Reply {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Returns the value of the first header whose name matches without regard to letter case, or
    // an empty array when there is none.
    QByteArray header(const QByteArray &name) const {
        for (const auto &[n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
    // Tells an absent header from one that is present with an empty value, which header() cannot.
    bool hasHeader(const QByteArray &name) const {
        for (const auto &[n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
};

// A client that writes bytes as they are and reads answers one by one.
class RawClient {
public:
    // Connects to the loopback address only, on the port the test reads from the server under
    // test.
    explicit RawClient(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000); // the kernel completes the handshake
    }

    // Only queues the bytes; they leave when an event loop runs, as it does inside next and
    // waitClosed.
    void send(const QByteArray &bytes) { socket.write(bytes); }

    // The next answer; none when the server closes or nothing comes within 5 s.
    std::optional<Reply> next(bool head = false) {
        // Polls up to 5 s, appending whatever arrived to buffer and trying to cut one full answer
        // from it.
        std::optional<Reply> reply;
        (void)QTest::qWaitFor(
            [&] {
                buffer += socket.readAll();
                reply = parse(head);
                // Stops as soon as an answer is complete, or when the peer has closed, since
                // nothing more can come then.
                return reply.has_value() || socket.state() == QAbstractSocket::UnconnectedState;
            },
            5000);
        // The loop can end on the close before the last bytes were read, so one more read and
        // parse picks up an answer that came together with the close.
        if (!reply) {
            buffer += socket.readAll();
            reply = parse(head);
        }
        return reply;
    }

    // Keeps draining into buffer while waiting, so a test can check afterwards whether anything at
    // all was sent before the close.
    bool waitClosed(int ms = 5000) {
        return QTest::qWaitFor(
            [&] {
                buffer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            ms);
    }

    QTcpSocket socket;
    QByteArray buffer;

private:
    // Cuts one answer off the front of buffer; an answer that is not yet complete stays in place
    // and the result is empty.
    std::optional<Reply> parse(bool head) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        Reply reply;
        // Splitting the head on line feeds leaves a carriage return at each line end, which
        // trimmed() then removes.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // The status is the second space-separated token of the status line: "HTTP/1.1 404 Not
        // Found" gives 404.
        reply.status = lines.first().split(' ').value(1).toInt();
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            reply.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        // An answer to HEAD and a 100 interim answer carry no body even when a length is given, so
        // their length stays 0; the caller tells this function through head that it sent HEAD.
        if (!head && reply.status != 100)
            length = reply.header("content-length").toLongLong();
        // The body is not complete yet, so the caller keeps polling; nothing is removed from
        // buffer.
        if (buffer.size() < end + 4 + length)
            return std::nullopt;
        reply.body = buffer.mid(end + 4, length);
        // Removes only this answer, so answers to pipelined requests stay queued in buffer for the
        // next call.
        buffer.remove(0, end + 4 + length);
        return reply;
    }
};

// Header pairs that request() copies onto the network request as raw headers, in order.
struct HeaderList {
    QList<std::pair<QByteArray, QByteArray>> items;
};

// "AUTH" stands for valid authentication headers; other lines are "name: value".
HeaderList headersFrom(const QByteArray &lines) {
    HeaderList list;
    // The trim drops the final CRLF; the inner one becomes a line break that the split and the
    // per-line trim handle. No offset is passed, so "AUTH" always stands for the fixed current
    // time.
    const QByteArray expanded = QByteArray(lines).replace("AUTH", authLines().trimmed());
    for (const QByteArray &line : expanded.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.isEmpty())
            continue;
        const qsizetype colon = l.indexOf(':');
        list.items.append({l.left(colon), l.mid(colon + 1).trimmed()});
    }
    return list;
}

} // namespace

// Configuration and the wall clock are set once for all tests, while init gives each test its own
// fake platform and server.
class TestWebServer : public QObject {
    Q_OBJECT

private:
    // Holds the settings file named in the configuration for the whole run.
    QTemporaryDir m_dir;
    // Replaced in init, so the call lists each test checks start empty.
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<HttpServer> m_server;

    // Port 0 lets the system pick a free port; a nonzero port afterwards shows that listening
    // started. Calling this inside a test replaces the server init started, with the given limits.
    void startServer(HttpLimits limits = {}) {
        m_server = std::make_unique<HttpServer>(routeRequest, limits);
        m_server->listen(0);
        QVERIFY(m_server->port() != 0);
    }

    // Goes through QNetworkAccessManager, so the request is framed by a real HTTP client rather
    // than by hand; a request with no answer within 10 s yields status 0.
    Reply request(const QByteArray &method, const QString &target, const HeaderList &headers,
                  const QByteArray &body) {
        QNetworkAccessManager manager;
        QNetworkRequest r(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->port()).arg(target)));
        for (const auto &[name, value] : headers.items)
            r.setRawHeader(name, value);
        QNetworkReply *reply = manager.sendCustomRequest(r, method, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // Waits only while the reply is unfinished, since a finished signal emitted before the spy
        // existed would never reach it.
        if (!reply->isFinished())
            finished.wait(10000);
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const auto &pair : reply->rawHeaderPairs())
            out.headers.append({pair.first, pair.second});
        out.body = reply->readAll();
        // Everything needed has been copied into out, so the reply can be deleted later.
        reply->deleteLater();
        return out;
    }

    // Checked on every kind of answer in these tests; the missing Content-Encoding matters because
    // wireContract offers gzip on every request.
    static void verifyDefaultHeaders(const Reply &reply) {
        QCOMPARE(reply.header("X-Frame-Options"), QByteArray("SAMEORIGIN"));
        QCOMPARE(reply.header("X-Content-Type-Options"), QByteArray("nosniff"));
        QCOMPARE(reply.header("X-XSS-Protection"), QByteArray("1; mode=block"));
        QVERIFY(!reply.hasHeader("Content-Encoding"));
    }

    // An authenticated "AuthError" whose window request is under way when this returns.
    void sendAuthErrorAndAwaitShow(RawClient &client) {
        const QByteArray body = R"({"messageId":"AuthError"})";
        client.send("POST /localNotify HTTP/1.1\r\n" + authLines() +
                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Polls the event loop until the server has reached the window step of the request.
        QTRY_COMPARE(m_platform->windowService.calls, QStringList{u"show(active)"_qs});
    }

private Q_SLOTS:
    // Runs once before all tests; the configuration and clock installed here stay for the whole
    // run.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        Configuration c;
        c.settingsFile = m_dir.filePath(u"VirtualFile"_qs);
        c.sharedText = QString::fromLatin1(SharedText);
        // Installs the shared text the server hashes timestamps with, so nonceFor and the server
        // agree.
        Configuration::setCurrent(c);
        // 999 µs past the millisecond: "now" drops them.
        setWallClock([] { return NowMs * 1000 + 999; });
    }

    // The fake platform exists before the server starts, so the desktop calls of every request
    // reach it.
    void init() {
        m_platform = std::make_unique<FakePlatform>();
        startServer();
    }

    // The server goes first and the pending events run next, so deferred deletions and queued work
    // still find the fake platform before it is destroyed.
    void cleanup() {
        m_server.reset();
        QTest::qWait(0);
        m_platform.reset();
    }

    // Each row gives one request and everything it should cause: status, content type, body, the
    // fake's recorded calls in order, and the newest log line.
    void wireContract_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("replyBody"); // exact, or "page:" and a piece of it
        QTest::addColumn<QStringList>("notificationCalls");
        QTest::addColumn<QStringList>("windowCalls");
        QTest::addColumn<QString>("logged"); // the history's new first message, or none

        const QByteArray plain = "text/plain; charset=utf-8";
        const QByteArray html = "text/html; charset=utf-8";
        const QStringList none;
        const QString job = QStringLiteral("notify(作业消息)");
        const QString auth = QStringLiteral("notify(认证失败)");
        const QStringList authWindow{u"show(active)"_qs, u"setSkipTaskbar(true)"_qs};
        const QString missing = u"nonce or ts parameter is null"_qs;
        const QString timeout = u"nonce is timeout!!!"_qs;
        const QByteArray post = "POST";
        const QString path = u"/localNotify"_qs;
        const QByteArray jobBody = R"({"messageId":"JobNotify","content":"x"})";

        // A job message makes one notification call and no window calls, and is answered 200 "ok".
        QTest::newRow("job message")
            << post << path << QByteArray("AUTH")
            << QStringLiteral(R"({"messageId":"JobNotify","content":"作业 1 已打印"})").toUtf8()
            << 200 << plain << QByteArray("ok") << QStringList{job} << none << QString();
        QTest::newRow("job message without content")
            << post << path << QByteArray("AUTH") << QByteArray(R"({"messageId":"JobNotify"})")
            << 200 << plain << QByteArray("ok") << QStringList{job} << none << QString();
        QTest::newRow("query string reaches the handler")
            << post << u"/localNotify?a=1&b"_qs << QByteArray("AUTH") << jobBody << 200 << plain
            << QByteArray("ok") << QStringList{job} << none << QString();
        // An auth error asks for permission, notifies, then shows the window active and drops it
        // from the task bar, in exactly this order.
        QTest::newRow("auth error")
            << post << path << QByteArray("AUTH")
            << QByteArray(R"({"messageId":"AuthError","content":"please sign in"})") << 200 << plain
            << QByteArray("ok") << QStringList{u"requestPermission"_qs, auth} << authWindow
            << QString();
        // Permission is already requested when the content turns out not to be a string, so that
        // check comes after the permission call and before the notification.
        QTest::newRow("auth error with a number as content")
            << post << path << QByteArray("AUTH")
            << QByteArray(R"({"messageId":"AuthError","content":5})") << 500 << plain
            << QByteArray("system error") << QStringList{u"requestPermission"_qs} << none
            << QString();
        // For a job message the wrong content type fails before any desktop call.
        QTest::newRow("job message with an array as content")
            << post << path << QByteArray("AUTH")
            << QByteArray(R"({"messageId":"JobNotify","content":[]})") << 500 << plain
            << QByteArray("system error") << none << none << QString();
        // Message ids match only in exact letter case; an id that is unknown, not a string or
        // absent is answered 200 "ok" with no desktop call.
        QTest::newRow("message id in other letter case")
            << post << path << QByteArray("AUTH") << QByteArray(R"({"messageId":"autherror"})")
            << 200 << plain << QByteArray("ok") << none << none << QString();
        QTest::newRow("message id not a string")
            << post << path << QByteArray("AUTH") << QByteArray(R"({"messageId":1})") << 200
            << plain << QByteArray("ok") << none << none << QString();
        QTest::newRow("no message id")
            << post << path << QByteArray("AUTH") << QByteArray("{}") << 200 << plain
            << QByteArray("ok") << none << none << QString();

        // With either authentication header missing the answer is 403, and the missing-parameter
        // line is logged.
        QTest::newRow("no authentication headers")
            << post << path << QByteArray() << jobBody << 403 << plain << QByteArray("illegle call")
            << none << none << missing;
        QTest::newRow("nonce without timestamp")
            << post << path << QByteArray("x-auth-nonce: " + nonceFor("1")) << jobBody << 403
            << plain << QByteArray("illegle call") << none << none << missing;
        QTest::newRow("timestamp without nonce")
            << post << path << QByteArray("x-auth-ts: 1700000000000") << jobBody << 403 << plain
            << QByteArray("illegle call") << none << none << missing;
        // One millisecond beyond the hour the server admits: 403, and the timeout line is logged.
        QTest::newRow("stale timestamp")
            << post << path << authLines(-3'600'001) << jobBody << 403 << plain
            << QByteArray("illegle call") << none << none << timeout;
        // The digest is compared as exact lowercase text; a mismatch is answered 403 but, unlike a
        // missing header or a stale stamp, is not logged.
        QTest::newRow("nonce in upper case")
            << post << path
            << QByteArray("x-auth-ts: 1700000000000\nx-auth-nonce: " +
                          nonceFor("1700000000000").toUpper())
            << jobBody << 403 << plain << QByteArray("illegle call") << none << none << QString();
        QTest::newRow("empty nonce")
            << post << path << QByteArray("x-auth-ts: 1700000000000\nx-auth-nonce:") << jobBody
            << 403 << plain << QByteArray("illegle call") << none << none << QString();
        // The digest covers the timestamp text as sent, zeros included, while the window check
        // uses its numeric value, so zeros in both places pass.
        QTest::newRow("leading zeros in the digest")
            << post << path
            << QByteArray("x-auth-ts: 0001700000000000\nx-auth-nonce: " +
                          nonceFor("0001700000000000"))
            << jobBody << 200 << plain << QByteArray("ok") << QStringList{job} << none << QString();
        // A digest over the number without its leading zeros does not match the text that was
        // sent.
        QTest::newRow("leading zeros left out of the digest")
            << post << path
            << QByteArray("x-auth-ts: 0001700000000000\nx-auth-nonce: " + nonceFor("1700000000000"))
            << jobBody << 403 << plain << QByteArray("illegle call") << none << none << QString();
        // A leading plus sign is accepted as long as it is part of the digested text too.
        QTest::newRow("signed timestamp")
            << post << path
            << QByteArray("x-auth-ts: +1700000000000\nx-auth-nonce: " + nonceFor("+1700000000000"))
            << jobBody << 200 << plain << QByteArray("ok") << QStringList{job} << none << QString();

        // A timestamp that is no integer is not a rejection but a server error: 500 with the HTML
        // error page.
        QTest::newRow("timestamp not a number")
            << post << path << QByteArray("x-auth-ts: soon\nx-auth-nonce: " + nonceFor("soon"))
            << jobBody << 500 << html << QByteArray("page:Server error!") << none << none
            << QString();
        QTest::newRow("empty timestamp")
            << post << path << QByteArray("x-auth-ts:\nx-auth-nonce: " + nonceFor("")) << jobBody
            << 500 << html << QByteArray("page:Server error!") << none << none << QString();
        // Thirty digits do not fit in 64 bits, so they also fail as not an integer; the nonce "00"
        // is never compared.
        QTest::newRow("timestamp of 30 digits")
            << post << path
            << QByteArray("x-auth-ts: 123456789012345678901234567890\nx-auth-nonce: 00") << jobBody
            << 500 << html << QByteArray("page:Server error!") << none << none << QString();

        // Bodies that are empty, not a JSON object, not valid UTF-8 or nested 100000 levels deep
        // each get a plain 500 "system error", with no desktop call and no log line.
        const QList<std::pair<const char *, QByteArray>> badBodies{
            {"empty body", QByteArray()},
            {"JSON array", QByteArray(R"([{"messageId":"JobNotify"}])")},
            {"JSON scalar", QByteArray("5")},
            {"text that is no JSON", QByteArray("messageId=JobNotify")},
            {"invalid UTF-8", QByteArray("{\"messageId\":\"JobNotify\",\"content\":\"\xc3\x28\"}")},
            {"deep nesting", QByteArray(100000, '[')},
            {"overlong UTF-8",
             QByteArray("{\"messageId\":\"JobNotify\",\"content\":\"\xc0\xaf\"}")},
            {"UTF-8 surrogate",
             QByteArray("{\"messageId\":\"JobNotify\",\"content\":\"\xed\xa0\x80\"}")},
        };
        for (const auto &[name, body] : badBodies)
            QTest::newRow(name) << post << path << QByteArray("AUTH") << body << 500 << plain
                                << QByteArray("system error") << none << none << QString();

        // Routing comes before authentication: a GET needs no headers to be answered 404.
        QTest::newRow("GET is not found, unauthenticated")
            << QByteArray("GET") << path << QByteArray() << QByteArray() << 404 << html
            << QByteArray("page:Not found!") << none << none << QString();
        // The method is matched case-sensitively, and the 404 page shows the method as it was
        // sent.
        QTest::newRow("method in lower case")
            << QByteArray("post") << path << QByteArray("AUTH") << jobBody << 404 << html
            << QByteArray("page:Method: post") << none << none << QString();
        // The path must match exactly; a trailing slash is another path.
        QTest::newRow("trailing slash")
            << post << u"/localNotify/"_qs << QByteArray("AUTH") << jobBody << 404 << html
            << QByteArray("page:Path: /localNotify/") << none << none << QString();
        // Any other path is answered 404 without authentication headers.
        QTest::newRow("other path")
            << post << u"/notify"_qs << QByteArray() << jobBody << 404 << html
            << QByteArray("page:<title>404 - Not found!</title>") << none << none << QString();
    }

    // Sends one row's request and compares everything the row expects.
    void wireContract() {
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, replyBody);
        QFETCH(QStringList, notificationCalls);
        QFETCH(QStringList, windowCalls);
        QFETCH(QString, logged);

        // Captured first, so a row that expects no log line can require the history to be
        // unchanged.
        const QString before = logHistory().value();
        HeaderList list = headersFrom(headers);
        // Compression is never used, whatever the client accepts.
        list.items.append(
            std::pair<QByteArray, QByteArray>("Accept-Encoding", "gzip, deflate, br"));
        const Reply reply = request(method, target, list, body);

        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("Content-Type"), contentType);
        // A "page:" prefix means the body only has to contain the rest; on failure the whole body
        // is printed.
        if (replyBody.startsWith("page:"))
            QVERIFY2(reply.body.contains(replyBody.mid(5)), reply.body.constData());
        else
            QCOMPARE(reply.body, replyBody);
        verifyDefaultHeaders(reply);
        QCOMPARE(m_platform->notifications.calls, notificationCalls);
        QCOMPARE(m_platform->windowService.calls, windowCalls);
        // An expected line must be the newest one, that is, the first line of the history.
        if (logged.isEmpty())
            QCOMPARE(logHistory().value(), before);
        else
            QVERIFY(logHistory().value().startsWith(logged + u'\n'));
    }

    // Content goes into the notification as an optional text: absent and null both give none,
    // while an empty string stays an empty string. Fields other than messageId and content do not
    // change the notification.
    void notificationsCarryTheContent_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("content");
        QTest::newRow("job text")
            << QStringLiteral(R"({"messageId":"JobNotify","content":"作业 1 已打印","x":1})")
                   .toUtf8()
            << QStringLiteral("作业消息")
            << std::optional<QString>(QStringLiteral("作业 1 已打印"));
        QTest::newRow("job null") << QByteArray(R"({"messageId":"JobNotify","content":null})")
                                  << QStringLiteral("作业消息") << std::optional<QString>();
        QTest::newRow("auth absent") << QByteArray(R"({"messageId":"AuthError"})")
                                     << QStringLiteral("认证失败") << std::optional<QString>();
        QTest::newRow("auth empty")
            << QByteArray(R"({"messageId":"AuthError","content":""})") << QStringLiteral("认证失败")
            << std::optional<QString>(QString(u""_qs));
    }

    void notificationsCarryTheContent() {
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, content);
        const Reply reply = request("POST", u"/localNotify"_qs, headersFrom("AUTH"), body);
        QCOMPARE(reply.status, 200);
        // Exactly one notification, carrying both the title and the content.
        QCOMPARE(m_platform->notifications.posted,
                 (QList<PostedNotification>{PostedNotification{title, content}}));
    }

    // A minimised window is restored and shown active; the answer waits for both window calls,
    // and the window is shown only after the notification was posted.
    void authErrorBringsTheWindowBackBeforeAnswering() {
        auto &window = m_platform->windowService;
        // Starts minimised so the test can see the window restored.
        window.minimized = true;
        // Holds the show call open for 200 ms, long enough to look at the connection while it is
        // under way.
        window.showDuration = std::chrono::milliseconds(200);
        RawClient client(m_server->port());
        const QByteArray body = R"({"messageId":"AuthError","content":"c"})";
        client.send("POST /localNotify HTTP/1.1\r\nHost: x\r\n" + authLines() +
                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QTRY_COMPARE(window.calls, QStringList{u"show(active)"_qs});
        // The notification is already recorded when the window call begins, so it was posted
        // first.
        QCOMPARE(m_platform->notifications.calls,
                 (QStringList{u"requestPermission"_qs, QStringLiteral("notify(认证失败)")}));
        // Nothing has arrived while the window call is running: the answer waits for it.
        QVERIFY(client.buffer.isEmpty() && client.socket.bytesAvailable() == 0);
        // Waits until the answer arrives, which happens only after both window calls.
        const auto reply = client.next();
        QVERIFY(reply);
        QCOMPARE(reply->body, QByteArray("ok"));
        // The fake's state after the request: restored, visible and kept off the task bar.
        QVERIFY(!window.minimized && window.visible && window.skipTaskbar);
        QCOMPARE(window.calls, (QStringList{u"show(active)"_qs, u"setSkipTaskbar(true)"_qs}));
    }

    // Each row names a call that fails and lists the calls made up to and including it; no call
    // after the failing one is made.
    void desktopFailuresAnswerSystemError_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("notificationCalls");
        QTest::addColumn<QStringList>("windowCalls");
        const QString notified = QStringLiteral("notify(认证失败)");
        QTest::newRow("permission")
            << u"requestPermission"_qs << QStringList{u"requestPermission"_qs} << QStringList{};
        QTest::newRow("show") << u"show"_qs << QStringList{u"requestPermission"_qs, notified}
                              << QStringList{u"show(active)"_qs};
        QTest::newRow("skip task bar")
            << u"setSkipTaskbar"_qs << QStringList{u"requestPermission"_qs, notified}
            << QStringList{u"show(active)"_qs, u"setSkipTaskbar(true)"_qs};
    }

    void desktopFailuresAnswerSystemError() {
        QFETCH(QString, failing);
        QFETCH(QStringList, notificationCalls);
        QFETCH(QStringList, windowCalls);
        // The name goes into both fakes' failing sets; the expected lists show which call fails
        // and that none after it runs.
        m_platform->notifications.failing.insert(failing);
        m_platform->windowService.failing.insert(failing);
        const Reply reply = request("POST", u"/localNotify"_qs, headersFrom("AUTH"),
                                    R"({"messageId":"AuthError"})");
        QCOMPARE(reply.status, 500);
        QCOMPARE(reply.body, QByteArray("system error"));
        QCOMPARE(m_platform->notifications.calls, notificationCalls);
        QCOMPARE(m_platform->windowService.calls, windowCalls);
    }

    void withoutDesktopServicesTheAnswerIsSystemError() {
        // A registry with no desktop services, installed for this request only.
        platform::PluginRegistry empty;
        platform::PluginRegistry::setCurrent(&empty);
        const Reply reply = request("POST", u"/localNotify"_qs, headersFrom("AUTH"),
                                    R"({"messageId":"JobNotify"})");
        // Restored before the checks, because a failing QCOMPARE returns at once and the local
        // empty registry would then be gone while still installed.
        platform::PluginRegistry::setCurrent(&m_platform->registry);
        QCOMPARE(reply.status, 500);
        QCOMPARE(reply.body, QByteArray("system error"));
    }

    void acceptChoosesThePageForm_data() {
        QTest::addColumn<QByteArray>("accept");
        QTest::addColumn<bool>("json");
        QTest::newRow("none") << QByteArray() << false;
        QTest::newRow("html") << QByteArray("text/html") << false;
        QTest::newRow("json") << QByteArray("application/json") << true;
        QTest::newRow("text json") << QByteArray("text/json") << true;
        QTest::newRow("json, space html") << QByteArray("application/json, text/html") << true;
        QTest::newRow("json,html") << QByteArray("application/json,text/html") << false;
        QTest::newRow("html,json") << QByteArray("text/html,application/json") << false;
        QTest::newRow("json with parameters") << QByteArray("application/json;q=1") << false;
        QTest::newRow("any") << QByteArray("*/*") << false;
    }

    void acceptChoosesThePageForm() {
        QFETCH(QByteArray, accept);
        QFETCH(bool, json);
        HeaderList headers;
        if (!accept.isEmpty())
            headers.items.append(std::pair<QByteArray, QByteArray>("Accept", accept));

        // Any unknown method and path gets 404; the page's path is "/a/%3Cb%3E" and leaves out the
        // query.
        const Reply notFound = request("PUT", u"/a/<b>?q=1"_qs, headers, "x");
        QCOMPARE(notFound.status, 404);
        verifyDefaultHeaders(notFound);
        HeaderList failing = headers;
        // A timestamp of "later" is no integer, which makes the server fail with a message the
        // error page must carry.
        failing.items.append(std::pair<QByteArray, QByteArray>("x-auth-ts", "later"));
        failing.items.append(std::pair<QByteArray, QByteArray>("x-auth-nonce", nonceFor("later")));
        const Reply error = request("POST", u"/localNotify"_qs, failing, "{}");
        QCOMPARE(error.status, 500);
        verifyDefaultHeaders(error);

        if (json) {
            QCOMPARE(notFound.header("Content-Type"),
                     QByteArray("application/json; charset=utf-8"));
            QCOMPARE(QJsonDocument::fromJson(notFound.body).object(),
                     (QJsonObject{{u"Path"_qs, u"/a/%3Cb%3E"_qs},
                                  {u"Method"_qs, u"PUT"_qs},
                                  {u"Message"_qs, u"Not found!"_qs}}));
            QCOMPARE(error.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
            const QJsonObject object = QJsonDocument::fromJson(error.body).object();
            QCOMPARE(object.value(u"error"_qs).toString(), u"x-auth-ts is not an integer"_qs);
            // The JSON error form carries the message under "error" and a stack as an array.
            QVERIFY(object.value(u"stack"_qs).isArray());
        } else {
            QCOMPARE(notFound.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
            QVERIFY(notFound.body.contains("<title>404 - Not found!</title>"));
            QVERIFY(notFound.body.contains("Path: /a/%3Cb%3E"));
            QVERIFY(notFound.body.contains("Method: PUT"));
            QCOMPARE(error.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
            for (const char *piece :
                 {"<title>Server error</title>", "Server error!", "Message",
                  "x-auth-ts is not an integer", "Stack", "Resource: /localNotify", "Method: POST"})
                QVERIFY2(error.body.contains(piece), piece);
        }
    }

    // The raw client sends the angle brackets as they are, so only the page's HTML escaping can
    // keep them out of the markup.
    void pagesEscapeWhatTheClientSent() {
        RawClient client(m_server->port());
        client.send("GET /<script>alert(1)</script> HTTP/1.1\r\nHost: x\r\n\r\n");
        const auto reply = client.next();
        QVERIFY(reply);
        QCOMPARE(reply->status, 404);
        QVERIFY(!reply->body.contains("<script>"));
        QVERIFY(reply->body.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
    }

    // What arrives on the port as raw bytes gets a well-formed answer or a clean close.
    void rawInput_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status"); // 0: closed without an answer
        QTest::addColumn<QByteArray>("replyBody");
        QTest::addColumn<bool>("closes");

        const QByteArray job = R"({"messageId":"JobNotify"})";
        const QByteArray length = "Content-Length: " + QByteArray::number(job.size()) + "\r\n";
        const QByteArray post = "POST /localNotify HTTP/1.1\r\nHost: x\r\n";
        // 200 short headers, which stay well under 64 KiB together.
        QByteArray manyHeaders;
        for (int i = 0; i < 200; ++i)
            manyHeaders += "x-extra-" + QByteArray::number(i) + ": v\r\n";
        // 700 lines of about 114 bytes each, roughly 80000 bytes, which is over 65536.
        QByteArray hugeHeaders;
        for (int i = 0; i < 700; ++i)
            hugeHeaders +=
                "x-extra-" + QByteArray::number(i) + ": " + QByteArray(100, 'v') + "\r\n";

        // Input that is not HTTP at all gets 400 and a close.
        QTest::newRow("garbage") << QByteArray("\x01\x02 garbage \xff\r\n\r\n") << 400
                                 << QByteArray("Bad Request") << true;
        QTest::newRow("header line without colon")
            << QByteArray("GET / HTTP/1.1\r\nno colon here\r\n\r\n") << 400
            << QByteArray("Bad Request") << true;
        QTest::newRow("bad content length") << QByteArray(post + "Content-Length: many\r\n\r\n")
                                            << 400 << QByteArray("Bad Request") << true;
        // The size limit covers the request line too: 1 MB of path and no header field still gets
        // 431.
        QTest::newRow("request line of 1 MB")
            << QByteArray("GET /" + QByteArray(1024 * 1024, 'a') + " HTTP/1.1\r\n\r\n") << 431
            << QByteArray("Request Header Fields Too Large") << true;
        QTest::newRow("header block over 64 KiB")
            << QByteArray(post + hugeHeaders + "\r\n") << 431
            << QByteArray("Request Header Fields Too Large") << true;
        // Many headers under the size limit are accepted, and the connection stays open.
        QTest::newRow("200 headers")
            << QByteArray(post + manyHeaders + authLines() + length + "\r\n" + job) << 200
            << QByteArray("ok") << false;
        // A repeated authentication header is an error, answered 500 with the connection kept;
        // names match in any letter case, so "X-Auth-Nonce" repeats "x-auth-nonce".
        QTest::newRow("timestamp given twice")
            << QByteArray(post + authLines() + "x-auth-ts: 1\r\n\r\n") << 500
            << QByteArray("is given more than once") << false;
        QTest::newRow("nonce given twice")
            << QByteArray(post + authLines() + "X-Auth-Nonce: 00\r\n\r\n") << 500
            << QByteArray("is given more than once") << false;
        // A 403 closes the connection; when a body follows, the server closes instead of reading
        // it.
        QTest::newRow("rejected without a body closes")
            << QByteArray(post + "\r\n") << 403 << QByteArray("illegle call") << true;
        QTest::newRow("rejected with a body closes, unread")
            << QByteArray(post + length + "\r\n" + job) << 403 << QByteArray("illegle call")
            << true;
        // HTTP/1.0 closes even when the client asks for keep-alive.
        QTest::newRow("HTTP/1.0 closes")
            << QByteArray("POST /localNotify HTTP/1.0\r\nConnection: keep-alive\r\n" + authLines() +
                          length + "\r\n" + job)
            << 200 << QByteArray("ok") << true;
        QTest::newRow("Connection: close")
            << QByteArray(post + "Connection: close\r\n" + authLines() + length + "\r\n" + job)
            << 200 << QByteArray("ok") << true;
        // Chunk sizes are hex: 5 covers the first five bytes of the JSON and 0x14, which is 20,
        // covers the remaining 20, and the final 0 ends the body.
        QTest::newRow("chunked body")
            << QByteArray(post + authLines() +
                          "Transfer-Encoding: chunked\r\n\r\n"
                          "5\r\n{\"mes\r\n14\r\nsageId\":\"JobNotify\"}\r\n0\r\n\r\n")
            << 200 << QByteArray("ok") << false;
        // A chunk size that is not hex gets 500 "system error" and a close.
        QTest::newRow("broken chunked body")
            << QByteArray(post + authLines() + "Transfer-Encoding: chunked\r\n\r\nzz\r\n") << 500
            << QByteArray("system error") << true;
        // With two Accept lines the last one decides: here text/html, so the HTML page.
        QTest::newRow("repeated Accept with html")
            << QByteArray(
                   "GET /x HTTP/1.1\r\nAccept: application/json\r\nAccept: text/html\r\n\r\n")
            << 404 << QByteArray("<title>404 - Not found!</title>") << false;
        // Here the last line is application/json, so the JSON form, although the first line named
        // another type.
        QTest::newRow("repeated Accept with json")
            << QByteArray(
                   "GET /x HTTP/1.1\r\nAccept: image/png\r\nAccept: application/json\r\n\r\n")
            << 404 << QByteArray("\"Message\":\"Not found!\"") << false;
    }

    // The Connection: close header must agree with what the connection does next: close, or serve
    // another request.
    void rawInput() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QByteArray, replyBody);
        QFETCH(bool, closes);
        RawClient client(m_server->port());
        client.send(bytes);
        const auto reply = client.next();
        QVERIFY(reply);
        QCOMPARE(reply->status, status);
        QVERIFY2(reply->body.contains(replyBody), reply->body.constData());
        verifyDefaultHeaders(*reply);
        QCOMPARE(reply->header("Connection") == "close", closes);
        if (closes) {
            QVERIFY(client.waitClosed());
        } else {
            // Still served: a second request on the same connection is answered.
            client.send("GET /again HTTP/1.1\r\nHost: x\r\n\r\n");
            const auto again = client.next();
            QVERIFY(again);
            QCOMPARE(again->status, 404);
        }
    }

    void headAnswersWithoutBody() {
        RawClient client(m_server->port());
        client.send("HEAD /localNotify HTTP/1.1\r\nHost: x\r\n\r\n"
                    "GET /next HTTP/1.1\r\nHost: x\r\n\r\n");
        // Parsed as the answer to HEAD, so the following GET answer is not mistaken for its body.
        const auto head = client.next(true);
        QVERIFY(head);
        QCOMPARE(head->status, 404);
        // The length of the body a GET would get is announced, but no body bytes are sent.
        QVERIFY(head->header("Content-Length").toInt() > 0);
        QVERIFY(head->body.isEmpty());
        const auto next = client.next();
        QVERIFY(next);
        QVERIFY(next->body.contains("Path: /next"));
    }

    // A slow answer holds back the pipelined requests behind it.
    void pipelinedRequestsAreAnsweredInOrder() {
        // The slow show call keeps the first answer pending while the two requests behind it are
        // already received.
        m_platform->windowService.showDuration = std::chrono::milliseconds(200);
        const QByteArray body = R"({"messageId":"AuthError"})";
        RawClient client(m_server->port());
        client.send("POST /localNotify HTTP/1.1\r\n" + authLines() +
                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body +
                    "GET /second HTTP/1.1\r\n\r\n"
                    "POST /localNotify HTTP/1.1\r\n\r\n");
        const auto first = client.next();
        const auto second = client.next();
        const auto third = client.next();
        QVERIFY(first && second && third);
        QCOMPARE(first->status, 200);
        QCOMPARE(second->status, 404);
        QCOMPARE(third->status, 403);
        // Both window calls were made, so the first request ran to its end before the others were
        // answered.
        QCOMPARE(m_platform->windowService.calls.size(), 2);
    }

    // A client that sends faster than it reads: the server stops reading once its answers pile
    // up, and when the client reads at last every answer arrives, in order.
    void aSlowReaderGetsEveryAnswerInOrder() {
        // 12000 requests of about 1524 bytes each, roughly 18 MB, far more than the socket buffers
        // hold.
        constexpr int count = 12000;
        const QByteArray padding(1500, 'p');
        QByteArray requests;
        for (int i = 0; i < count; ++i)
            requests += "GET /" + padding + "/" + QByteArray::number(i) + " HTTP/1.1\r\n\r\n";
        RawClient client(m_server->port());
        // With a one-byte read buffer the client barely reads, so the answers back up toward the
        // server.
        client.socket.setReadBufferSize(1);
        client.send(requests);
        // After a second bytes are still waiting to leave the client: the server has stopped
        // reading.
        QVERIFY(!QTest::qWaitFor([&] { return client.socket.bytesToWrite() == 0; }, 1000));

        // Zero means unlimited, so the client now reads everything that arrives.
        client.socket.setReadBufferSize(0);
        int answered = 0;
        bool inOrder = true;
        QVERIFY(QTest::qWaitFor(
            [&] {
                client.buffer += client.socket.readAll();
                qsizetype from = 0;
                // Each page ends in "</body></html>\n", 15 characters, which is why the next
                // search starts at end + 15.
                for (qsizetype end; (end = client.buffer.indexOf("</body></html>\n", from)) >= 0;) {
                    // Answer number n must be the page for path ".../n", so "/n</p>" has to be in
                    // it.
                    const QByteArray expected = "/" + QByteArray::number(answered) + "</p>";
                    inOrder =
                        inOrder &&
                        QByteArrayView(client.buffer).sliced(from, end - from).contains(expected);
                    from = end + 15;
                    ++answered;
                }
                // Only complete pages are removed; a page cut off at the end stays for the next
                // round.
                client.buffer.remove(0, from);
                return answered == count;
            },
            60000));
        QVERIFY(inOrder);
    }

    void expectContinueGetsAnInterimAnswer() {
        const QByteArray body = R"({"messageId":"JobNotify"})";
        RawClient client(m_server->port());
        client.send("POST /localNotify HTTP/1.1\r\nExpect: 100-continue\r\n" + authLines() +
                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
        // The server sends 100 before the body exists, so the client can send the body after it.
        const auto interim = client.next();
        QVERIFY(interim);
        QCOMPARE(interim->status, 100);
        client.send(body);
        const auto reply = client.next();
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
    }

    void slowHeadersAndIdleConnectionsAreDropped() {
        // Two short timeouts of 500 ms and 800 ms, so the silent, the half-sent and the idle
        // connection are all dropped within the 5 s waitClosed allows.
        startServer(
            {64 * 1024, std::chrono::milliseconds(500), std::chrono::milliseconds(800), 256});
        RawClient silent(m_server->port());
        RawClient partial(m_server->port());
        partial.send("POST /localNotify HTTP/1.1\r\nHost");
        RawClient idle(m_server->port());
        idle.send("GET /x HTTP/1.1\r\n\r\n");
        // The idle client is answered first; only its later silence closes it.
        QVERIFY(idle.next());
        QVERIFY(silent.waitClosed());
        QVERIFY(partial.waitClosed());
        // A request whose head never ended is dropped without any answer.
        QVERIFY(partial.buffer.isEmpty());
        QVERIFY(idle.waitClosed());
        // Every dropped connection is also gone from the server's count.
        QTRY_COMPARE(m_server->connectionCount(), 0);
    }

    // The processing finishes, the answer is dropped, and nothing touches freed memory.
    void clientLeavingWhileAuthErrorWaits() {
        // Keeps the request under way long enough for the client to leave first.
        m_platform->windowService.showDuration = std::chrono::milliseconds(200);
        {
            RawClient client(m_server->port());
            sendAuthErrorAndAwaitShow(client);
            // Aborts at once; the client object is then destroyed at the end of the block.
            client.socket.abort();
        }
        // Both window calls still happen after the client has left.
        QTRY_COMPARE(m_platform->windowService.calls.size(), 2);
        QTRY_COMPARE(m_server->connectionCount(), 0);
    }

    void serverGoneWhileAuthErrorWaits() {
        m_platform->windowService.showDuration = std::chrono::milliseconds(200);
        RawClient client(m_server->port());
        sendAuthErrorAndAwaitShow(client);
        // Destroying the server while the request is still running closes the connection.
        m_server.reset();
        QVERIFY(client.waitClosed());
        QTRY_COMPARE(m_platform->windowService.calls.size(), 2);
        // Lets the queued events of the finished processing run before the test ends.
        QTest::qWait(0);
    }

    void clientLeavingInTheMiddleOfTheBody() {
        RawClient client(m_server->port());
        client.send("POST /localNotify HTTP/1.1\r\n" + authLines() +
                    "Content-Length: 1000\r\n\r\n{\"messageId\":");
        // Waits until the server has accepted the connection before the client aborts it.
        QTRY_COMPARE(m_server->connectionCount(), 1);
        client.socket.abort();
        QTRY_COMPARE(m_server->connectionCount(), 0);
        // A body that never completed makes no desktop call.
        QVERIFY(m_platform->notifications.calls.isEmpty());
    }

    // A client that ends its side after the request still gets the answer, then the close.
    void halfClosedClientGetsItsAnswer() {
        RawClient client(m_server->port());
        client.send("GET /x HTTP/1.1\r\n\r\n");
        // The bytes must reach the kernel before the write side is shut, or they would never be
        // sent.
        QVERIFY(client.socket.waitForBytesWritten(5000));
        ::shutdown(static_cast<int>(client.socket.socketDescriptor()), SHUT_WR);
        // The server still answers after the client's end of input.
        const auto reply = client.next();
        QVERIFY(reply);
        QCOMPARE(reply->status, 404);
        QTRY_COMPARE(m_server->connectionCount(), 0);
    }

    void connectionsBeyondTheLimitAreClosedAndLogged() {
        std::vector<std::unique_ptr<RawClient>> clients;
        // Opens as many connections as the default limit allows.
        for (int i = 0; i < HttpLimits{}.maxConnections; ++i)
            clients.push_back(std::make_unique<RawClient>(m_server->port()));
        QTRY_COMPARE(m_server->connectionCount(), HttpLimits{}.maxConnections);
        RawClient extra(m_server->port());
        // A connection past the limit is closed without a byte being sent, and the refusal is
        // logged with the count of 256.
        QVERIFY(extra.waitClosed());
        QVERIFY(extra.buffer.isEmpty());
        QVERIFY(
            logHistory().value().startsWith(u"connection refused: 256 connections are open\n"_qs));
        // Destroying one client closes its socket, which frees one place.
        clients.pop_back();
        QTRY_COMPARE(m_server->connectionCount(), HttpLimits{}.maxConnections - 1);
        RawClient again(m_server->port());
        again.send("GET /x HTTP/1.1\r\n\r\n");
        const auto reply = again.next();
        QVERIFY(reply);
        QCOMPARE(reply->status, 404);
    }

    // Clients on other threads that reconnect as soon as their 403 and its close arrive: each
    // gets its answer, and the lingering connections never fill the limit.
    void clientsReconnectingAtOnceAreNeverTurnedAway() {
        // A limit of 4 for 2 clients: only connections the server keeps after their close could
        // make it refuse a client.
        HttpLimits limits;
        limits.maxConnections = 4;
        startServer(limits);
        const quint16 port = m_server->port();
        constexpr int Clients = 2;
        constexpr int Rounds = 300;
        std::atomic<int> done{0};
        std::atomic<int> unanswered{0};
        // Each round opens a new socket, sends a request without authentication and reads until
        // the server closes; an answer that does not start with the 403 status line, an empty one
        // included, counts as unanswered.
        const auto client = [&] {
            for (int i = 0; i < Rounds; ++i) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                QByteArray answer;
                if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) ==
                    0) {
                    const char request[] = "POST /localNotify HTTP/1.1\r\nHost: t\r\n\r\n";
                    ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
                    char buffer[1024];
                    ssize_t n = 0;
                    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                        answer.append(buffer, n);
                }
                ::close(fd);
                if (!answer.startsWith("HTTP/1.1 403 "))
                    ++unanswered;
            }
            ++done;
        };
        std::vector<std::thread> threads;
        for (int i = 0; i < Clients; ++i)
            threads.emplace_back(client);
        // The clients run on their own threads, so the event loop keeps turning here until both
        // have finished all rounds.
        QTRY_VERIFY_WITH_TIMEOUT(done == Clients, 60000);
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(unanswered.load(), 0);
        // Every connection of this test logged one line, answered or refused.
        const QStringList newest = logHistory().value().split(u'\n').mid(0, Clients * Rounds);
        QVERIFY(!newest.join(u'\n').contains(u"connection refused"_qs));
    }

    // Ports outside 0 to 65535 fail on a range check; a port already in use fails with the
    // system's own message.
    void listenFailuresLeaveNothingBound_data() {
        QTest::addColumn<qint64>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("negative") << qint64(-1) << u"port -1 is outside 0-65535"_qs;
        QTest::newRow("too large") << qint64(65536) << u"port 65536 is outside 0-65535"_qs;
        QTest::newRow("taken") << qint64(0) << QString::fromLocal8Bit(std::strerror(EADDRINUSE));
    }

    void listenFailuresLeaveNothingBound() {
        QFETCH(qint64, port);
        QFETCH(QString, message);
        // Port 0 in the row means the port the running server already holds.
        if (port == 0)
            port = m_server->port();
        HttpServer second(routeRequest);
        try {
            second.listen(port);
            QFAIL("listen succeeded");
        } catch (const ListenError &e) {
            QCOMPARE(QString::fromLocal8Bit(e.what()), message);
        }
        // A failed listen leaves the port at 0.
        QCOMPARE(second.port(), quint16(0));
    }

    void aFreedPortCanBeBoundAgain() {
        RawClient client(m_server->port());
        client.send("GET /x HTTP/1.1\r\nConnection: close\r\n\r\n");
        QVERIFY(client.next());
        QVERIFY(client.waitClosed()); // the server closed first: its side waits in TIME_WAIT
        const quint16 port = m_server->port();
        m_server.reset();
        HttpServer again(routeRequest);
        // Binding the freed port succeeds although the old server's side of the connection is in
        // TIME_WAIT.
        again.listen(port);
        QCOMPARE(again.port(), port);
    }

    void runServerServesForTheProcess() {
        // The endpoint is one per process and has no port before runServer starts it.
        QCOMPARE(endpointPort(), quint16(0));
        // Runs the start-up task to completion before the test goes on.
        QCoro::waitFor(runServer(0));
        QVERIFY(endpointPort() != 0);
        RawClient client(endpointPort());
        client.send("POST /localNotify HTTP/1.1\r\n\r\n");
        const auto reply = client.next();
        QVERIFY(reply);
        QCOMPARE(reply->status, 403);
        // Awaited as start-up awaits it; the failure travels through co_await.
        for (const qint64 port : {qint64(endpointPort()), qint64(70000)}) {
            std::optional<QString> failure;
            auto start = [&]() -> QCoro::Task<> {
                try {
                    co_await runServer(port);
                } catch (const ListenError &e) {
                    failure = QString::fromLocal8Bit(e.what());
                }
            };
            // The task is started and not awaited here; QTRY_VERIFY turns the event loop until its
            // catch has run.
            start();
            QTRY_VERIFY(failure.has_value());
            QVERIFY(!failure->isEmpty());
        }
    }

    // The window is one hour either way, bounds included: exactly 3,600,000 ms is admitted, one
    // millisecond more is rejected and logged.
    void nonceWindowBounds_data() {
        QTest::addColumn<QByteArray>("ts");
        QTest::addColumn<bool>("admitted");
        QTest::addColumn<QString>("logged");
        const QString timeout = u"nonce is timeout!!!"_qs;
        QTest::newRow("now") << QByteArray::number(NowMs) << true << QString();
        QTest::newRow("an hour before")
            << QByteArray::number(NowMs - 3'600'000) << true << QString();
        QTest::newRow("an hour after")
            << QByteArray::number(NowMs + 3'600'000) << true << QString();
        QTest::newRow("an hour and 1 ms before")
            << QByteArray::number(NowMs - 3'600'001) << false << timeout;
        // "Now" is NowMs, so the difference is 3,600,001 ms; rounding the 999 µs up would make it
        // 3,600,000 and admit the stamp.
        QTest::newRow("an hour and 1 ms after")
            << QByteArray::number(NowMs + 3'600'001) << false << timeout;
        // The extreme 64-bit values parse and are simply out of the window, logged like any stale
        // stamp.
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << false << timeout;
        QTest::newRow("largest") << QByteArray("9223372036854775807") << false << timeout;
        QTest::newRow("zero") << QByteArray("0") << false << timeout;
        // Leading zeros and a plus sign parse to the same number, NowMs, which is inside the
        // window.
        QTest::newRow("leading zeros")
            << QByteArray("00") + QByteArray::number(NowMs) << true << QString();
        QTest::newRow("plus sign") << "+" + QByteArray::number(NowMs) << true << QString();
    }

    void nonceWindowBounds() {
        QFETCH(QByteArray, ts);
        QFETCH(bool, admitted);
        QFETCH(QString, logged);
        const QString before = logHistory().value();
        // Calls the check directly, with a digest over the timestamp text exactly as given.
        QCOMPARE(checkNonce(QString::fromLatin1(nonceFor(ts)), QString::fromLatin1(ts)), admitted);
        if (logged.isEmpty())
            QCOMPARE(logHistory().value(), before);
        else
            QVERIFY(logHistory().value().startsWith(logged + u'\n'));
    }

    // Each row is a wrong nonce for a timestamp inside the window; all are rejected and none is
    // logged.
    void nonceMismatches_data() {
        QTest::addColumn<QString>("nonce");
        QTest::addColumn<QString>("ts");
        const QString now = QString::number(NowMs);
        const QString right = QString::fromLatin1(nonceFor(now.toLatin1()));
        QTest::newRow("upper case") << right.toUpper() << now;
        QTest::newRow("one digit off")
            << right.left(63) + (right.endsWith(u'0') ? u'1' : u'0') << now;
        QTest::newRow("too short") << right.left(63) << now;
        QTest::newRow("too long") << right + u'0' << now;
        QTest::newRow("empty") << QString(u""_qs) << now;
        // The digest is over the bare number but the text sent is different, so the digests
        // differ.
        QTest::newRow("digest over the number, sent with zeros") << right << u"0"_qs + now;
        QTest::newRow("digest over the number, sent with a sign") << right << u"+"_qs + now;
    }

    void nonceMismatches() {
        QFETCH(QString, nonce);
        QFETCH(QString, ts);
        const QString before = logHistory().value();
        QVERIFY(!checkNonce(nonce, ts));
        QCOMPARE(logHistory().value(), before);
    }

    void missingHeadersAreLogged() {
        const QString before = logHistory().value();
        // A nonce, a timestamp, or both missing: each case logs one line.
        QVERIFY(!checkNonce(std::nullopt, u"1"_qs));
        QVERIFY(!checkNonce(u"x"_qs, std::nullopt));
        QVERIFY(!checkNonce(std::nullopt, std::nullopt));
        // A missing nonce is reported even when the timestamp could not be read.
        QVERIFY(!checkNonce(std::nullopt, u"not a number"_qs));
        const QString line = u"nonce or ts parameter is null\n"_qs;
        // The four calls above produced exactly the four newest lines.
        QCOMPARE(logHistory().value().left(4 * line.size()), line.repeated(4));
    }

    // Empty text, lone or doubled signs, spaces, hex, exponents, decimals, one past either end of
    // the 64-bit range and 30 digits are all no integer.
    void timestampsThatAreNoIntegerFail_data() {
        QTest::addColumn<QString>("ts");
        for (const char *ts :
             {"", "+", "-", "abc", "12a", "1 2", " 12", "--1", "+-1", "0x10", "1e3", "1.5",
              "9223372036854775808", "-9223372036854775809", "123456789012345678901234567890"})
            QTest::newRow(ts) << QString::fromLatin1(ts);
        // Full-width digits are digits in Unicode, yet they are not accepted.
        QTest::newRow("full-width digits") << QStringLiteral("１２３");
    }

    void timestampsThatAreNoIntegerFail() {
        QFETCH(QString, ts);
        const QString before = logHistory().value();
        // The timestamp is read before the nonce is compared, so the throw comes with any nonce
        // and with no log line.
        QVERIFY_THROWS_EXCEPTION(InvalidTimestamp, checkNonce(u"00"_qs, ts));
        QCOMPARE(logHistory().value(), before);
    }

    // Each UTF-16 code unit becomes one byte: U+00E9 gives 0xE9, and above 255 only the low byte
    // stays, so U+0131 gives 0x31 and U+4E2D gives 0x2D.
    void encryptDataDigestsOneBytePerCodeUnit_data() {
        QTest::addColumn<QString>("ts");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("digits") << u"1700000000000"_qs << QByteArray("1700000000000");
        QTest::newRow("zeros and sign") << u"-0017"_qs << QByteArray("-0017");
        // An empty timestamp leaves the digest over the shared text alone.
        QTest::newRow("empty") << u""_qs << QByteArray();
        QTest::newRow("latin-1") << QStringLiteral("\u00e9") << QByteArray("\xe9");
        QTest::newRow("above 255 keeps the low byte")
            << QStringLiteral("\u0131\u4e2d") << QByteArray("\x31\x2d");
    }

    void encryptDataDigestsOneBytePerCodeUnit() {
        QFETCH(QString, ts);
        QFETCH(QByteArray, bytes);
        QCOMPARE(encryptData(ts), QString::fromLatin1(nonceFor(bytes)));
        // Compares with a fixed digest, so encryptData and nonceFor cannot drift apart together
        // unnoticed.
        QCOMPARE(encryptData(u"1"_qs),
                 u"3cec36128d2e9045ddaf3190cd896f774a65cb09c7611164d1194a21d68dafda"_qs);
    }
};

// Runs the tests under a core application, whose event loop every wait and the server rely on.
QTEST_GUILESS_MAIN(TestWebServer)
#include "tst_web_server.moc"
