#include "http_server.h"

#include "logger.h"

#include <QSocketNotifier>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0 // SO_NOSIGPIPE on the socket instead
#endif

namespace {

// Output not yet taken by the client beyond which no further request is read.
constexpr qint64 MaxPendingOutput = 256 * 1024;
constexpr qint64 ReadChunk = 16 * 1024;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Ties one accepted socket to its HttpConnection. The descriptor is read and written directly:
// a read notifier that stays on while input is wanted, and a write notifier only when the
// client falls behind, so that a request costs no more than one read and one write. Deletes
// itself once the socket is gone and no handler runs any more, so a handler that outlives its
// client never writes to freed memory.
class SocketConnection : public QObject {
public:
    SocketConnection(int descriptor, const HttpHandler &handler, const HttpLimits &limits)
        : m_fd(descriptor)
        , m_http(handler, limits.maxHeaderBytes)
        , m_limits(limits)
        , m_readBuffer(ReadChunk, Qt::Uninitialized)
        , m_readNotifier(descriptor, QSocketNotifier::Read) {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
#ifdef SO_NOSIGPIPE
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &SocketConnection::timerFired);
        connect(&m_readNotifier, &QSocketNotifier::activated, this, &SocketConnection::drain);
        connect(&m_http, &HttpConnection::output, this, &SocketConnection::send);
        connect(&m_http, &HttpConnection::finished, this, [this] {
            m_closing = true;
            if (m_pending.isEmpty())
                lingerClose();
        });
        connect(&m_http, &HttpConnection::inputWanted, this, &SocketConnection::drain);
        connect(&m_http, &HttpConnection::phaseChanged, this, &SocketConnection::phaseChanged);
        connect(&m_http, &HttpConnection::requestDone, this, [this] {
            if (m_gone)
                deleteLater();
        });
        setDeadline(m_limits.headerTimeout);
        // The first read waits for the notifier: served from inside the accept loop, a client
        // that reconnects at once would be accepted again and again before any lingering
        // connection saw its client's end, until the connection limit turned clients away.
    }

    ~SocketConnection() override {
        closeDescriptor();
    }

    // The server goes away: close at once.
    void shutdown() {
        gone();
        if (!m_http.busy())
            delete this;
    }

private:
    void drain() {
        if (m_draining || m_gone)
            return;
        m_draining = true;
        while (!m_gone &&
               (m_lingering || (m_http.wantsInput() && m_pending.size() < MaxPendingOutput))) {
            const ssize_t n = ::recv(m_fd, m_readBuffer.data(), ReadChunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0) { // end of stream or error
                m_draining = false;
                gone();
                return;
            }
            if (!m_lingering) {
                m_http.receive(QByteArrayView(m_readBuffer.constData(), n));
                if (m_http.phase() == HttpConnection::Phase::ReadingBody)
                    setDeadline(m_limits.idleTimeout);
            }
            if (n < ReadChunk)
                break; // nothing more waiting; the notifier reports the next bytes
        }
        m_draining = false;
        // Bytes that nobody reads yet would wake the loop again and again.
        if (!m_gone)
            m_readNotifier.setEnabled(m_lingering ||
                                      (m_http.wantsInput() && m_pending.size() < MaxPendingOutput));
    }

    void send(const QByteArray &bytes) {
        if (m_gone)
            return;
        if (!m_pending.isEmpty()) {
            m_pending += bytes;
            return;
        }
        const qsizetype sent = write(bytes.constData(), bytes.size());
        if (sent < 0)
            return;
        if (sent < bytes.size()) {
            m_pending = bytes.mid(sent);
            writeNotifier().setEnabled(true);
        }
    }

