// The configuration file: defaults, keys, the user's file over the system's.

#include "config/Configuration.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Each test builds Configuration values directly, so none of them depends on a file on the machine
// except the one that points load() at temporary directories.
class TestConfiguration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaults() {
        const Configuration c;
        QCOMPARE(c.transportKey, u"7e4b1f90c3a5d862"_qs);
        QCOMPARE(c.storageKey, u"QuietHarborOak"_qs);
        QCOMPARE(c.settingsFile, u"/private/var/spool/VirtualFile"_qs);
        // The default shared text is checked only for its form: 30 characters, each a digit or a
        // lowercase letter from a to f.
        QCOMPARE(c.sharedText.size(), 30);
        for (QChar ch : c.sharedText)
            QVERIFY((ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f'));
    }

    void parsesTheFourKeys() {
        // The input mixes a comment line, both line endings, spaces around the equals sign, a
        // quoted value and a value that itself contains an equals sign. The expected results show
        // that quotes are removed while the spaces inside them stay, and that only the first
        // equals sign splits a line. The second argument is the base whose fields stay when a key
        // is absent.
        const Configuration c = Configuration::parse("; comment\n"
                                                     "[keys]\n"
                                                     "transport = 0123456789abcdef\n"
                                                     "storage=\"  spaced key  \"\n"
                                                     "[endpoint]\r\n"
                                                     "sharedText=abc=def\r\n"
                                                     "[settings]\n"
                                                     "file=/tmp/x/VirtualFile\n",
                                                     Configuration{});
        QCOMPARE(c.transportKey, u"0123456789abcdef"_qs);
        QCOMPARE(c.storageKey, u"  spaced key  "_qs);
        QCOMPARE(c.sharedText, u"abc=def"_qs);
        QCOMPARE(c.settingsFile, u"/tmp/x/VirtualFile"_qs);
    }

    void unknownKeysAndMissingKeysKeepDefaults() {
        // "other" is unknown, "transportKey" is not the accepted name "transport", and "storage"
        // sits under [general] rather than [keys]. None of them is applied, so both fields equal
        // those of a default-constructed Configuration.
        const Configuration c = Configuration::parse(
            "[keys]\nother=1\ntransportKey=x\n[general]\nstorage=y\n", Configuration{});
        QCOMPARE(c.transportKey, Configuration{}.transportKey);
        QCOMPARE(c.storageKey, Configuration{}.storageKey);
    }

    void userFileOverSystemFile() {
        QTemporaryDir user, system;
        QVERIFY(QDir(user.path()).mkpath(u"velmora"_qs) &&
                QDir(system.path()).mkpath(u"velmora"_qs));
        write(system.filePath(u"velmora/client.conf"_qs),
              "[keys]\nstorage=fromSystem\ntransport=sysT\n");
        write(user.filePath(u"velmora/client.conf"_qs), "[keys]\nstorage=fromUser\n");
        // The two environment variables point load() at the temporary trees, the user's through
        // XDG_CONFIG_HOME and the system's through XDG_CONFIG_DIRS.
        qputenv("XDG_CONFIG_HOME", user.path().toUtf8());
        qputenv("XDG_CONFIG_DIRS", system.path().toUtf8());
        const Configuration c = Configuration::load();
        // Merging is per key: storage comes from the user file, transport exists only in the
        // system file and survives, and sharedText is in neither file and keeps its default.
        QCOMPARE(c.storageKey, u"fromUser"_qs);
        QCOMPARE(c.transportKey, u"sysT"_qs);
        QCOMPARE(c.sharedText, Configuration{}.sharedText);
    }

private:
    // QVERIFY returns from this helper only, so a failed open is recorded as a test failure and
    // nothing is written.
    static void write(const QString &path, const QByteArray &text) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

// QTEST_GUILESS_MAIN creates only a QCoreApplication, which is enough because no widgets are made.
QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
