// The sign-in request against a server on 127.0.0.1 that records the raw request bytes and
// answers as each case needs.

#include "config/AppSetting.h"
#include "config/Configuration.h"
#include "services/api.h"
#include "utils/console.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotask.h>

namespace {

// "secret" under the default transport key, computed with `openssl enc -aes-128-ecb`.
const QByteArray SecretUnderTransportKey = "34d372c780073dedb8fdc1a96fc7ab38";

// Start of every refusal result. When the answer carries a text err, the result is this prefix,
// then U+FF0C, then err.
const QString Refused = QStringLiteral("登录失败");

// Answers every request with the same raw bytes, or not at all, or one byte at a time, or
// hangs up on the first bytes.
class RecordingServer : public QObject {
    Q_OBJECT

public:
    // Answer writes answer and closes. Silent records the request and never replies. Trickle sends
    // answer one byte every 20 ms. HangUpAtOnce aborts as soon as any bytes arrive, before a
    // request is complete.
    enum class Mode { Answer, Silent, Trickle, HangUpAtOnce };

    // Raw bytes sent back, status line included. An empty answer closes the connection without a
    // reply.
    QByteArray answer;
    Mode mode = Mode::Answer;
    QList<QByteArray> requests; // complete requests, header and body
    QByteArray firstBytes;      // whatever arrived first, complete or not

    // The trickle timer is only configured here; respond starts it.
    RecordingServer() {
        connect(&m_server, &QTcpServer::newConnection, this, &RecordingServer::accept);
        m_trickle.setInterval(20);
        connect(&m_trickle, &QTimer::timeout, this, &RecordingServer::trickleOne);
    }
    // Port 0 lets the system pick a free port, which port() then reports.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

private:
    // Every connection gets its own buffer, shared with its readyRead handler. A request counts as
    // complete once the header end is found and Content-Length more bytes have followed. For
    // example, "\r\n\r\n" at index 100 with a length of 13 needs 117 bytes. Any bytes past that
    // stay in the buffer for the next request.
    void accept() {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                // Records the first chunk even when the mode then aborts, so the HTTPS test can
                // inspect what the client sent first.
                if (firstBytes.isEmpty())
                    firstBytes = *buffer;
                if (mode == Mode::HangUpAtOnce) {
                    socket->abort();
                    return;
                }
                const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                // The pattern starts with \r\n, and the text passed includes the last header's
                // line ending, so only a header line can match, never the request line. With no
                // match, the body length is taken as 0.
                static const QRegularExpression lengthHeader(
                    QStringLiteral("\r\ncontent-length: *(\\d+)"),
                    QRegularExpression::CaseInsensitiveOption);
                const auto match =
                    lengthHeader.match(QString::fromLatin1(buffer->left(headerEnd + 2)));
                const qsizetype total =
                    headerEnd + 4 + (match.hasMatch() ? match.captured(1).toLongLong() : 0);
                if (buffer->size() < total)
                    return;
                requests.append(buffer->left(total));
                buffer->remove(0, total);
                respond(socket);
            });
        }
    }
    // Silent and HangUpAtOnce send nothing here, and in Silent the connection stays open.
    void respond(QTcpSocket *socket) {
        if (mode == Mode::Answer) {
            socket->write(answer);
            socket->disconnectFromHost();
        } else if (mode == Mode::Trickle) {
            // Only one trickle target is kept, so a later request restarts the trickle from byte 0
            // on the new socket.
            m_trickleTo = socket;
            m_trickleAt = 0;
            m_trickle.start();
        }
    }
    // Stops once the socket is gone, since QPointer becomes null when the socket is deleted, or
    // once every byte is sent. The connection is not closed after the last byte.
    void trickleOne() {
        if (!m_trickleTo || m_trickleAt >= answer.size()) {
            m_trickle.stop();
            return;
        }
        m_trickleTo->write(answer.mid(m_trickleAt++, 1));
    }

    QTcpServer m_server;
    QTimer m_trickle;
    QPointer<QTcpSocket> m_trickleTo;
    qsizetype m_trickleAt = 0;
};

