// Serves the notification endpoint alone for the benchmark:
//   endpoint_bench <port> <shared text>
// prints "listening <port>" once the socket accepts connections.

#include "config/Configuration.h"
#include "fake_platform.h"
#include "services/web_server.h"
#include "utils/console.h"

#include <QCoreApplication>
#include <QDir>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // A wrong argument count returns 2 before any setup.
    if (argc != 3) {
        console::err(QStringLiteral("usage: endpoint_bench <port> <shared text>"));
        return 2;
    }
    Configuration configuration;
    configuration.sharedText = QString::fromLatin1(argv[2]);
    configuration.settingsFile = QDir::temp().filePath(QStringLiteral("velmora-bench-VirtualFile"));
    // Made current before FakePlatform and the server are created, with the settings file placed
    // in the temp directory.
    Configuration::setCurrent(configuration);
    FakePlatform platform;

    // Text that is not a number parses as 0.
    const qint64 port = QByteArray(argv[1]).toLongLong();
    int status = 0;
    auto start = [&]() -> QCoro::Task<> {
        try {
            co_await runServer(port);
            // Printed only once runServer completes, showing the port that endpointPort() reports.
            console::out(QStringLiteral("listening %1").arg(endpointPort()));
        } catch (const std::exception &e) {
            console::err(QString::fromLocal8Bit(e.what()));
            status = 1;
            app.exit(1);
        }
    };
    start();
    // A status already set here is returned without entering the event loop; otherwise exec runs
    // until app.exit or a quit.
    return status != 0 ? status : app.exec();
}
