// The settings record and its file: the exact text written, reading back, files written by
// another property-list writer, the rules for unusable values, and broken or hostile files.

#include "config/Configuration.h"
#include "services/config_file.h"
#include "utils/EencryptUtil2.h"
#include "utils/console.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <qcoro/qcorotask.h>
#include <sys/stat.h>

// Gives QTest a printable form of a Config, so a failed QCOMPARE on two records shows every field.
// The six-string arg call fills %1 to %6 in one pass, and each chained arg then fills the lowest
// marker still left, from %7 up to %11.
char *toString(const Config &c) {
    const QString text =
        QStringLiteral("Config{authMode=%1 password=%2 mac=%3 userName=%4 selectedPrinter=%5 "
                       "selectPrinterName=%6 serverIpMode=%7 serverIp=%8 rememberPassword=%9 "
                       "webListenPort=%10 filePath=%11}")
            .arg(c.authMode, c.password, c.mac, c.userName, c.selectedPrinter, c.selectPrinterName)
            .arg(c.serverIpMode)
            .arg(c.serverIp)
            .arg(c.rememberPassword)
            .arg(c.webListenPort)
            .arg(c.filePath);
    // QTest frees the returned text with delete[], which matches the new[] allocation that qstrdup
    // makes.
    return qstrdup(text.toUtf8().constData());
}

namespace {

// "secret" under the default storage key, computed with `openssl enc -aes-128-ecb`.
const QString SecretUnderStorageKey = u"a42f63af5603b2fcef4d7e89f85124df"_qs;

// Builds a minimal XML settings file with the velmora dictionary holding the given entries. It has
// no DOCTYPE and no line breaks, so it differs from what the writer produces and tests only the
// reader.
QByteArray settingsXml(const QByteArray &entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>velmora</key><dict>" +
           entries + "</dict></dict></plist>\n";
}

// Joins a key and an already formed value element. Nothing is escaped, so a row can put raw
// entities, CDATA or non-string elements into the file.
QByteArray entry(const char *key, const QByteArray &valueElement) {
    return "<key>" + QByteArray(key) + "</key>" + valueElement;
}

// The text goes in unescaped, so callers pass XML markup exactly as it should appear in the file.
QByteArray str(const QByteArray &text) {
    return "<string>" + text + "</string>";
}

// A default record with one change applied, so each expectation names only the fields that differ
// from the defaults.
Config withDefaults(const std::function<void(Config &)> &change) {
    Config c;
    change(c);
    return c;
}

// A binary property list built by hand: objects in order, one-byte offsets and references.
QByteArray binaryPlist(const QList<QByteArray> &objects, quint8 top = 0) {
    // Offsets and the table position are cast to quint8, so the whole object area must stay under
    // 256 bytes. The doubling case below, 40 three-byte arrays plus a two-byte object after the
    // 8-byte header, comes to 130 bytes.
    QByteArray out = "bplist00";
    QList<quint8> offsets;
    for (const QByteArray &object : objects) {
        offsets.append(static_cast<quint8>(out.size()));
        out += object;
    }
    const auto tableOffset = static_cast<quint8>(out.size());
    for (quint8 offset : offsets)
        out += static_cast<char>(offset);
    // In the binary property-list trailer, bytes 6 and 7 give the widths of offsets and
    // references, here one byte each as the comment above says. Bytes 15, 23 and 31 are the low
    // bytes of the big-endian object count, the top object and the offset-table position.
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = static_cast<char>(objects.size());
    trailer[23] = static_cast<char>(top);
    trailer[31] = static_cast<char>(tableOffset);
    return out + trailer;
}

// QCoro 0.8's waitFor never returns when the task throws: catch inside, rethrow outside.
struct Outcome {
    // Empty when the task finished normally.
    std::exception_ptr failure;
};

// Turns a thrown exception into a value, so the task handed to waitFor always completes normally.
QCoro::Task<Outcome> outcomeOf(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Outcome{std::current_exception()};
    }
    co_return Outcome{};
}

// Waits for the write and rethrows its failure on the caller's stack, where
// QVERIFY_THROWS_EXCEPTION can see a WriteFailure.
void waitForWrite(QCoro::Task<> task) {
    if (const Outcome outcome = QCoro::waitFor(outcomeOf(std::move(task))); outcome.failure)
        std::rethrow_exception(outcome.failure);
}

} // namespace

class TestConfigFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // A fresh path for each test function, under the temporary folder that all tests share.
    QString m_path;
    // Every line written to the console during the current test, in order. Tests compare it to
    // show what was reported and that nothing else was.
    QStringList m_lines;

    // Puts raw bytes at the settings path, creating the folders first. It truncates the file, so
    // an earlier row's longer file leaves nothing behind.
    void writeSettings(const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // An empty result stands for a file that is missing or cannot be opened as well as for an
    // empty one.
    QByteArray settingsOnDisk() const {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    // Runs before every test and every data row.
    void init() {
        QVERIFY(m_dir.isValid());
        // A folder that does not exist yet: writeFile creates it.
        m_path = m_dir.filePath(QStringLiteral("run-%1/spool/VirtualFile")
                                    .arg(QString::fromLatin1(QTest::currentTestFunction())));
        // Rows of the same data-driven test share a folder named after the function, so it is
        // cleared here and no row sees the previous row's file.
        QDir(QFileInfo(m_path).absolutePath()).removeRecursively();
        Configuration c;
        c.settingsFile = m_path;
        // Points the code under test at this test's path, so no real settings file is read or
        // written.
        Configuration::setCurrent(c);
        m_lines.clear();
        console::setOutObserver([this](const QString &line) { m_lines.append(line); });
    }
    // Detaches the observer so its lambda, which holds this, is not called after the test.
    void cleanup() { console::setOutObserver({}); }

    void defaultsAndGivenValues() {
        const Config d;
        QCOMPARE(d.authMode, QString());
        QCOMPARE(d.password, QString());
        QCOMPARE(d.mac, QString());
        QCOMPARE(d.userName, QString());
        QCOMPARE(d.selectedPrinter, QString());
        QCOMPARE(d.selectPrinterName, QString());
        QCOMPARE(d.serverIpMode, 0);
        QCOMPARE(d.serverIp, QString());
        QCOMPARE(d.rememberPassword, true);
        QCOMPARE(d.webListenPort, 10029);
        QCOMPARE(d.filePath, u"/private/var/spool/VirtualFile"_qs);

        const Config g(u"a"_qs, u"p"_qs, u"m"_qs, u"u"_qs, u"s"_qs, u"n"_qs, -4, u"ip"_qs, false,
                       81);
        QCOMPARE(g.authMode, u"a"_qs);
        QCOMPARE(g.password, u"p"_qs);
        QCOMPARE(g.mac, u"m"_qs);
        QCOMPARE(g.userName, u"u"_qs);
        QCOMPARE(g.selectedPrinter, u"s"_qs);
        QCOMPARE(g.selectPrinterName, u"n"_qs);
        QCOMPARE(g.serverIpMode, -4);
        QCOMPARE(g.serverIp, u"ip"_qs);
        QCOMPARE(g.rememberPassword, false);
        QCOMPARE(g.webListenPort, 81);
        // The ten-argument constructor takes no file path, so the given record keeps the default
        // one.
        QCOMPARE(g.filePath, d.filePath);
    }

    // The existing file is longer than the new text and holds a key the writer does not know, so
    // any leftover byte or merged key would break the exact comparison below.
    void writesTheExactText() {
        // A longer file with a port and a foreign key is replaced whole.
        writeSettings(settingsXml(entry("WebListenPort", str("8080")) +
                                  entry("Foreign", str(QByteArray(4000, 'x')))));
        const Config record(QStringLiteral(u"\u7528\u6237\u540d\u5bc6\u7801"), u"0a1b"_qs,
                            u"AA:BB"_qs, u"Tom & <Jerry>"_qs, u"p1"_qs, u""_qs, -12,
                            u"10.0.0.8:8080"_qs, false, 18080);
        // writeFile writes its argument; the Config it is called on contributes nothing.
        waitForWrite(Config().writeFile(record));

        // The keys are written in this fixed, unsorted order, and WebListenPort is never written.
        // The boolean is written as a string, the markup characters in the user name are escaped,
        // and non-ASCII text is written as raw UTF-8.
        const QByteArray expected =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "  <dict>\n"
            "    <key>velmora</key>\n"
            "    <dict>\n"
            "      <key>AuthMode</key>\n"
            "      <string>\xe7\x94\xa8\xe6\x88\xb7\xe5\x90\x8d\xe5\xaf\x86\xe7\xa0\x81</string>\n"
            "      <key>ServerIp</key>\n"
            "      <string>10.0.0.8:8080</string>\n"
            "      <key>UserName</key>\n"
            "      <string>Tom &amp; &lt;Jerry&gt;</string>\n"
            "      <key>PassWord</key>\n"
            "      <string>0a1b</string>\n"
            "      <key>MAC</key>\n"
            "      <string>AA:BB</string>\n"
            "      <key>ServerIP_Mode</key>\n"
            "      <string>-12</string>\n"
            "      <key>SelectedPrinter</key>\n"
            "      <string>p1</string>\n"
            "      <key>select_printer_name</key>\n"
            "      <string></string>\n"
            "      <key>rememberPassword</key>\n"
            "      <string>false</string>\n"
            "    </dict>\n"
            "  </dict>\n"
            "</plist>\n";
        QCOMPARE(settingsOnDisk(), expected);
        // render yields the same bytes that writeFile puts on disk, so later tests can use it as
        // the expected file.
        QCOMPARE(Config::render(record), expected);
        // 27 lines means the text ends with exactly one newline.
        QCOMPARE(expected.count('\n'), 27);
        // A successful write reports exactly one line.
        QCOMPARE(m_lines, QStringList{u"登录配置文件更新完成"_qs});

        // Written defaults: "0" and "true".
        const QByteArray defaults = Config::render(Config());
        QVERIFY(defaults.contains("<key>ServerIP_Mode</key>\n      <string>0</string>\n"));
        QVERIFY(defaults.contains("<key>rememberPassword</key>\n      <string>true</string>\n"));
    }

    void readsBackWhatItWrote_data() {
        QTest::addColumn<Config>("record");
        QTest::newRow("plain") << Config(u"m"_qs, u"secret"_qs, u"AA:BB"_qs, u"bob"_qs, u"p"_qs,
                                         u"q"_qs, 0, u"10.0.0.8"_qs, true, 10029);
        QTest::newRow("entities and quotes")
            << Config(u"a&b"_qs, u"p<w>&\"'"_qs, u"<mac>"_qs, u"Tom & <Jerry> ]]>"_qs, u"&amp;"_qs,
                      u"&lt;"_qs, -1, u"http://h/?a=1&b=2"_qs, false, 10029);
        QTest::newRow("chinese, emoji, blanks") << Config(
            QStringLiteral(u"\u7528\u6237\u540d\u5bc6\u7801"),
            QStringLiteral(u"\u5bc6\u7801\U0001F600"), u" "_qs, QStringLiteral(u"\u5f20\u4e09 \t"),
            QString(), QString(), std::numeric_limits<qint64>::max(), QString(), true, 10029);
        QTest::newRow("empty password, lowest mode")
            << Config(QString(), QString(), QString(), QString(), QString(), QString(),
                      std::numeric_limits<qint64>::min(), QString(), false, 10029);
    }
    // Each record goes through a full write and read.
    void readsBackWhatItWrote() {
        QFETCH(Config, record);
        Config stored = record;
        // The reader decrypts PassWord with the storage key, so the stored record carries the
        // encrypted form while the comparison uses the plain one.
        stored.password =
            EncryptUtil2::aseEncrypt2(record.password, Configuration::current().storageKey);
        // The port is not written, so reading falls back to the default 10029. That is why every
        // row above uses 10029.
        stored.webListenPort = 4242; // never written
        waitForWrite(Config().writeFile(stored));
        QCOMPARE(Config().readFile(), record);
        QCOMPARE(m_lines, QStringList{u"登录配置文件更新完成"_qs});
    }

    // A control character in a value would make the file malformed XML, which a conforming
    // reader (the spool component's) rejects whole: such characters are left out.
    void leavesOutCharactersXmlForbids() {
        // U+0000, U+0001, U+001F, U+FFFE, U+FFFF and a lone high surrogate are all outside what
        // XML allows. The tab and the emoji, a complete surrogate pair, are allowed and must
        // survive.
        const QString name = QStringLiteral(u"a\u0000b\u0001c\u001fd\uFFFEe\uFFFF") +
                             QChar(0xD800) + QStringLiteral(u"f\tg\U0001F600");
        Config record;
        record.userName = name;
        const QByteArray text = Config::render(record);

        // Parsing the rendered text to the end shows it is well-formed XML.
        QXmlStreamReader xml(text);
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

        waitForWrite(Config().writeFile(record));
        // Only the forbidden characters drop out, and the rest keeps its order: a to f, then the
        // tab, g and the emoji.
        QCOMPARE(Config().readFile().userName, QStringLiteral(u"abcdef\tg\U0001F600"));
    }

    void readsFilesOfAnotherWriter_data() {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("XML form") << u"settings_xml.plist"_qs;
        QTest::newRow("binary form") << u"settings_binary.plist"_qs;
    }
    void readsFilesOfAnotherWriter() {
        QFETCH(QString, fixture);
        QFile file(QStringLiteral(VELMORA_SETTINGS_FIXTURES "/") + fixture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The same record in XML and in binary form must read alike.
        writeSettings(file.readAll());

        const Config expected(QStringLiteral(u"\u7528\u6237\u540d\u5bc6\u7801"), u"secret"_qs,
                              u"AA:BB:CC:DD:EE:FF"_qs, QStringLiteral(u"\u5f20\u4e09 & <li>"),
                              QStringLiteral(u"\u5237\u5361\u8f93\u51fa"),
                              QStringLiteral(u"\u6253\u5370\u673a <\u4e8c\u697c>"), -7,
                              u"10.0.0.8:8080"_qs, false, 18080);
        QCOMPARE(Config().readFile(), expected);
        // Every key in these files is usable, so nothing is reported.
        QCOMPARE(m_lines, QStringList());
    }

    void readsBinaryWithWideReferences() {
        QFile file(QStringLiteral(VELMORA_SETTINGS_FIXTURES "/many_keys_binary.plist"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        writeSettings(file.readAll());
        // Only the user name is set, so every other field must come out at its default.
        QCOMPARE(Config().readFile(), withDefaults([](Config &c) { c.userName = u"carol"_qs; }));
    }

    void valuesOfOtherKindsKeepDefaults() {
        QFile file(QStringLiteral(VELMORA_SETTINGS_FIXTURES "/typed_values_binary.plist"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        writeSettings(file.readAll());

        QCOMPARE(Config().readFile(), withDefaults([](Config &c) { c.userName = u"bob"_qs; }));
        // Each of the five keys holding a value of another kind is reported on a line of its own
        // and keeps its default. The user name still reads.
        QCOMPARE(m_lines.size(), 5);
        for (const char *key :
             {"WebListenPort", "rememberPassword", "ServerIP_Mode", "MAC", "ServerIp"}) {
            QVERIFY2(m_lines.filter(QString::fromLatin1(key)).size() == 1, key);
        }
    }

    void keyRules_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Config>("expected");
        QTest::addColumn<QStringList>("reportedKeys");
        // A row's unusable value must never appear on a console line.
        QTest::addColumn<QString>("neverShown"); // the unusable value, never on a line

        const Config d;
        auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

        row("empty settings: all defaults") << settingsXml("") << d << QStringList() << QString();
        // A missing velmora key, one of another kind and a top level that is not a dictionary are
        // each reported once under that name, and all values keep their defaults.
        row("no velmora key") << QByteArray("<plist version=\"1.0\"><dict><key>other</key>"
                                            "<dict/></dict></plist>")
                              << d << QStringList{u"velmora"_qs} << QString();
        row("velmora is a string") << QByteArray("<plist version=\"1.0\"><dict><key>velmora"
                                                 "</key><string>x</string></dict></plist>")
                                   << d << QStringList{u"velmora"_qs} << QString();
        row("top level is an array")
            << QByteArray("<plist version=\"1.0\"><array><string>velmora</string></array>"
                          "</plist>")
            << d << QStringList{u"velmora"_qs} << QString();

        row("remember: true") << settingsXml(entry("rememberPassword", str("true"))) << d
                              << QStringList() << QString();
        // Only the exact text "true" gives true. Any other text, including other letter cases, "1"
        // and the empty string, gives false without a report.
        for (const char *text : {"false", "True", "TRUE", "", "yes", "1"}) {
            QTest::addRow("remember: \"%s\"", text)
                << settingsXml(entry("rememberPassword", str(text)))
                << withDefaults([](Config &c) { c.rememberPassword = false; }) << QStringList()
                << QString();
        }

        row("mode 0") << settingsXml(entry("ServerIP_Mode", str("0"))) << d << QStringList()
                      << QString();
        row("mode -3, port 8080") << settingsXml(entry("ServerIP_Mode", str("-3")) +
                                                 entry("WebListenPort", str("8080")))
                                  << withDefaults([](Config &c) {
                                         c.serverIpMode = -3;
                                         c.webListenPort = 8080;
                                     })
                                  << QStringList() << QString();
        row("port 0") << settingsXml(entry("WebListenPort", str("0")))
                      << withDefaults([](Config &c) { c.webListenPort = 0; }) << QStringList()
                      << QString();
        row("port 65535") << settingsXml(entry("WebListenPort", str("65535")))
                          << withDefaults([](Config &c) { c.webListenPort = 65535; })
                          << QStringList() << QString();
        // A leading plus sign is accepted. The rows below show that surrounding blanks, hex, a
        // decimal point, a bare sign and anything outside 0 to 65535 are reported, and the default
        // port is kept.
        row("port +80") << settingsXml(entry("WebListenPort", str("+80")))
                        << withDefaults([](Config &c) { c.webListenPort = 80; }) << QStringList()
                        << QString();
        for (const char *text : {"65536", "-1", "port9", " 80", "80 ", "0x50", "8.0", "", "-"}) {
            QTest::addRow("port \"%s\"", text)
                << settingsXml(entry("WebListenPort", str(text))) << d
                << QStringList{u"WebListenPort"_qs} << QString::fromLatin1(text);
        }
        // ServerIP_Mode accepts the full signed 64-bit range. One past either end is reported, as
        // is non-integer text such as "abc" or "1e3".
        for (const char *text : {"9223372036854775808", "-9223372036854775809", "abc", "1e3"}) {
            QTest::addRow("mode \"%s\"", text)
                << settingsXml(entry("ServerIP_Mode", str(text))) << d
                << QStringList{u"ServerIP_Mode"_qs} << QString::fromLatin1(text);
        }
        // The lowest 64-bit value itself is accepted.
        row("mode at the 64-bit limits")
            << settingsXml(entry("ServerIP_Mode", str("-9223372036854775808")))
            << withDefaults([](Config &c) { c.serverIpMode = std::numeric_limits<qint64>::min(); })
            << QStringList() << QString();

        row("password decrypted") << settingsXml(
                                         entry("PassWord", str(SecretUnderStorageKey.toLatin1())))
                                  << withDefaults([](Config &c) { c.password = u"secret"_qs; })
                                  << QStringList() << QString();
        // An empty password is taken as is: it is not decrypted and not reported.
        row("empty password: nothing decrypted")
            << settingsXml(entry("PassWord", str(""))) << d << QStringList() << QString();
        // A password that fails to decrypt is reported and left empty, while the other keys in the
        // same file, here UserName, are still read.
        for (const char *text : {"plaintext-pass", "abcd", "340a009e77fb540e4219668558849239"}) {
            QTest::addRow("password \"%s\" undecryptable", text)
                << settingsXml(entry("PassWord", str(text)) + entry("UserName", str("bob")))
                << withDefaults([](Config &c) { c.userName = u"bob"_qs; })
                << QStringList{u"PassWord"_qs} << QString::fromLatin1(text);
        }

        // Each key whose value is not a string is reported and keeps its default. The one
        // string-valued key, MAC, is still read.
        row("other kinds than strings")
            << settingsXml(entry("UserName", "<integer>5</integer>") +
                           entry("rememberPassword", "<false/>") +
                           entry("PassWord", "<data>AAE=</data>") + entry("AuthMode", "<dict/>") +
                           entry("MAC", str("m")))
            << withDefaults([](Config &c) { c.mac = u"m"_qs; })
            << QStringList{u"UserName"_qs, u"rememberPassword"_qs, u"PassWord"_qs, u"AuthMode"_qs}
            << QString();
        // libplist keeps the text before the NUL (its copying string getter aborts on this).
        row("binary string holding a NUL byte")
            << binaryPlist({QByteArray("\xd1\x01\x02", 3), "\x57velmora",
                            QByteArray("\xd1\x03\x04", 3), "\x58UserName",
                            QByteArray("\x53"
                                       "a\0b",
                                       4)})
            << withDefaults([](Config &c) { c.userName = u"a"_qs; }) << QStringList() << QString();
        // A UTF-8 byte-order mark before the XML declaration is accepted.
        row("byte-order mark") << "\xEF\xBB\xBF" + settingsXml(entry("UserName", str("bob")))
                               << withDefaults([](Config &c) { c.userName = u"bob"_qs; })
                               << QStringList() << QString();
        // Character references, CDATA and predefined entities are decoded. An unknown key of any
        // kind is ignored without a report.
        row("entities, CDATA and unknown keys")
            << settingsXml(entry("UserName", str("a&amp;b&lt;c&gt;&#x5f20;")) +
                           entry("MAC", "<string><![CDATA[<m&>]]></string>") +
                           entry("Unknown", "<array><integer>1</integer></array>"))
            << withDefaults([](Config &c) {
                   c.userName = QStringLiteral(u"a&b<c>\u5f20");
                   c.mac = u"<m&>"_qs;
               })
            << QStringList() << QString();
    }
    void keyRules() {
        QFETCH(QByteArray, file);
        QFETCH(Config, expected);
        QFETCH(QStringList, reportedKeys);
        QFETCH(QString, neverShown);
        writeSettings(file);

        QCOMPARE(Config().readFile(), expected);
        // Every report is one line, so the line count equals the number of reported keys.
        QCOMPARE(m_lines.size(), reportedKeys.size());
        for (const QString &key : reportedKeys)
            QVERIFY2(m_lines.filter(key).size() == 1, qPrintable(key));
        // A blank value would match every line, so only a non-blank one is checked. It is trimmed
        // so that values like " 80" still find a match.
        if (!neverShown.trimmed().isEmpty())
            QCOMPARE(m_lines.filter(neverShown.trimmed()), QStringList());
    }

    // Each input below must raise ReadFailure and print nothing.
    void readFailures_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("text") << QByteArray("velmora = yes\n");
        // The first 60 bytes stop partway through the markup.
        QTest::newRow("truncated XML") << settingsXml(entry("UserName", str("bob"))).left(60);
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\x13\x37garbage\x80\x81", 14);
        QTest::newRow("binary header only") << QByteArray("bplist00");
        QTest::newRow("binary, trailer garbage") << QByteArray("bplist00") + QByteArray(40, '\xff');

        QFile fixture(QStringLiteral(VELMORA_SETTINGS_FIXTURES "/settings_binary.plist"));
        fixture.open(QIODevice::ReadOnly);
        const QByteArray binary = fixture.readAll();
        // Dropping the last 5 bytes cuts into the trailer that a binary property list needs at its
        // end.
        QTest::newRow("truncated binary") << binary.left(binary.size() - 5);

        // Deep nesting makes a recursive reader overflow its stack.
        QTest::newRow("XML nested 60000 deep")
            << "<plist version=\"1.0\">" + QByteArray("<array>").repeated(60000) +
                   QByteArray("</array>").repeated(60000) + "</plist>";
        // Each array holds its successor twice: 2^40 nodes once expanded.
        QList<QByteArray> doubling;
        // The object at index 40 ends the chain, so 40 levels of doubling give 2^40 leaf visits.
        for (int i = 0; i < 40; ++i)
            doubling.append(QByteArray("\xa2") + char(i + 1) + char(i + 1));
        doubling.append("\x51x");
        QTest::newRow("binary, references doubling 40 times") << binaryPlist(doubling);
        // The only object refers to itself, so following references never ends.
        QTest::newRow("binary, array holding itself") << binaryPlist({QByteArray("\xa1\x00", 2)});
        // There is one object, so reference 7 points past the object table.
        QTest::newRow("binary, reference out of range") << binaryPlist({QByteArray("\xa1\x07", 2)});
        // Each entity repeats the one before it ten times, so l9 expands to 10^9 copies of "lol",
        // about 3 GB of text.
        QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY l0 \"lol\">";
        for (int i = 1; i < 10; ++i)
            laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                      ("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
        // The mid call cuts the XML declaration off the generated text, so the declaration and
        // DOCTYPE written here come first.
        QTest::newRow("entities declared in the document")
            << laughs + "]>" +
                   settingsXml(entry("UserName", str("&l9;")))
                       .mid(settingsXml("").indexOf("<plist"));
        // 1 << 20 is 1,048,576 bytes of name alone. This is refused, while the 500,000-byte name
        // in aLargeButSaneFileIsRead is accepted, so the size limit lies between the two.
        QTest::newRow("over a megabyte")
            << settingsXml(entry("UserName", str(QByteArray(1 << 20, 'x'))));
    }
    void readFailures() {
        QFETCH(QByteArray, file);
        writeSettings(file);
        // A failed read reports nothing on the console.
        QVERIFY_THROWS_EXCEPTION(ReadFailure, Config().readFile());
        QCOMPARE(m_lines, QStringList());
    }

    // Failures of the path itself, as opposed to its contents, must raise ReadFailure too.
    void readFailuresOfThePath() {
        QVERIFY_THROWS_EXCEPTION(ReadFailure, Config().readFile()); // missing

        QVERIFY(QDir().mkpath(m_path)); // a folder
        QVERIFY_THROWS_EXCEPTION(ReadFailure, Config().readFile());
        QVERIFY(QDir(m_path).removeRecursively());

        // A FIFO without a writer would block the reader forever.
        QVERIFY(::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0);
        QVERIFY_THROWS_EXCEPTION(ReadFailure, Config().readFile());
        // Removing the FIFO and the folder restores the path for the next case and for later
        // tests.
        QVERIFY(QFile::remove(m_path));
        QCOMPARE(m_lines, QStringList());
    }

    // Half a megabyte of value is still read in full.
    void aLargeButSaneFileIsRead() {
        writeSettings(settingsXml(entry("UserName", str(QByteArray(500000, 'x')))));
        QCOMPARE(Config().readFile().userName.size(), 500000);
    }

    void writeFailures() {
        // The parent "folder" is a regular file: neither it nor the file can be created.
        const QString blocker = QFileInfo(m_path).absolutePath();
        QVERIFY(QDir().mkpath(QFileInfo(blocker).absolutePath()));
        QFile block(blocker);
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        // The failure only surfaces once the task is awaited, which is why waitForWrite is inside
        // the macro.
        QVERIFY_THROWS_EXCEPTION(WriteFailure, waitForWrite(Config().writeFile(Config())));
        QVERIFY(QFile::remove(blocker));

        // The path is a folder.
        QVERIFY(QDir().mkpath(m_path));
        // A folder at the file path must also give WriteFailure.
        QVERIFY_THROWS_EXCEPTION(WriteFailure, waitForWrite(Config().writeFile(Config())));
        // A failed write reports nothing, not even the completion line.
        QCOMPARE(m_lines, QStringList());
    }

    void startedWithoutWaiting() {
        Config record;
        record.userName = u"dropped task"_qs;
        { [[maybe_unused]] auto task = Config().writeFile(record); } // record and task gone
        // Even with the task destroyed at once, the write finishes later. QTRY_COMPARE keeps the
        // event loop running until the file matches.
        QTRY_COMPARE(settingsOnDisk(), Config::render(record));
        QCOMPARE(m_lines, QStringList{u"登录配置文件更新完成"_qs});
    }

    void overlappingWritesKeepTheLastOne() {
        writeSettings(settingsXml(entry("UserName", str("before"))));
        Config first;
        first.userName = u"first"_qs;
        Config second;
        second.userName = u"second"_qs;

        // Both tasks start before either is awaited.
        QCoro::Task<> a = Config().writeFile(first);
        first.userName = u"changed after the call"_qs; // the text is taken at the call
        QCoro::Task<> b = Config().writeFile(second);
        // Nothing has been written before the thread was given up.
        QCOMPARE(Config().readFile().userName, u"before"_qs);

        waitForWrite(std::move(a));
        waitForWrite(std::move(b));
        // The later call's text is on disk in full, with no mix of the two records.
        QCOMPARE(Config().readFile().userName, u"second"_qs);
        QCOMPARE(settingsOnDisk(), Config::render(second));
        // Each completed write reports its own completion line.
        QCOMPARE(m_lines.size(), 2);
    }
};

// A core application without a GUI, which is enough for the event loop that QTRY and the
// coroutines need.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_config_file.moc"
