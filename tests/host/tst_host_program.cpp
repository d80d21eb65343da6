// The VelmoraDesk program as a whole, on the offscreen platform: without its App library, and
// as built, where a second start hands over to the first.

#include "support/loopback.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Keeps the program's configuration and runtime files inside the temporary folder and runs it
// without a display. Removing DBUS_SESSION_BUS_ADDRESS means the program cannot reach any session
// bus.
QProcessEnvironment programEnvironment(const QTemporaryDir &dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    // Turns off leak detection so that a sanitizer build's leak report does not add lines to the
    // stderr output the tests count.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

void prepareFolders(const QTemporaryDir &dir, const QString &settingsFile) {
    QDir(dir.path()).mkpath(QStringLiteral("config/velmora"));
    QDir(dir.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile conf(dir.filePath(QStringLiteral("config/velmora/client.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[settings]\nfile=" + settingsFile.toUtf8() + "\n");
}

} // namespace

class TestHostProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A copy of the program placed in <dir>/bin has no App library next to it. It must then exit
    // normally with code 1, print nothing on stdout, and print one stderr line that names the
    // cleaned <dir>/lib path.
    void missingAppLibrary() {
        QTemporaryDir dir;
        prepareFolders(dir, dir.filePath(QStringLiteral("VirtualFile")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        const QString program = dir.filePath(QStringLiteral("bin/VelmoraDesk"));
        QVERIFY(QFile::copy(QStringLiteral(VELMORA_PROGRAM), program));

        QProcess process;
        process.setProcessEnvironment(programEnvironment(dir));
        process.start(program, {});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QList<QByteArray> lines = process.readAllStandardError().trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains("App library not found") &&
                     lines.first().contains(
                         QDir::cleanPath(dir.filePath(QStringLiteral("lib"))).toUtf8()),
                 lines.first().constData());
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    }

    // The settings file sets WebListenPort to a free port, and the first start counts as ready
    // once that port accepts connections, with up to 60 seconds allowed. The second start, with
    // the same folders, must exit with 0 and report "already runs" while the first keeps running
    // and accepting.
    void secondStartHandsOverAndExits() {
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("VirtualFile"));
        prepareFolders(dir, settings);
        const quint16 port = freePort();
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>velmora</key><dict><key>WebListenPort</key><string>" +
                   QByteArray::number(port) + "</string></dict></dict></plist>\n");
        file.close();

        QProcess first;
        first.setProcessEnvironment(programEnvironment(dir));
        first.start(QStringLiteral(VELMORA_PROGRAM), {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(accepts(port, 500), 60000);

        QProcess second;
        second.setProcessEnvironment(programEnvironment(dir));
        second.start(QStringLiteral(VELMORA_PROGRAM), {});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardError().contains("already runs"));

        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(accepts(port, 500));
        // The first instance is stopped explicitly because it would otherwise keep running after
        // the test.
        first.terminate();
        QVERIFY(first.waitForFinished(30000));
    }
};

QTEST_GUILESS_MAIN(TestHostProgram)
#include "tst_host_program.moc"
