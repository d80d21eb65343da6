#pragma once
// A small HTTP/1.1 server on the GUI thread's event loop: a listening socket, one
// HttpConnection per client, time-outs and the connection limit.

#include "http_connection.h"

#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <functional>
#include <stdexcept>

// Listening failed; what() is the system's socket error text.
class ListenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(HttpHandler handler, HttpLimits limits = {}, QObject *parent = nullptr);
    // Closes every connection; a handler still running finishes and its answer is dropped.
    ~HttpServer() override;

    // Binds the IPv4 wildcard address at `port` (0 picks a free one) with address reuse for
    // TIME_WAIT only, and listens with the system's default backlog. Throws ListenError and
    // leaves nothing bound.
    void listen(qint64 port);
    quint16 port() const { return m_server.serverPort(); }
    // Connections open or still finishing a request.
    int connectionCount() const { return static_cast<int>(m_connections.size()); }

Q_SIGNALS:
    void connectionCountChanged(int count);

private:
    // Hands each accepted descriptor to the server instead of queueing a buffered socket.
    class Listener : public QTcpServer {
    public:
        std::function<void(qintptr)> accepted;

    protected:
        void incomingConnection(qintptr descriptor) override { accepted(descriptor); }
    };

    void accept(qintptr descriptor);

    HttpHandler m_handler;
    HttpLimits m_limits;
    Listener m_server;
    QSet<QObject *> m_connections;
};
