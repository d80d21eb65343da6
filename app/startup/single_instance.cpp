/*
 * Lets only one process act as primary: claim takes a lock file in the chosen directory and, once
 * it holds the lock, listens on a local socket beside it. A later process that cannot claim calls
 * askRunningToShow, which sends one request line and waits for a one-line answer. On the primary,
 * serve checks that line, runs the show callback and answers. Both sides share the request and
 * answer texts and the 64-byte limit.
 */
#include "single_instance.h"

#include "utils/console.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <qcoro/qcorolocalsocket.h>

namespace {

const QByteArray showRequest = QByteArrayLiteral("show\n");
const QByteArray shownAnswer = QByteArrayLiteral("shown\n");
// Caps both the request the primary buffers and the answer the client collects.
constexpr qint64 requestLimit = 64;
constexpr int requestTimeoutMs = 5000;

QString runtimeDirectory(const QString &given) {
    if (!given.isEmpty())
        return given;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

} // namespace

SingleInstance::SingleInstance(std::function<void()> onShowRequested, QString directory,
                               QObject *parent)
    : QObject(parent)
    , m_onShowRequested(std::move(onShowRequested))
    , m_directory(runtimeDirectory(directory))
    , m_lock(lockPath()) {
    // Only a lock whose process is gone is stale, however old it is.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath() const {
    return QDir(m_directory).filePath(QStringLiteral("VelmoraDesk.lock"));
}

QString SingleInstance::socketPath() const {
    return QDir(m_directory).filePath(QStringLiteral("VelmoraDesk.socket"));
}

bool SingleInstance::claim() {
    if (m_primary)
        return true;
    // A zero timeout makes this a single attempt without waiting; on failure m_primary stays
    // false.
    if (!m_lock.tryLock(0))
        return false;
    // Set before listening, so a failed listen still makes claim return true, and later instances
    // then fail to connect.
    m_primary = true;
    // A socket file left by an instance that crashed would block listening.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    // Restricts the socket to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        console::err(QStringLiteral("cannot listen on %1 for later instances: %2")
                         .arg(socketPath(), m_server->errorString()));
        return true;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Drains every pending connection, because one signal can stand for several.
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void SingleInstance::serve(QLocalSocket *socket) {
    // deleteLater on disconnect frees the socket; the timer below uses the socket as its context,
    // so it cannot fire after the socket is gone.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A client that says nothing is not kept.
    QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // Until a whole line arrives, more than 64 buffered bytes end the connection instead of
        // waiting for a line feed.
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > requestLimit)
                socket->abort();
            return;
        }
        const QByteArray request = socket->readLine(requestLimit);
        // Anything but exactly "show\n" is dropped without an answer.
        if (request != showRequest) {
            socket->abort();
            return;
        }
        // The callback runs before the answer is written, so "shown" means it has already run.
        if (m_onShowRequested)
            m_onShowRequested();
        socket->write(shownAnswer);
        socket->disconnectFromServer();
    });
}

QCoro::Task<bool> SingleInstance::askRunningToShow(std::chrono::milliseconds timeout) {
    QLocalSocket socket;
    socket.setServerName(socketPath());
    if (!co_await qCoro(socket).connectToServer(QIODevice::ReadWrite, timeout))
        co_return false;
    socket.write(showRequest);
    QByteArray answer;
    // Reads until a line feed arrives or the data exceeds 64 bytes; a wait that times out ends the
    // loop, and only the exact answer counts.
    while (!answer.endsWith('\n') && answer.size() <= requestLimit) {
        // Data that is already buffered is taken without waiting.
        if (socket.bytesAvailable() == 0 && !co_await qCoro(socket).waitForReadyRead(timeout))
            break;
        answer += socket.readAll();
    }
    co_return answer == shownAnswer;
}
