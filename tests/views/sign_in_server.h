/*
 * Runs an HTTP server on a loopback port picked by the OS. Bytes from each accepted socket build
 * up in a per-socket buffer until the headers and a Content-Length body have arrived. The request
 * is then added to `requests` and either answered with `answer` and closed, or, while `hold` is
 * set, queued for release(). Tests point the client at address(), inspect `requests`, and answer
 * held requests by arrival index.
 */
#pragma once
// A sign-in server on 127.0.0.1 for the login window's tests: records each request and
// answers it with a canned JSON answer, at once or when the test releases it.

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class SignInServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body = R"({"code":"01"})";
        QByteArray contentType = "application/json";
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray body;

        // The value of the multipart field `name`, as UTF-8 text.
        QString field(const QByteArray &name) const {
            // The field name must be followed directly by CRLF, so a part whose header has more
            // after the name does not match; the value runs from the blank line to the next
            // boundary.
            const QByteArray marker = "name=\"" + name + "\"\r\n";
            const qsizetype at = body.indexOf(marker);
            if (at < 0)
                return {};
            const qsizetype start = body.indexOf("\r\n\r\n", at) + 4;
            const qsizetype end = body.indexOf("\r\n--", start);
            return QString::fromUtf8(body.mid(start, end - start));
        }
    };

    // Read when each request completes, so changing it affects only requests finished after that.
    Answer answer;
    // While set, requests wait for release() instead of being answered.
    bool hold = false;
    QList<Request> requests;

    SignInServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    // The shown code never removes entries, so this count includes requests already released.
    qsizetype heldCount() const { return m_held.size(); }

    // Answers the held request number `index` (in arrival order).
    void release(qsizetype index, const Answer &a) {
        // QPointer turns null when its socket is deleted, and value() returns null for an index
        // out of range; in either case nothing happens.
        if (QTcpSocket *socket = m_held.value(index))
            respond(socket, a);
    }

private:
    void read(QTcpSocket *socket) {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Lines keep their trailing CR after splitting on LF; mid(15) skips "content-length:", so
        // "Content-Length: 42\r" gives 42 once trimmed.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        qsizetype length = 0;
        for (const QByteArray &line : lines)
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // With no Content-Length the length stays 0, so only the headers are needed.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        requests.append(
            {requestLine.value(0), requestLine.value(1), buffer.mid(headerEnd + 4, length)});
        m_buffers.remove(socket);
        if (hold)
            m_held.append(socket);
        else
            respond(socket, answer);
    }

    static void respond(QTcpSocket *socket, const Answer &a) {
        socket->write("HTTP/1.1 " + QByteArray::number(a.status) + " Canned\r\nContent-Type: " +
                      a.contentType + "\r\nContent-Length: " + QByteArray::number(a.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + a.body);
        // Connection: close plus a disconnect means each socket serves exactly one request.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_held;
};
