// The connection's protocol without a socket: bytes in any slicing, bodies read on demand,
// answers in order, and a client that leaves while a handler runs.

#include "services/http_connection.h"

#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorosignal.h>

// Lets a handler suspend at a chosen point until the test emits opened.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

namespace {

// Answers with the method, path and body it read.
QCoro::Task<HttpResponse> echo(const HttpRequest &request) {
    // Awaiting the body reads it from the input on demand; a request with no body gives an empty
    // one.
    const QByteArray body = co_await request.body();
    co_return HttpResponse{200, "text/plain", request.method + ' ' + request.path + ' ' + body};
}

// Splits the concatenated output into response bodies. Each header block ends at a blank line, and
// Content-Length, 16 characters up to the value, gives the body size; a missing header counts as
// 0. For "Content-Length: 5\r\n", the value parsed after the 16 characters is 5.
QList<QByteArray> bodiesOf(QByteArray output) {
    QList<QByteArray> bodies;
    for (qsizetype end; (end = output.indexOf("\r\n\r\n")) >= 0;) {
        const QByteArray head = output.left(end);
        const qsizetype at = head.indexOf("Content-Length: ");
        const qsizetype length = at < 0 ? 0 : head.mid(at + 16).split('\r').first().toLongLong();
        bodies.append(output.mid(end + 4, length));
        output.remove(0, end + 4 + length);
    }
    return bodies;
}

} // namespace

class TestHttpConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anySlicingGivesTheSameAnswers_data() {
        QTest::addColumn<int>("slice");
        for (int slice : {1, 2, 7, 64, 100000})
            QTest::newRow(QByteArray::number(slice).constData()) << slice;
    }

    void anySlicingGivesTheSameAnswers() {
        QFETCH(int, slice);
        // Three requests arrive back to back: one with a length, one chunked with a chunk
        // extension, and one GET with no body. The query string is not part of the path, so the
        // first echoes "/a".
        const QByteArray input = "POST /a?q HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"
                                 "POST /b HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 "3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\n\r\n"
                                 "GET /c HTTP/1.1\r\n\r\n";
        HttpConnection connection(echo);
        QByteArray output;
        connect(&connection, &HttpConnection::output, this,
                [&](const QByteArray &bytes) { output += bytes; });
        for (qsizetype i = 0; i < input.size(); i += slice) {
            // A connection with nothing running must accept every slice, down to single bytes.
            QVERIFY(connection.wantsInput());
            connection.receive(input.mid(i, slice));
        }
        QCOMPARE(bodiesOf(output),
                 (QList<QByteArray>{"POST /a hello", "POST /b abcde", "GET /c "}));
        QCOMPARE(output.count("HTTP/1.1 200 OK\r\n"), 3);
        // Successful answers keep the connection open.
        QVERIFY(!output.contains("Connection: close"));
        QCOMPARE(connection.phase(), HttpConnection::Phase::Idle);
    }

    // While a handler runs, the request behind it is neither parsed nor answered.
    void aRunningHandlerHoldsBackTheNextRequest() {
        Gate gate;
        QStringList started;
        HttpConnection connection([&](const HttpRequest &request) -> QCoro::Task<HttpResponse> {
            started.append(QString::fromLatin1(request.path));
            if (request.path == "/slow")
                co_await qCoro(&gate, &Gate::opened);
            co_return HttpResponse{200, "text/plain", request.path};
        });
        QByteArray output;
        connect(&connection, &HttpConnection::output, this,
                [&](const QByteArray &bytes) { output += bytes; });
        QSignalSpy wanted(&connection, &HttpConnection::inputWanted);

        // Both requests arrive in one call, but only the first is parsed and handed to its
        // handler.
        connection.receive("GET /slow HTTP/1.1\r\n\r\nGET /fast HTTP/1.1\r\n\r\n");
        QCOMPARE(started, QStringList{u"/slow"_qs});
        QVERIFY(!connection.wantsInput());
        QCOMPARE(connection.phase(), HttpConnection::Phase::Handling);
        // Nothing is answered until the first handler finishes.
        QVERIFY(output.isEmpty());

        Q_EMIT gate.opened();
        QTRY_COMPARE(started, (QStringList{u"/slow"_qs, u"/fast"_qs}));
        QCOMPARE(bodiesOf(output), (QList<QByteArray>{"/slow", "/fast"}));
        QVERIFY(connection.wantsInput());
        // inputWanted is emitted once, when the held-back request has been answered and the
        // connection can accept more.
        QCOMPARE(wanted.size(), 1);
    }

    void phasesFollowTheRequest() {
        Gate gate;
        HttpConnection connection([&](const HttpRequest &request) -> QCoro::Task<HttpResponse> {
            const QByteArray body = co_await request.body();
            co_await qCoro(&gate, &Gate::opened);
            co_return HttpResponse{200, "text/plain", body};
        });
        QSignalSpy phases(&connection, &HttpConnection::phaseChanged);
        connection.receive("POST / HTTP/1.1\r\nCont");
        connection.receive("ent-Length: 2\r\n\r\n");
        connection.receive("a");
        connection.receive("b");
        Q_EMIT gate.opened();
        // The five changes are: a partial header, a complete header handed to the handler, the
        // handler waiting for body bytes, the body complete, and the answer written.
        QTRY_COMPARE(phases.size(), 5);
        QList<HttpConnection::Phase> seen;
        for (const auto &args : phases)
            seen.append(args.at(0).value<HttpConnection::Phase>());
        using P = HttpConnection::Phase;
        QCOMPARE(seen,
                 (QList<P>{P::ReadingHeader, P::Handling, P::ReadingBody, P::Handling, P::Idle}));
    }

    // The handler's wait for the body ends with a failure, and nothing more is written.
    void abandonWhileTheBodyIsAwaited() {
        bool failed = false;
        bool finished = false;
        HttpConnection connection([&](const HttpRequest &request) -> QCoro::Task<HttpResponse> {
            try {
                co_await request.body();
            } catch (const BodyUnavailable &) {
                failed = true;
            }
            finished = true;
            co_return HttpResponse::plainText(500, u"system error"_qs);
        });
        QSignalSpy output(&connection, &HttpConnection::output);
        QSignalSpy done(&connection, &HttpConnection::requestDone);
        // Only 3 of the 10 body bytes arrive, so the handler stays suspended in body().
        connection.receive("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
        QVERIFY(connection.busy());
        // abandon resumes the handler within this call: body() throws BodyUnavailable, and the
        // handler runs to its end.
        connection.abandon();
        QVERIFY(failed && finished);
        QVERIFY(!connection.busy());
        // The handler's 500 answer is dropped, but requestDone still fires once, and the
        // connection accepts no more input.
        QCOMPARE(output.size(), 0);
        QCOMPARE(done.size(), 1);
        QVERIFY(!connection.wantsInput());
    }

    void errorsAnswerAndClose_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("no request line")
            << QByteArray("\r\n\r\n\r\n") << QByteArray("HTTP/1.1 400");
        QTest::newRow("response instead of request")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << QByteArray("HTTP/1.1 400");
        QTest::newRow("HTTP/2 preface")
            << QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") << QByteArray("HTTP/1.1 400");
        QTest::newRow("both lengths")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n")
            << QByteArray("HTTP/1.1 400");
        QByteArray many;
        // Each line is 113 to 115 bytes, about 80,000 bytes over 700 lines, far more than the
        // header block is allowed to hold.
        for (int i = 0; i < 700; ++i)
            many += "x-extra-" + QByteArray::number(i) + ": " + QByteArray(100, 'v') + "\r\n";
        QTest::newRow("many headers over the limit")
            << QByteArray("GET / HTTP/1.1\r\n" + many + "\r\n") << QByteArray("HTTP/1.1 431");
        // A single header line of 70,000 bytes also exceeds the limit.
        QTest::newRow("header over the limit")
            << QByteArray("GET / HTTP/1.1\r\nx: " + QByteArray(70000, 'a') + "\r\n\r\n")
            << QByteArray("HTTP/1.1 431");
    }

    void errorsAnswerAndClose() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, statusLine);
        HttpConnection connection(echo);
        QByteArray output;
        connect(&connection, &HttpConnection::output, this,
                [&](const QByteArray &bytes) { output += bytes; });
        QSignalSpy finished(&connection, &HttpConnection::finished);
        // The input is fed 16 KiB at a time and stops as soon as the connection no longer wants
        // input, as a socket would.
        for (qsizetype i = 0; i < input.size() && connection.wantsInput(); i += 16384)
            connection.receive(input.mid(i, 16384));
        QVERIFY2(output.startsWith(statusLine), output.constData());
        // Every error answer closes the connection and carries the frame header, and finished
        // fires once.
        QVERIFY(output.contains("\r\nConnection: close\r\n"));
        QVERIFY(output.contains("\r\nX-Frame-Options: SAMEORIGIN\r\n"));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!connection.wantsInput());
    }

    void repeatedHeadersFailTheLookup() {
        HttpRequest request;
        request.headers = {{"X-Auth-Ts", "1"}, {"accept", "a"}, {"ACCEPT", "b"}};
        // Header names are matched without regard to case.
        QCOMPARE(request.header("x-auth-ts"), std::optional<QByteArray>("1"));
        QCOMPARE(request.header("x-auth-nonce"), std::nullopt);
        // A name that appears more than once makes header() throw, whatever its case.
        QVERIFY_THROWS_EXCEPTION(RepeatedHeaderError, request.header("Accept"));
        // headerValues returns every value of the name, in the order received.
        QCOMPARE(request.headerValues("accept"), (QList<QByteArray>{"a", "b"}));
    }
};

// A core application without a GUI runs the event loop that QTRY_COMPARE and the awaited signals
// need.
QTEST_GUILESS_MAIN(TestHttpConnection)
#include "tst_http_connection.moc"
