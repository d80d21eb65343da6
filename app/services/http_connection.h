#pragma once
// One HTTP/1.1 connection's protocol: parses the bytes a client sends, hands each request to
// a handler and emits the answers in the order the requests came. It owns no socket, so that
// the server and the fuzzer can both drive it.

#include "http_response.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <utility>

class HttpConnection;
class HttpRequestParser;

// A header that the request carries more than once was looked up.
class RepeatedHeaderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The client left before the whole body arrived.
class BodyUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a handler sees of one request.
class HttpRequest {
public:
    QByteArray method;
    QByteArray target;                                // as sent, query string included
    QByteArray path;                                  // the target up to '?'
    int version = 11;                                 // 10 for HTTP/1.0, 11 for HTTP/1.1
    QList<std::pair<QByteArray, QByteArray>> headers; // in the order received

    // The single value of the header `name` (case-insensitive), none when absent; throws
    // RepeatedHeaderError when the request carries it more than once.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // Every value of the header `name`, in order.
    QList<QByteArray> headerValues(QByteArrayView name) const;

    // Reads the whole body; throws BodyUnavailable when the client leaves first.
    QCoro::Task<QByteArray> body() const;

private:
    friend class HttpConnection;
    HttpConnection *m_connection = nullptr;
};

using HttpHandler = std::function<QCoro::Task<HttpResponse>(const HttpRequest &)>;

struct HttpLimits {
    qsizetype maxHeaderBytes = 64 * 1024;
    std::chrono::milliseconds headerTimeout{10000}; // for a request's header block
    std::chrono::milliseconds idleTimeout{15000};   // between requests and between body bytes
    int maxConnections = 256;
};

class HttpConnection : public QObject {
    Q_OBJECT
public:
    // What the connection waits for; the server arms its timers by it.
    enum class Phase {
        Idle,          // between requests, nothing received
        ReadingHeader, // part of a header block received
        ReadingBody,   // a handler waits for the body
        Handling,      // a handler runs
        Closed,        // nothing more is read or written
    };
    Q_ENUM(Phase)

    explicit HttpConnection(HttpHandler handler, qsizetype maxHeaderBytes = 64 * 1024,
                            QObject *parent = nullptr);
    ~HttpConnection() override;

    // Bytes from the client. Only call while wantsInput().
    void receive(QByteArrayView bytes);
    // The client is gone: a running handler finishes, its answer is dropped.
    void abandon();

    // False while a handler runs without reading the body, and once closed: the request
    // after it waits in the transport, which keeps answers in order.
    bool wantsInput() const;
    // A handler is running; the connection must outlive it.
    bool busy() const { return m_busy; }
    Phase phase() const { return m_phase; }

Q_SIGNALS:
    // Bytes for the client, in order.
    void output(const QByteArray &bytes);
    // No more output will come: close once the output is written.
    void finished();
    // wantsInput() became true again.
    void inputWanted();
    void phaseChanged(HttpConnection::Phase phase);
    // A running handler finished (its answer written or dropped).
    void requestDone();

private:
    friend class HttpRequest;
    friend class HttpRequestParser;
    QCoro::Task<> serve(std::unique_ptr<HttpRequest> request);
    QCoro::Task<QByteArray> readBody();
    void process();
    void startRequest();
    void reject(int status, const QString &text);
    void close();
    void setPhase(Phase phase);
    void wakeBodyReader();
    void updatePhase();

    HttpHandler m_handler;
    qsizetype m_maxHeaderBytes;
    std::unique_ptr<HttpRequestParser> m_parser;
    QByteArray m_in;             // received and not yet parsed
    qsizetype m_headerBytes = 0; // of the current request's header block, parsed so far
    bool m_busy = false;
    bool m_processing = false;
    bool m_wantBody = false;
    bool m_bodyDone = false;
    bool m_gone = false;
    bool m_expectContinue = false;
    bool m_continueSent = false;
    bool m_closed = false;
    Phase m_phase = Phase::Idle;
    // The handler waiting in readBody(); resumed at once when the body is complete or the
    // client leaves, so that the bytes behind the body are parsed in order.
    std::coroutine_handle<> m_bodyReader;
};
