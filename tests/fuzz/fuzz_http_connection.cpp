// Feeds arbitrary bytes through one HTTP connection with the endpoint's routes behind it.
// The first byte chooses how the rest is sliced and whether it follows an authenticated
// request head (so that bodies reach the JSON decoding and the desktop calls).

#include "config/Configuration.h"
#include "fake_platform.h"
#include "services/http_connection.h"
#include "services/logger.h"
#include "services/web_server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr qint64 NowMs = 1'700'000'000'000;

struct Setup {
    Setup() {
        static int argc = 1;
        static char name[] = "fuzz_http_connection";
        static char *argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        Configuration c;
        c.settingsFile = QStringLiteral("/nonexistent/velmora-fuzz/VirtualFile");
        Configuration::setCurrent(c);
        setWallClock([] { return NowMs * 1000; });
        platform = new FakePlatform;
        const QByteArray ts = QByteArray::number(NowMs);
        const QByteArray nonce =
            QCryptographicHash::hash(c.sharedText.toLatin1() + ts, QCryptographicHash::Sha256)
                .toHex();
        authHead = "POST /localNotify HTTP/1.1\r\nx-auth-ts: " + ts + "\r\nx-auth-nonce: " + nonce +
                   "\r\n";
    }
    QCoreApplication *app;
    FakePlatform *platform;
    QByteArray authHead;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static Setup setup;
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    QByteArray input(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    if (mode & 1)
        input = setup.authHead + "Content-Length: " + QByteArray::number(input.size()) +
                "\r\n\r\n" + input;
    const qsizetype slice = (mode >> 1) + 1;

    QByteArray output;
    {
        HttpConnection connection(routeRequest);
        QObject::connect(&connection, &HttpConnection::output,
                         [&](const QByteArray &bytes) { output += bytes; });
        for (qsizetype i = 0; i < input.size() && connection.wantsInput(); i += slice)
            connection.receive(input.mid(i, slice));
        connection.abandon();
        if (connection.busy())
            std::abort(); // a handler outlived its connection
    }
    // Whatever was written is a sequence of answers.
    if (!output.isEmpty() && !output.startsWith("HTTP/1.1 "))
        std::abort();

    setup.platform->notifications.calls.clear();
    setup.platform->notifications.posted.clear();
    setup.platform->windowService.calls.clear();
    return 0;
}
