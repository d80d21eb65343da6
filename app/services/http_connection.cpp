/*
 * Turns the bytes a client sends into HttpRequest objects with a Beast request parser, runs the
 * handler for one request at a time and emits each answer through output(). receive() feeds
 * process(), which parses a header block, starts serve() without awaiting it and then stops
 * parsing until the handler finishes or asks for the body through HttpRequest::body(). Body bytes
 * go through the same process() loop while readBody() waits in the BodyComplete awaiter until
 * wakeBodyReader() resumes it. The flags m_busy, m_wantBody, m_bodyDone, m_gone and m_closed are
 * shared by all these paths, and updatePhase() maps them to a Phase.
 */
#include "http_connection.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <limits>

namespace http = boost::beast::http;
using boost::beast::error_code;
using boost::beast::string_view;

namespace {

// Copies the bytes, because the parser's views point into m_in, which process() trims right after
// each put().
QByteArray bytes(string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// Collects one request's line, headers and body as they are parsed.
class HttpRequestParser : public http::basic_parser<true> {
public:
    // The parser callbacks fill this object; startRequest() moves it out and leaves null, while
    // the parser stays alive for the body.
    std::unique_ptr<HttpRequest> request = std::make_unique<HttpRequest>();
    QByteArray body;
    // Set by process() when parsing the body fails; readBody() then throws and serve() closes the
    // connection.
    bool bodyFailed = false;

private:
    void on_request_impl(http::verb, string_view method, string_view target, int version,
                         error_code &) override {
        request->method = bytes(method);
        request->target = bytes(target);
        const auto query = target.find('?');
        // For the target "/a?b=1" the path is "/a", and target keeps "/a?b=1".
        request->path = bytes(query == string_view::npos ? target : target.substr(0, query));
        request->version = version;
    }
    void on_response_impl(int, string_view, int, error_code &ec) override {
        ec = http::error::bad_version;
    }
    void on_field_impl(http::field, string_view name, string_view value, error_code &) override {
        request->headers.append({bytes(name), bytes(value)});
    }
    void on_header_impl(error_code &) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t> &, error_code &) override {}
    // Returning the whole size tells the parser every byte was taken; chunk bodies come here too,
    // so the handler gets the body without chunk framing.
    std::size_t on_body_impl(string_view piece, error_code &) override {
        body.append(piece.data(), static_cast<qsizetype>(piece.size()));
        return piece.size();
    }
    void on_chunk_header_impl(std::uint64_t, string_view, error_code &) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, string_view piece, error_code &ec) override {
        return on_body_impl(piece, ec);
    }
    void on_finish_impl(error_code &) override {}
};

// Scans every header instead of stopping at the first match, so a second occurrence is reported
// rather than one value being picked.
std::optional<QByteArray> HttpRequest::header(QByteArrayView name) const {
    std::optional<QByteArray> found;
    for (const auto &[n, value] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            throw RepeatedHeaderError("the header " + name.toByteArray().toStdString() +
                                      " is given more than once");
        found = value;
    }
    return found;
}

