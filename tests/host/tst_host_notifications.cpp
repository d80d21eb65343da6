// Desktop notifications on Linux: the Notify call on a private session bus, answered by a
// notification service of the test's own, and a bus without any service.

#include "app/stderr_capture.h"
#include "notifications.h"
#include "qt_tray_icon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <qcoro/qcorotask.h>
#include <unistd.h>

namespace {

// Holds the three Notify arguments the test checks for one call; every other argument is dropped
// on arrival.
struct Received {
    QString appName;
    QString summary;
    QString body;
};

// Answers as org.freedesktop.Notifications once it is registered on a bus connection with
// ExportAllSlots, so that its public slot becomes a callable D-Bus method. Calls are appended to
// received in the order they arrive.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<Received> received;

public Q_SLOTS:
    // Returns the count after appending, so the first call gets id 1 and the second gets id 2. No
    // call is ever answered with 0.
    uint Notify(const QString &appName, uint replacesId, const QString &icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int timeout) {
        Q_UNUSED(replacesId)
        Q_UNUSED(icon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        Q_UNUSED(timeout)
        received.append({appName, summary, body});
        // The list size is never negative, so the cast to uint cannot change the value.
        return static_cast<uint>(received.size());
    }
};

} // namespace

// A session bus of the test's own, started before the application so that Qt's session
// connection is made to it. No service folders: nothing is started behind the test's back.
class PrivateBus {
public:
    // Each early return leaves address empty, and initTestCase then skips the whole test. The
    // steps run in order: find dbus-daemon, write a config that listens on a socket in the
    // temporary folder, start the daemon with --nofork so that m_pid is the daemon itself, wait
    // for the socket, then publish its address.
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !m_dir.isValid())
            return;
        const QString socket = m_dir.filePath(QStringLiteral("bus"));
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\""
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path=" +
            socket.toUtf8() +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        // startDetached writes the child's pid into m_pid only on success, so the destructor sees
        // 0 when no daemon was started.
        if (!QProcess::startDetached(daemon,
                                     {QStringLiteral("--config-file=") + config,
                                      QStringLiteral("--nofork"), QStringLiteral("--nopidfile")},
                                     {}, &m_pid))
            return;
        // The daemon creates the socket asynchronously, so this polls up to 500 times at 10 ms
        // each, about 5 seconds in all.
        for (int i = 0; i < 500 && !QFile::exists(socket); ++i)
            ::usleep(10000);
        if (!QFile::exists(socket))
            return;
        address = QStringLiteral("unix:path=") + socket;
        // This must happen before QApplication exists, because Qt reads this variable when it
        // makes its session connection.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    // Waits up to 200 × 10 ms, about 2 seconds, for the /proc entry to vanish. The body runs
    // before m_dir is destroyed, and destroying m_dir deletes the socket folder.
    ~PrivateBus() {
        if (m_pid <= 0)
            return;
        ::kill(static_cast<pid_t>(m_pid), SIGTERM);
        // Gone before its folder is removed.
        const QString proc = QStringLiteral("/proc/%1").arg(m_pid);
        for (int i = 0; i < 200 && QFile::exists(proc); ++i)
            ::usleep(10000);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Filled only after the socket exists, in the form unix:path=<folder>/bus.
    QString address; // empty when no bus could be started

private:
    // Holds the socket and bus.conf, and is removed when the object is destroyed.
    QTemporaryDir m_dir;
    // Stays 0 unless startDetached succeeded.
    qint64 m_pid = 0;
};

class TestHostNotifications : public QObject {
    Q_OBJECT

    QString m_address;

public:
    // Receives PrivateBus::address, which may be empty.
    explicit TestHostNotifications(QString address)
        : m_address(std::move(address)) {}

private Q_SLOTS:
    // An empty address means no private bus, so every test is skipped rather than failed.
    void initTestCase() {
        if (m_address.isEmpty())
            QSKIP("no private session bus (dbus-daemon missing?)");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    // A second, named connection registers the service, so the notification travels over the bus
    // from the application's own session connection to a different client. QTRY_COMPARE is needed
    // because the calls are delivered asynchronously. The std::nullopt body must arrive as an
    // empty string.
    void notificationReachesTheService() {
        QDBusConnection serviceSide =
            QDBusConnection::connectToBus(m_address, QStringLiteral("notification-service"));
        NotificationService service;
        QVERIFY(serviceSide.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                           &service, QDBusConnection::ExportAllSlots));
        QVERIFY(serviceSide.registerService(QStringLiteral("org.freedesktop.Notifications")));

        QtTrayIcon tray;
        auto notifications = createDesktopNotifications(tray);
        QVERIFY(QCoro::waitFor(notifications->requestPermission()));
        notifications->notify(QStringLiteral("作业消息"), QStringLiteral("打印完成：报告.pdf"));
        notifications->notify(QStringLiteral("认证消息"), std::nullopt);
        QTRY_COMPARE(service.received.size(), 2);
        QCOMPARE(service.received[0].summary, QStringLiteral("作业消息"));
        QCOMPARE(service.received[0].body, QStringLiteral("打印完成：报告.pdf"));
        QCOMPARE(service.received[0].appName, QCoreApplication::applicationName());
        QCOMPARE(service.received[1].summary, QStringLiteral("认证消息"));
        QCOMPARE(service.received[1].body, QString());

        // The name, the object and the connection are released so that the next test finds no
        // service on the bus.
        serviceSide.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        serviceSide.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
    }

    // The QTRY waits until the bus has processed the release from the previous test. The check is
    // that a notify with no service writes exactly one stderr line. requestPermission must still
    // resolve to true afterwards.
    void noServiceIsOneErrorLine() {
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.Notifications")));
        QtTrayIcon tray;
        auto notifications = createDesktopNotifications(tray);
        StderrCapture errors;
        notifications->notify(QStringLiteral("作业消息"), QStringLiteral("body"));
        QTRY_VERIFY(errors.text().contains(u"desktop notification not shown"_qs));
        // After trimming, zero newlines means the output is a single line.
        QCOMPARE(errors.text().trimmed().count(u'\n'), 0);
        QVERIFY(QCoro::waitFor(notifications->requestPermission()));
    }
};

// The bus must exist before QApplication and must outlive the test run, so its destructor stops
// the daemon only after qExec returns.
int main(int argc, char *argv[]) {
    PrivateBus bus;
    QApplication application(argc, argv);
    TestHostNotifications test(bus.address);
    return QTest::qExec(&test, argc, argv);
}
#include "tst_host_notifications.moc"
