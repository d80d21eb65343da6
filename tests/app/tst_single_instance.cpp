// One instance per user: the lock, the hand-over to a running instance, stale leftovers and
// requests that are not ours, over a real local socket in a temporary folder.

#include "startup/single_instance.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void laterInstanceAsksTheFirstToShow() {
        QTemporaryDir dir;
        int shown = 0;
        SingleInstance first([&] { ++shown; }, dir.path());
        QVERIFY(first.claim());
        QVERIFY(first.isPrimary());

        SingleInstance later([] { QFAIL("the later instance was asked"); }, dir.path());
        QVERIFY(!later.claim());
        QVERIFY(!later.isPrimary());
        QVERIFY(QCoro::waitFor(later.askRunningToShow()));
        QCOMPARE(shown, 1);
        QVERIFY(QCoro::waitFor(later.askRunningToShow()));
        QCOMPARE(shown, 2);
    }

    void nobodyRunning() {
        QTemporaryDir dir;
        SingleInstance alone({}, dir.path());
        QVERIFY(!QCoro::waitFor(alone.askRunningToShow(2s)));
    }

    void lockIsFreedWhenTheFirstEnds() {
        QTemporaryDir dir;
        {
            SingleInstance first({}, dir.path());
            QVERIFY(first.claim());
        }
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("VelmoraDesk.lock"))));
        int shown = 0;
        SingleInstance next([&] { ++shown; }, dir.path());
        QVERIFY(next.claim());
        SingleInstance later({}, dir.path());
        QVERIFY(QCoro::waitFor(later.askRunningToShow()));
        QCOMPARE(shown, 1);
    }

    // A crashed instance leaves its lock file and socket file behind.
    void staleLeftoversAreRecovered() {
        QTemporaryDir dir;
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForFinished());
        const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
        {
            QFile lock(dir.filePath(QStringLiteral("VelmoraDesk.lock")));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(deadPid > 0 ? deadPid : 999999) + '\n' +
                       QCoreApplication::applicationName().toUtf8() + '\n' +
                       QSysInfo::machineHostName().toUtf8() + '\n');
            QFile socket(dir.filePath(QStringLiteral("VelmoraDesk.socket")));
            QVERIFY(socket.open(QIODevice::WriteOnly));
        }
        int shown = 0;
        SingleInstance first([&] { ++shown; }, dir.path());
        QVERIFY(first.claim());
        SingleInstance later({}, dir.path());
        QVERIFY(QCoro::waitFor(later.askRunningToShow()));
        QCOMPARE(shown, 1);
    }

    void foreignRequestsAreDropped_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("other word") << QByteArray("quit\n");
        QTest::newRow("no line end, too long") << QByteArray(200, 'x');
        QTest::newRow("show with more") << QByteArray("show please\n");
    }
    void foreignRequestsAreDropped() {
        QFETCH(QByteArray, request);
        QTemporaryDir dir;
        int shown = 0;
        SingleInstance first([&] { ++shown; }, dir.path());
        QVERIFY(first.claim());

        QLocalSocket client;
        client.connectToServer(first.socketPath());
        QVERIFY(client.waitForConnected(2000));
        client.write(request);
        QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(client.readAll(), QByteArray());
        QCOMPARE(shown, 0);
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
