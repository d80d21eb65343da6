#pragma once
// Ports and connection checks for tests that start real servers on this machine.

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

// A port that was free a moment ago.
inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// Whether something accepts connections on the loopback port.
inline bool accepts(quint16 port, int timeoutMs = 2000) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(timeoutMs);
}
