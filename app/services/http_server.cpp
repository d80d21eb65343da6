#include "http_server.h"

#include "logger.h"

#include <QTcpSocket>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Output not yet taken by the client beyond which no further request is read.
constexpr qint64 MaxPendingOutput = 256 * 1024;
constexpr qint64 ReadChunk = 16 * 1024;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Ties one accepted socket to its HttpConnection. Deletes itself once the socket is gone and
// no handler runs any more, so a handler that outlives its client never writes to freed memory.
class SocketConnection : public QObject {
public:
    SocketConnection(QTcpSocket *socket, const HttpHandler &handler, const HttpLimits &limits)
        : m_socket(socket)
        , m_http(handler, limits.maxHeaderBytes)
        , m_limits(limits)
        , m_readBuffer(ReadChunk, Qt::Uninitialized) {
        m_socket->setParent(this);
        m_socket->setReadBufferSize(64 * 1024);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &SocketConnection::timerFired);
        connect(m_socket, &QTcpSocket::readyRead, this, &SocketConnection::drain);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &SocketConnection::drain);
        connect(m_socket, &QTcpSocket::disconnected, this, &SocketConnection::gone);
        connect(m_socket, &QTcpSocket::errorOccurred, this, &SocketConnection::gone);
        connect(&m_http, &HttpConnection::output, this, [this](const QByteArray &bytes) {
            if (m_socket->write(bytes) < 0 || m_socket->state() != QAbstractSocket::ConnectedState)
                gone();
        });
        connect(&m_http, &HttpConnection::finished, this, [this] {
            setDeadline(m_limits.idleTimeout); // for the client to take the last answer
            m_socket->disconnectFromHost();
        });
        connect(&m_http, &HttpConnection::inputWanted, this, &SocketConnection::drain);
        connect(&m_http, &HttpConnection::phaseChanged, this, &SocketConnection::phaseChanged);
        connect(&m_http, &HttpConnection::requestDone, this, [this] {
            if (m_gone)
                deleteLater();
        });
        setDeadline(m_limits.headerTimeout);
        drain();
    }

    // The server goes away: close at once.
    void shutdown() {
        m_socket->disconnect(this);
        m_socket->abort();
        m_gone = true;
        m_http.abandon();
        if (!m_http.busy())
            delete this;
    }

private:
    void drain() {
        if (m_draining || m_gone)
            return;
        m_draining = true;
        while (m_http.wantsInput() && m_socket->bytesAvailable() > 0 &&
               m_socket->bytesToWrite() < MaxPendingOutput) {
            const qint64 n = m_socket->read(m_readBuffer.data(), m_readBuffer.size());
            if (n <= 0)
                break;
            m_http.receive(QByteArrayView(m_readBuffer.constData(), n));
            if (m_http.phase() == HttpConnection::Phase::ReadingBody)
                setDeadline(m_limits.idleTimeout);
        }
        m_draining = false;
        // Answers to all the requests read at once leave together.
        if (!m_gone && m_socket->bytesToWrite() > 0)
            m_socket->flush();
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
            m_socket->abort();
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
        m_http.abandon();
        if (!m_http.busy())
            deleteLater();
    }

    QTcpSocket *m_socket;
    HttpConnection m_http;
    HttpLimits m_limits;
    QByteArray m_readBuffer;
    QTimer m_timer;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::chrono::steady_clock::time_point m_timerDue;
    bool m_draining = false;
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
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        delete socket;
        ::close(static_cast<int>(descriptor));
        return;
    }
    auto *connection = new SocketConnection(socket, m_handler, m_limits);
    m_connections.insert(connection);
    connect(connection, &QObject::destroyed, this, [this, connection] {
        m_connections.remove(connection);
        Q_EMIT connectionCountChanged(connectionCount());
    });
    Q_EMIT connectionCountChanged(connectionCount());
}