// Content-Length always matches body, and the connection is always marked close. An empty
// contentType leaves that header out, and extraHeaders goes in as raw text, so it must end with
// \r\n itself. The reason phrase is fixed and is not checked by the client.
QByteArray httpAnswer(int status, const QByteArray &contentType, const QByteArray &body,
                      const QByteArray &extraHeaders = {}) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += extraHeaders;
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    return out + body;
}

// The MAC-like value is written into the form as it stands.
Config signInRecord(const QString &serverIp) {
    Config c;
    c.serverIp = serverIp;
    c.userName = u"alice"_qs;
    c.password = u"secret"_qs;
    c.mac = u"AA:BB:CC"_qs;
    return c;
}

// Makes the boundary predictable: 42 gives VelmoraDeskFormBoundary0000000042, so the number
// appears padded to ten digits.
SignInOptions fixedBoundary(std::uint32_t number = 42) {
    SignInOptions options;
    options.randomNumber = [number] { return number; };
    return options;
}

// Everything after the first blank line. Without one, indexOf returns -1, so this returns the
// whole request from byte 3 on.
QByteArray bodyOf(const QByteArray &request) {
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

// Compares the lower-cased header name with name, so callers must pass name in lower case. Returns
// the trimmed value of the first match, or an empty array when the header is absent.
QByteArray headerValue(const QByteArray &request, const QByteArray &name) {
    for (const QByteArray &line : request.left(request.indexOf("\r\n\r\n")).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

class TestApi : public QObject {
    Q_OBJECT

    QStringList m_lines;

    // waitFor runs the event loop until the coroutine finishes, so the RecordingServer slots in
    // this same thread can answer meanwhile.
    QString signIn(const Config &config, const SignInOptions &options = fixedBoundary()) {
        return QCoro::waitFor(authByUser(config, options));
    }

private Q_SLOTS:
    void initTestCase() {
        Configuration::setCurrent(Configuration{});
        // A proxy from the environment must not carry the loopback requests elsewhere.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }
    // Collects the console lines of each test, and cleanup detaches the observer again.
    void init() {
        m_lines.clear();
        console::setOutObserver([this](const QString &line) { m_lines.append(line); });
    }
    void cleanup() { console::setOutObserver({}); }

    // The expected form has the fields in the order username, pwd, mac, with lower-case
    // content-disposition. pwd is the transport-encrypted password, not the plain text. A
    // successful sign-in must send no cookie and print nothing.
    void sendsTheExactForm() {
        RecordingServer server;
        QVERIFY(server.listen());
        server.answer = httpAnswer(200, "application/json", R"({"code":"01"})");

        QCOMPARE(signIn(signInRecord(server.hostAndPort())), u"01"_qs);
        QCOMPARE(server.requests.size(), 1);
        const QByteArray request = server.requests.first();

        const QByteArray boundary = "VelmoraDeskFormBoundary0000000042";
        const QByteArray expectedBody = "--" + boundary +
                                        "\r\n"
                                        "content-disposition: form-data; name=\"username\"\r\n"
                                        "\r\n"
                                        "alice\r\n"
                                        "--" +
                                        boundary +
                                        "\r\n"
                                        "content-disposition: form-data; name=\"pwd\"\r\n"
                                        "\r\n" +
                                        SecretUnderTransportKey +
                                        "\r\n"
                                        "--" +
                                        boundary +
                                        "\r\n"
                                        "content-disposition: form-data; name=\"mac\"\r\n"
                                        "\r\n"
                                        "AA:BB:CC\r\n"
                                        "--" +
                                        boundary + "--\r\n";
        QVERIFY(request.startsWith("POST /velmora/printservice/authbyuserpwd2 HTTP/1.1\r\n"));
        QCOMPARE(bodyOf(request), expectedBody);
        QCOMPARE(headerValue(request, "content-type"), "multipart/form-data; boundary=" + boundary);
        QCOMPARE(headerValue(request, "content-length"), QByteArray::number(expectedBody.size()));
        // Counting both spellings makes sure the length header is sent exactly once, whatever its
        // case.
        QCOMPARE(request.count("\r\ncontent-length:") + request.count("\r\nContent-Length:"), 1);
        QCOMPARE(headerValue(request, "cookie"), QByteArray());
        QCOMPARE(m_lines, QStringList());

        // The same password gives the same field every time.
        QCOMPARE(signIn(signInRecord(server.hostAndPort())), u"01"_qs);
        QCOMPARE(bodyOf(server.requests.at(1)), expectedBody);
    }

    // With 4294967295, the largest uint32, the number fills all ten digits with no padding.
    // Non-ASCII values and empty values carry the charset and binary transfer-encoding headers,
    // while plain ASCII values such as "m" carry none. An empty value still ends with its own
    // \r\n.
    void marksEmptyAndNonAsciiValues_data() {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QByteArray>("expectedBody");
        const QByteArray boundary = "--VelmoraDeskFormBoundary4294967295";
        const QByteArray charset =
            "content-type: text/plain; charset=utf-8\r\ncontent-transfer-encoding: binary\r\n";
        const QByteArray pwd = boundary +
                               "\r\ncontent-disposition: form-data; name=\"pwd\"\r\n\r\n" +
                               SecretUnderTransportKey + "\r\n";

        QTest::newRow("chinese user name")
            << QStringLiteral(u"\u5f20\u4e09") << u"m"_qs
            << boundary + "\r\ncontent-disposition: form-data; name=\"username\"\r\n" + charset +
                   "\r\n\xe5\xbc\xa0\xe4\xb8\x89\r\n" + pwd + boundary +
                   "\r\ncontent-disposition: form-data; name=\"mac\"\r\n\r\nm\r\n" + boundary +
                   "--\r\n";
        QTest::newRow("empty mac, latin-1 letter in user name")
            << QStringLiteral(u"Jos\u00e9") << QString()
            << boundary + "\r\ncontent-disposition: form-data; name=\"username\"\r\n" + charset +
                   "\r\nJos\xc3\xa9\r\n" + pwd + boundary +
                   "\r\ncontent-disposition: form-data; name=\"mac\"\r\n" + charset + "\r\n\r\n" +
                   boundary + "--\r\n";
    }
    void marksEmptyAndNonAsciiValues() {
        QFETCH(QString, userName);
        QFETCH(QString, mac);
        QFETCH(QByteArray, expectedBody);
        RecordingServer server;
        QVERIFY(server.listen());
        server.answer = httpAnswer(200, "application/json", R"({"code":"01"})");
        Config config = signInRecord(server.hostAndPort());
        config.userName = userName;
        config.mac = mac;

        QCOMPARE(signIn(config, fixedBoundary(4294967295u)), u"01"_qs);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(bodyOf(server.requests.first()), expectedBody);
    }

    // The user name contains the boundary built from 7, so the first draw is rejected and the
    // second, 8, is used. The counter is captured by reference, so it advances with each draw.
    void boundaryAvoidsTheValues() {
        RecordingServer server;
        QVERIFY(server.listen());
        server.answer = httpAnswer(200, "application/json", R"({"code":"01"})");
        Config config = signInRecord(server.hostAndPort());
        config.userName = u"x\r\n--VelmoraDeskFormBoundary0000000007--"_qs;
        SignInOptions options;
        std::uint32_t next = 7;
        options.randomNumber = [&next] { return next++; };

        QCOMPARE(signIn(config, options), u"01"_qs);
        QCOMPARE(headerValue(server.requests.first(), "content-type"),
                 "multipart/form-data; boundary=VelmoraDeskFormBoundary0000000008");

        // Without an injected source the number is random, always ten digits.
        QCOMPARE(signIn(signInRecord(server.hostAndPort()), {}), u"01"_qs);
        QVERIFY(QRegularExpression(QStringLiteral("^multipart/form-data; "
                                                  "boundary=VelmoraDeskFormBoundary\\d{10}$"))
                    .match(QString::fromLatin1(headerValue(server.requests.at(1), "content-type")))
                    .hasMatch());
    }

    void addressRules_data() {
        QTest::addColumn<QString>("serverIp"); // %1 stands for 127.0.0.1:port
        QTest::addColumn<QByteArray>("requestLine");
        QTest::newRow("host and port")
            << u"%1"_qs << QByteArray("POST /velmora/printservice/authbyuserpwd2 ");
        QTest::newRow("http address used as it is")
            << u"http://%1"_qs << QByteArray("POST /velmora/printservice/authbyuserpwd2 ");
        // The address holds "//velmora"; Qt's HTTP client collapses the slashes on the wire.
        QTest::newRow("trailing slash")
            << u"%1/"_qs << QByteArray("POST /velmora/printservice/authbyuserpwd2 ");
        QTest::newRow("address with a path")
            << u"http://%1/base"_qs
            << QByteArray("POST /base/velmora/printservice/authbyuserpwd2 ");
    }
    void addressRules() {
        QFETCH(QString, serverIp);
        QFETCH(QByteArray, requestLine);
        RecordingServer server;
        QVERIFY(server.listen());
        server.answer = httpAnswer(200, "application/json", R"({"code":"01"})");

        QCOMPARE(signIn(signInRecord(serverIp.arg(server.hostAndPort()))), u"01"_qs);
        QCOMPARE(server.requests.size(), 1);
        // On failure the message shows the first 80 bytes of the request.
        QVERIFY2(server.requests.first().startsWith(requestLine),
                 server.requests.first().left(80).constData());
    }

    // The server aborts on the first bytes, so the result is the exception tip with one console
    // line. The first byte 0x16 shows the client started TLS on the same host and port instead of
    // rewriting the address to http.
    void httpsAddressIsUsedUnchanged() {
        RecordingServer server;
        QVERIFY(server.listen());
        server.mode = RecordingServer::Mode::HangUpAtOnce;
        QCOMPARE(signIn(signInRecord(u"https://"_qs + server.hostAndPort())),
                 AppSetting::login_exception_tips);
        // A TLS handshake record, not a plain request.
        QVERIFY(!server.firstBytes.isEmpty());
        QCOMPARE(server.firstBytes.at(0), '\x16');
        QCOMPARE(m_lines.size(), 1);
    }

    // Every one of these addresses must fail before any connection, with the exception tip and one
    // console line. That line must not contain the password.
    void unusableAddresses_data() {
        QTest::addColumn<QString>("serverIp");
        QTest::newRow("empty: no host") << QString();
        QTest::newRow("unknown scheme starting with http") << u"httpx://127.0.0.1:1"_qs;
        QTest::newRow("blank inside") << u"127.0.0.1 :1"_qs;
        QTest::newRow("only a port") << u":80"_qs;
    }
    void unusableAddresses() {
        QFETCH(QString, serverIp);
        QCOMPARE(signIn(signInRecord(serverIp)), AppSetting::login_exception_tips);
        QCOMPARE(m_lines.size(), 1);
        QVERIFY(!m_lines.first().contains(u"secret"_qs));
    }

    // In these rows, code "01" alone means success. Any other non-null code, string or not, is a
    // refusal, and a text err is added to the result and logged with line breaks turned into
    // spaces, so "a\r\nb\nc" becomes "a b c". A missing or null code, a non-object, a non-JSON
    // type, any status other than 200, or a broken transfer all give the exception tip. The "*"
    // entry matches any non-empty line.
    void resultTable_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("lines");
        const QString network = AppSetting::login_exception_tips;
        const QStringList none;
        const QStringList oneLine{u"*"_qs}; // a description, whatever its words

        auto json = [](int status, const QByteArray &body) {
            return httpAnswer(status, "application/json", body);
        };
        QTest::newRow("code 01") << json(200, R"({"code":"01"})") << u"01"_qs << none;
        QTest::newRow("code 01 whatever else")
            << json(200, R"({"err":"ignored","code":"01","data":[1,2]})") << u"01"_qs << none;
        QTest::newRow("text/json with charset")
            << httpAnswer(200, "text/json; charset=utf-8", R"({"code":"01"})") << u"01"_qs << none;
        QTest::newRow("a +json type")
            << httpAnswer(200, "Application/Vnd.Velmora+JSON", R"({"code":"01"})") << u"01"_qs
            << none;
        QTest::newRow("refused with err")
            << json(200, "{\"code\":\"02\",\"err\":\"\xe5\xaf\x86\xe7\xa0\x81\xe9\x94\x99\"}")
            << Refused + QStringLiteral(u"\uff0c\u5bc6\u7801\u9519")
            << QStringList{QStringLiteral(u"\u5bc6\u7801\u9519")};
        QTest::newRow("number 1 is a refusal")
            << json(200, R"({"code":1,"err":"no"})") << Refused + u'\uff0c' + u"no"_qs
            << QStringList{u"no"_qs};
        QTest::newRow("refused with empty err") << json(200, R"({"code":"02","err":""})")
                                                << Refused + u'\uff0c' << QStringList{QString()};
        QTest::newRow("refused without err") << json(200, R"({"code":"02"})") << Refused << none;
        QTest::newRow("refused, err not a text")
            << json(200, R"({"code":false,"err":{"a":1}})") << Refused << none;
        QTest::newRow("err over lines: one line")
            << json(200, R"({"code":"9","err":"a\r\nb\nc"})")
            << Refused + u'\uff0c' + u"a\r\nb\nc"_qs << QStringList{u"a b c"_qs};
        QTest::newRow("invalid UTF-8 replaced") << json(200, "{\"code\":\"02\",\"err\":\"x\xff\"}")
                                                << Refused + u'\uff0c' + QStringLiteral(u"x\ufffd")
                                                << QStringList{QStringLiteral(u"x\ufffd")};
        QTest::newRow("no code") << json(200, R"({"err":"x"})") << network << none;
        QTest::newRow("null code") << json(200, R"({"code":null})") << network << none;
        QTest::newRow("array") << json(200, R"(["01"])") << network << none;
        QTest::newRow("scalar") << json(200, R"("01")") << network << none;
        QTest::newRow("number") << json(200, " 1 ") << network << none;
        QTest::newRow("two values") << json(200, R"({"code":"01"} {})") << network << oneLine;
        QTest::newRow("two scalars") << json(200, "1,2") << network << oneLine;
        QTest::newRow("empty body") << json(200, "") << network << none;
        QTest::newRow("not a JSON type")
            << httpAnswer(200, "text/plain", R"({"code":"01"})") << network << none;
        QTest::newRow("no content type")
            << httpAnswer(200, {}, R"({"code":"01"})") << network << none;
        QTest::newRow("invalid JSON") << json(200, R"({"code":"01")") << network << oneLine;
        QTest::newRow("201") << json(201, R"({"code":"01"})") << network << none;
        QTest::newRow("204") << json(204, "") << network << none;
        QTest::newRow("302 not followed")
            << httpAnswer(302, "application/json", R"({"code":"01"})", "Location: /elsewhere\r\n")
            << network << oneLine;
        QTest::newRow("404") << json(404, R"({"code":"01"})") << network << oneLine;
        QTest::newRow("500") << json(500, R"({"code":"01"})") << network << oneLine;
        QTest::newRow("not HTTP") << QByteArray("garbage\r\n\r\n") << network << oneLine;
        QTest::newRow("closed without an answer") << QByteArray() << network << oneLine;
        QTest::newRow("body shorter than announced")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Content-Length: 100\r\n\r\n{\"code\":\"01\"}")
            << network << oneLine;
        // 2 << 20 is 2,097,152 padding bytes, and that answer must be rejected as well.
        QTest::newRow("two megabytes")
            << json(200, "{\"code\":\"01\",\"pad\":\"" + QByteArray(2 << 20, 'x') + "\"}")
            << network << oneLine;
    }
    // Lines are compared one by one, with "*" accepting any non-empty text.
    void resultTable() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, result);
        QFETCH(QStringList, lines);
        RecordingServer server;
        QVERIFY(server.listen());
        server.answer = answer;

        QCOMPARE(signIn(signInRecord(server.hostAndPort())), result);
        // Redirects are not followed. (A connection closed without a whole answer is tried
        // again by Qt's HTTP client itself.)
        if (answer.startsWith("HTTP/1.1 "))
            QCOMPARE(server.requests.size(), 1);
        QCOMPARE(m_lines.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i) == u"*"_qs)
                QVERIFY(!m_lines.at(i).isEmpty());
            else
                QCOMPARE(m_lines.at(i), lines.at(i));
        }
    }

    // The listener is destroyed at the end of the inner block, leaving a port that was just free
    // and now has nothing listening.
    void refusedConnection() {
        quint16 port = 0;
        {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            port = closed.serverPort();
        }
        QCOMPARE(signIn(signInRecord(QStringLiteral("127.0.0.1:%1").arg(port))),
                 AppSetting::login_exception_tips);
        QCOMPARE(m_lines.size(), 1);
    }

    void serverThatNeverFinishes_data() {
        QTest::addColumn<bool>("trickle");
        QTest::newRow("never answers") << false;
        // A byte every 20 ms keeps an idle timer from ever firing.
        QTest::newRow("answers a byte at a time") << true;
    }
    // The announced body is 100,013 bytes: the 13-byte {"code":"01"} plus 100,000 spaces. Trickled
    // at one byte per 20 ms, that would take about 2,000 seconds, so the 1,000 ms timeout must end
    // the sign-in even though bytes keep arriving. The request must still have been sent exactly
    // once.
    void serverThatNeverFinishes() {
        QFETCH(bool, trickle);
        RecordingServer server;
        QVERIFY(server.listen());
        server.mode = trickle ? RecordingServer::Mode::Trickle : RecordingServer::Mode::Silent;
        server.answer =
            httpAnswer(200, "application/json", R"({"code":"01"})") + QByteArray(100000, ' ');
        // Only the header is rewritten; the body already holds the padding.
        server.answer.replace("Content-Length: 13", "Content-Length: 100013");
        SignInOptions options = fixedBoundary();
        options.timeout = std::chrono::milliseconds(1000);

        QCOMPARE(signIn(signInRecord(server.hostAndPort()), options),
                 AppSetting::login_exception_tips);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(m_lines.size(), 1);
    }

    // Both sign-ins start before either is awaited, and b is awaited first. The check is that each
    // task returns the answer of its own server, so overlapping requests do not get their results
    // crossed.
    void overlappingSignInsEachGetTheirOwnResult() {
        RecordingServer accepting;
        RecordingServer refusing;
        QVERIFY(accepting.listen() && refusing.listen());
        accepting.answer = httpAnswer(200, "application/json", R"({"code":"01"})");
        refusing.answer = httpAnswer(200, "application/json", R"({"code":"0","err":"e"})");

        QCoro::Task<QString> a = authByUser(signInRecord(accepting.hostAndPort()));
        QCoro::Task<QString> b = authByUser(signInRecord(refusing.hostAndPort()));
        QCOMPARE(QCoro::waitFor(std::move(b)), Refused + u'\uff0c' + u"e"_qs);
        QCOMPARE(QCoro::waitFor(std::move(a)), u"01"_qs);
    }
};

QTEST_GUILESS_MAIN(TestApi)
#include "tst_api.moc"