    // Writes what the system takes at once; -1 after the connection was dropped.
    qsizetype write(const char *data, qsizetype size) {
        for (;;) {
            const ssize_t n = ::send(m_fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            gone();
            return -1;
        }
    }

    void writable() {
        const qsizetype sent = write(m_pending.constData(), m_pending.size());
        if (sent < 0)
            return;
        m_pending.remove(0, sent);
        if (!m_pending.isEmpty())
            return;
        writeNotifier().setEnabled(false);
        if (m_closing)
            lingerClose();
        else
            drain();
    }

    QSocketNotifier &writeNotifier() {
        if (!m_writeNotifier) {
            m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
            connect(m_writeNotifier.get(), &QSocketNotifier::activated, this,
                    &SocketConnection::writable);
        }
        return *m_writeNotifier;
    }

    // The last answer is out: end our side and read what the client still sends until it
    // closes, so that unread bytes do not reset the connection before the answer arrives.
    void lingerClose() {
        if (m_gone || m_lingering)
            return;
        ::shutdown(m_fd, SHUT_WR);
        m_lingering = true;
        setDeadline(std::min(m_limits.idleTimeout, std::chrono::milliseconds(2000)));
        drain();
    }

    void phaseChanged(HttpConnection::Phase phase) {
        switch (phase) {
        case HttpConnection::Phase::Idle:
        case HttpConnection::Phase::ReadingBody:
            setDeadline(m_limits.idleTimeout);
            break;
        case HttpConnection::Phase::ReadingHeader:
            setDeadline(m_limits.headerTimeout);
            break;
        case HttpConnection::Phase::Handling:
            if (!m_lingering)
                m_deadline.reset();
            break;
        case HttpConnection::Phase::Closed:
            break;
        }
    }

    // Deadlines change with every request; the timer is only restarted when it would fire
    // too late, and otherwise checks the current deadline when it fires.
    void setDeadline(std::chrono::milliseconds timeout) {
        const auto due = std::chrono::steady_clock::now() + timeout;
        m_deadline = due;
        if (!m_timer.isActive() || due < m_timerDue) {
            m_timerDue = due;
            m_timer.start(timeout);
        }
    }

    void timerFired() {
        if (!m_deadline)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= *m_deadline) {
            gone();
            return;
        }
        m_timerDue = *m_deadline;
        m_timer.start(std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - now));
    }

    void gone() {
        if (m_gone)
            return;
        m_gone = true;
        m_deadline.reset();
        m_timer.stop();
        closeDescriptor();
        m_pending.clear();
        m_http.abandon();
        if (!m_http.busy())
            deleteLater();
    }

    void closeDescriptor() {
        if (m_fd < 0)
            return;
        m_readNotifier.setEnabled(false);
        m_writeNotifier.reset();
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    HttpConnection m_http;
    HttpLimits m_limits;
    QByteArray m_readBuffer;
    QSocketNotifier m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QByteArray m_pending; // answers the system did not take yet
    QTimer m_timer;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::chrono::steady_clock::time_point m_timerDue;
    bool m_draining = false;
    bool m_closing = false;
    bool m_lingering = false;
    bool m_gone = false;
};

} // namespace

HttpServer::HttpServer(HttpHandler handler, HttpLimits limits, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_limits(limits) {
    m_server.accepted = [this](qintptr descriptor) { accept(descriptor); };
}

HttpServer::~HttpServer() {
    const QSet<QObject *> connections = std::exchange(m_connections, {});
    for (QObject *c : connections) {
        c->disconnect(this);
        static_cast<SocketConnection *>(c)->shutdown();
    }
}

void HttpServer::listen(qint64 port) {
    if (port < 0 || port > 65535)
        throw ListenError(QStringLiteral("port %1 is outside 0-65535").arg(port).toStdString());
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw ListenError(systemError(errno).toStdString());
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Rebinding over connections in TIME_WAIT only; the port is never shared (no SO_REUSEPORT).
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        throw ListenError(systemError(error).toStdString());
    }
    if (!m_server.setSocketDescriptor(fd)) {
        ::close(fd);
        throw ListenError(m_server.errorString().toStdString());
    }
}

void HttpServer::accept(qintptr descriptor) {
    if (m_connections.size() >= m_limits.maxConnections) {
        ::close(static_cast<int>(descriptor));
        log(QStringLiteral("connection refused: %1 connections are open")
                .arg(m_limits.maxConnections));
        return;
    }
    auto *connection = new SocketConnection(static_cast<int>(descriptor), m_handler, m_limits);
    m_connections.insert(connection);
    connect(connection, &QObject::destroyed, this, [this, connection] {
        m_connections.remove(connection);
        Q_EMIT connectionCountChanged(connectionCount());
    });
    Q_EMIT connectionCountChanged(connectionCount());
}