QList<QByteArray> HttpRequest::headerValues(QByteArrayView name) const {
    QList<QByteArray> values;
    for (const auto &[n, value] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    return values;
}

// A request that no connection handed out has no body to read.
QCoro::Task<QByteArray> HttpRequest::body() const {
    if (!m_connection)
        throw BodyUnavailable("the request has no connection");
    return m_connection->readBody();
}

HttpConnection::HttpConnection(HttpHandler handler, qsizetype maxHeaderBytes, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_maxHeaderBytes(maxHeaderBytes) {}

HttpConnection::~HttpConnection() = default;

bool HttpConnection::wantsInput() const {
    if (m_closed || m_gone)
        return false;
    return !m_busy || (m_wantBody && !m_bodyDone);
}

void HttpConnection::receive(QByteArrayView bytes) {
    m_in.append(bytes);
    process();
}

// Waking the reader lets a handler suspended in readBody() resume and throw BodyUnavailable,
// because m_gone is now set.
void HttpConnection::abandon() {
    if (m_gone)
        return;
    m_gone = true;
    m_in.clear();
    setPhase(Phase::Closed);
    wakeBodyReader();
}

void HttpConnection::process() {
    // process() can be entered again from inside its own loop: startRequest() may run the handler,
    // which may call readBody() and so process(); the outer loop re-checks the flags on every pass
    // and parses the body itself.
    if (m_processing)
        return;
    m_processing = true;
    while (!m_closed && !m_gone && !m_in.isEmpty()) {
        if (m_busy && (!m_wantBody || m_bodyDone))
            break; // the next request waits until this one is answered
        if (!m_parser) {
            // A new parser for each request; serve() resets it after each answer.
            m_parser = std::make_unique<HttpRequestParser>();
            m_parser->header_limit(static_cast<std::uint32_t>(m_maxHeaderBytes));
            // The body is read whole, without a limit; a numeric one stands in for none.
            m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
            m_headerBytes = 0;
        }
        error_code ec;
        std::size_t used = 0;
        // An exception from the parser becomes an error code, so it ends the request like any
        // parse error instead of leaving process() with m_processing still set.
        try {
            used = m_parser->put(
                boost::asio::const_buffer(m_in.constData(), static_cast<std::size_t>(m_in.size())),
                ec);
        } catch (const std::exception &) {
            ec = http::error::bad_alloc;
        }
        // put() reports what it consumed; the rest waits in m_in for the next pass or the next
        // receive().
        m_in.remove(0, static_cast<qsizetype>(used));
        if (m_busy) {
            // Any error but need_more leaves the body unusable, and the unparsed bytes are dropped
            // because their place in the stream is unknown.
            if (ec && ec != http::error::need_more) {
                m_parser->bodyFailed = true;
                m_in.clear();
            }
            if (m_parser->is_done() || m_parser->bodyFailed) {
                m_bodyDone = true;
                wakeBodyReader(); // the handler may answer at once
                continue;
            }
            // Nothing consumed means the parser needs bytes that have not arrived yet.
            if (used == 0)
                break;
            continue;
        }
        // The parser hands over complete header lines as they come and checks its limit only
        // against what it is given at once: count the whole block here.
        m_headerBytes += static_cast<qsizetype>(used);
        // With a limit of 100, 60 bytes of header lines parsed and 50 bytes unparsed while the
        // header is unfinished, 110 > 100 rejects at once; once the header is done, the bytes
        // behind it belong to the body or to the next request and are not counted.
        const bool tooLarge =
            m_headerBytes + (m_parser->is_header_done() ? 0 : m_in.size()) > m_maxHeaderBytes;
        // The 431 check comes before the need_more case, so an oversized header is refused before
        // all of it arrives; other errors fall through to 400.
        if (ec == http::error::header_limit ||
            (tooLarge && (!ec || ec == http::error::need_more))) {
            reject(431, QStringLiteral("Request Header Fields Too Large"));
            break;
        }
        if (ec == http::error::need_more) {
            if (used == 0)
                break;
            continue;
        }
        if (ec) {
            reject(400, QStringLiteral("Bad Request"));
            break;
        }
        // Without eager mode put() stops at the end of the header, which leaves the body for
        // readBody().
        if (m_parser->is_header_done())
            startRequest();
    }
    m_processing = false;
    updatePhase();
}

void HttpConnection::startRequest() {
    std::unique_ptr<HttpRequest> request = std::move(m_parser->request);
    request->m_connection = this;
    m_busy = true;
    m_wantBody = false;
    // A request without a body is already complete here, so readBody() returns without waiting.
    m_bodyDone = m_parser->is_done();
    m_continueSent = false;
    m_expectContinue = false;
    // Expect: 100-continue counts only for HTTP/1.1 or later, and any one matching value is
    // enough.
    if (request->version >= 11)
        for (const QByteArray &value : request->headerValues("expect"))
            m_expectContinue |= value.compare("100-continue", Qt::CaseInsensitive) == 0;
    // Set before serve() so the phase is Handling, on which the server drops its deadline.
    updatePhase();
    // The returned task is not kept; the request lives in serve()'s frame until that coroutine
    // ends.
    serve(std::move(request));
}

QCoro::Task<> HttpConnection::serve(std::unique_ptr<HttpRequest> request) {
    HttpResponse response;
    try {
        response = co_await m_handler(*request);
    } catch (...) {
        response = HttpResponse::plainText(500, QStringLiteral("General technical error"));
    }
    m_busy = false;
    m_wantBody = false;
    // Only an open connection answers; close is also set for HTTP/1.0, when the client asked to
    // close (keep_alive() false) and after a failed body.
    if (!m_gone && !m_closed) {
        // An unread body leaves the stream at an unknown place: close after the answer.
        const bool close = response.closeConnection || request->version < 11 ||
                           !m_parser->keep_alive() || !m_parser->is_done() || m_parser->bodyFailed;
        // For HEAD the headers, Content-Length included, are sent without the body.
        Q_EMIT output(response.serialize(close, request->method == "HEAD"));
        // Reset only after the close decision, which reads the parser.
        m_parser.reset();
        if (close)
            this->close();
    }
    // Emitted even when the client is gone, so the server can free a connection whose handler
    // outlived its client.
    Q_EMIT requestDone();
    // Bytes of a next request held back while busy are parsed now; when this runs inside
    // process(), that loop picks them up itself.
    if (!m_processing && !m_closed && !m_gone) {
        process();
        if (wantsInput())
            Q_EMIT inputWanted();
    }
}

QCoro::Task<QByteArray> HttpConnection::readBody() {
    if (!m_bodyDone && !m_gone) {
        if (m_expectContinue && !m_continueSent) {
            // Sent at most once, and only when the handler actually reads the body.
            m_continueSent = true;
            Q_EMIT output(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
        }
        m_wantBody = true;
        // Eager mode lets put() deliver body bytes in the same call as the header.
        m_parser->eager(true);
        process();
        if (wantsInput())
            Q_EMIT inputWanted();
        struct BodyComplete {
            HttpConnection *connection;
            bool await_ready() const noexcept {
                // Ready at once when the body or the client's leaving came during the process()
                // call above.
                return connection->m_bodyDone || connection->m_gone;
            }
            void await_suspend(std::coroutine_handle<> reader) noexcept {
                // Kept for wakeBodyReader(), which process() and abandon() call.
                connection->m_bodyReader = reader;
            }
            void await_resume() const noexcept {}
        };
        co_await BodyComplete{this};
    }
    // bodyFailed ends the wait like a complete body, but no body is handed out.
    if (m_gone || m_parser->bodyFailed)
        throw BodyUnavailable("the request's body could not be read");
    // The body is moved out, so a second call returns an empty array.
    co_return std::exchange(m_parser->body, QByteArray());
}

void HttpConnection::reject(int status, const QString &text) {
    Q_EMIT output(HttpResponse::plainText(status, text).serialize(true));
    close();
}

void HttpConnection::close() {
    if (m_closed)
        return;
    m_closed = true;
    m_in.clear();
    setPhase(Phase::Closed);
    Q_EMIT finished();
}

// Between requests the phase is ReadingHeader while unparsed bytes wait in m_in, and Idle
// otherwise.
void HttpConnection::updatePhase() {
    if (m_closed || m_gone)
        setPhase(Phase::Closed);
    else if (m_busy)
        setPhase(m_wantBody && !m_bodyDone ? Phase::ReadingBody : Phase::Handling);
    else
        setPhase(m_in.isEmpty() ? Phase::Idle : Phase::ReadingHeader);
}

void HttpConnection::wakeBodyReader() {
    // The handle is cleared before resuming, so a wake from inside the resumed handler finds none
    // to resume twice.
    if (std::coroutine_handle<> reader = std::exchange(m_bodyReader, {}))
        reader.resume();
}

void HttpConnection::setPhase(Phase phase) {
    // Only real changes are signalled, so the server resets its deadline only then.
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged(phase);
}
