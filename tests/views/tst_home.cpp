// The login window: validation, both sign-in flows, write-through, the screen, the tray icon
// and the window's events, against a loopback sign-in server and a temporary settings file.

#include "config/AppSetting.h"
#include "config/Configuration.h"
#include "fake_platform.h"
#include "services/config_file.h"
#include "sign_in_server.h"
#include "utils/EencryptUtil2.h"
#include "utils/console.h"
#include "utils/one_shot.h"
#include "views/home.h"
#include "views/login_icons.h"
#include "views/login_texts.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkProxy>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <qcoro/qcorotask.h>

namespace {

// The line the page prints once per finished settings write; writeCount counts it, so it stands
// for the number of writes.
const QString writeDoneLine = u"登录配置文件更新完成"_qs;
// The start of every refusal message; the expected text is this prefix, the full-width comma and
// the server's err field, so an err of busy expects refusedPrefix + "，" + "busy".
const QString refusedPrefix = u"登录失败"_qs;
const QString fullWidthComma = u"，"_qs;
// The path the sign-in POST is expected to reach on the loopback server.
const QString signInPath = u"/velmora/printservice/authbyuserpwd2"_qs;

// One request captured from the one-shot scheduler instead of being timed; a test reads its delay
// and calls its action itself, which lets it choose the moment the timer would fire.
struct Scheduled {
    std::chrono::milliseconds delay;
    std::function<void()> action;
};

// An action added to a line edit is shown through a QToolButton among its associated objects;
// clicking that button triggers the action, and the result is null when no tool button shows it.
QToolButton *buttonOf(QAction *action) {
    for (QObject *object : action->associatedObjects())
        if (auto *button = qobject_cast<QToolButton *>(object))
            return button;
    return nullptr;
}

// Icons are compared by rendering them at 32 by 32, since a QIcon has no value comparison of its
// own.
QImage imageOf(const QIcon &icon) {
    return icon.pixmap(32, 32).toImage();
}

// Types `text` the way an input method commits it, which works for any script.
void typeText(QLineEdit *field, const QString &text) {
    // A commit string is inserted at the cursor as one edit without any key events, so no keyboard
    // layout is needed for the script.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(field, &commit);
}

// Holds a coroutine until the test opens it.
class Gate {
public:
    // The awaiter never completes at once: await_ready is false, so every co_await suspends and
    // await_suspend keeps the handle for open to resume.
    struct Passage {
        Gate *gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { gate->m_waiting = handle; }
        void await_resume() const noexcept {}
    };
    Passage pass() { return {this}; }
    // The handle is taken out before resuming, so an open with nothing waiting, or one made again
    // during the resumption, does nothing.
    void open() {
        if (auto handle = std::exchange(m_waiting, {}))
            handle.resume();
    }

private:
    // Null while no coroutine waits; the null handle converts to false in open.
    std::coroutine_handle<> m_waiting;
};

// Both desktop components write to one log, and the window service holds its
// prevent-close answer until the test opens the gate.
class GatedWindowService : public FakeWindowService {
public:
    // The log is held by reference and must outlive the service; setUpRunsWithoutWaiting declares
    // it before the service for that reason.
    explicit GatedWindowService(QStringList &log)
        : m_log(log) {}
    Gate gate;

    void addListener(platform::WindowListener *l) override {
        m_log.append(u"addListener"_qs);
        FakeWindowService::addListener(l);
    }
    // The log entry is made before the gate, so the log shows that the call began even while the
    // coroutine is suspended; the base call, and with it the stored prevent-close value, happens
    // only after open.
    QCoro::Task<> setPreventClose(bool on) override {
        m_log.append(u"setPreventClose"_qs);
        co_await gate.pass();
        co_await FakeWindowService::setPreventClose(on);
    }
    // Not a coroutine: it logs at the call and hands back the base task unchanged.
    QCoro::Task<> setMinimizable(bool on) override {
        m_log.append(u"setMinimizable"_qs);
        return FakeWindowService::setMinimizable(on);
    }

private:
    QStringList &m_log;
};

// Writes to the same list as the window service, so one log shows the relative order of window and
// tray calls during page creation.
class LoggedTrayIcon : public FakeTrayIcon {
public:
    explicit LoggedTrayIcon(QStringList &log)
        : m_log(log) {}

    // Each override appends its bare name, without arguments, and forwards to FakeTrayIcon.
    QCoro::Task<> setContextMenu(QList<platform::TrayMenuItem> items) override {
        m_log.append(u"setContextMenu"_qs);
        return FakeTrayIcon::setContextMenu(std::move(items));
    }
    QCoro::Task<bool> init(const QString &title, const QString &path,
                           const QString &toolTip) override {
        m_log.append(u"init"_qs);
        return FakeTrayIcon::init(title, path, toolTip);
    }
    void setEventHandler(std::function<void(const QString &)> h) override {
        m_log.append(u"setEventHandler"_qs);
        FakeTrayIcon::setEventHandler(std::move(h));
    }

private:
    QStringList &m_log;
};

} // namespace

// Each test function and data row gets a fresh temporary folder, a Configuration pointing at it, a
// FakePlatform and a sign-in server from init. Console lines and scheduled one-shots are captured
// into lists that the assertions read.
class TestHome : public QObject {
    Q_OBJECT

private:
    // Owns the temporary folder that holds the settings file; reset last in cleanup so nothing
    // still writes into a removed folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<SignInServer> m_server;
    // Destroyed before the platform in cleanup because the page removes its listener from the
    // window service when it goes, as creationOrder checks.
    std::unique_ptr<LoginPage> m_page;
    // Every console line of the current test, in order, collected through the out observer set in
    // init.
    QStringList m_lines;
    QList<Scheduled> m_scheduled;
    // Every password a test types; no diagnostic line may hold one.
    QStringList m_passwords;

    // The file sits in a subfolder that a fresh temporary folder lacks, so the writers below
    // create it first.
    QString settingsPath() const { return m_dir->filePath(u"spool/VirtualFile"_qs); }

    // Writes the whole file through Config::render with the password encrypted by the storage key,
    // truncating any earlier content, and records the password for the check in cleanup.
    void storeSettings(const QString &serverIp, const QString &userName, const QString &password,
                       bool rememberPassword = true, const QString &mac = u"00-11-22-33-44-55"_qs) {
        m_passwords.append(password);
        const Config record(
            u"mode"_qs, EncryptUtil2::aseEncrypt2(password, Configuration::current().storageKey),
            mac, userName, u"p"_qs, u"p"_qs, 0, serverIp, rememberPassword, 10029);
        QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
        QFile file(settingsPath());
        // On failure QVERIFY returns from this helper only; the test is marked failed but the
        // caller goes on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Config::render(record));
    }

    // Writes arbitrary bytes; the tests use it to leave a file that cannot be parsed.
    void storeRaw(const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A missing file gives an empty array rather than a failure.
    QByteArray rawSettings() const {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    int writeCount() const { return int(m_lines.count(writeDoneLine)); }

    // The constructor reads the settings file, so tests store settings before calling this; any
    // earlier page is destroyed first. The fixed 500 by 460 size is what screenLayout measures its
    // centring against.
    LoginPage &makePage() {
        m_page = std::make_unique<LoginPage>();
        m_page->resize(500, 460);
        m_page->show();
        return *m_page;
    }

    QLineEdit *field(const char *name) const {
        return m_page->findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    QAction *action(const char *name) const {
        return m_page->findChild<QAction *>(QString::fromLatin1(name));
    }
    // Reads the label rather than the page state, so the check covers what is on screen.
    QString message() const { return m_page->findChild<QLabel *>(u"loginMsg"_qs)->text(); }
    QCheckBox *rememberBox() const {
        return m_page->findChild<QCheckBox *>(u"rememberPassword"_qs);
    }

    // Three rounds of at most 50 ms each: cleanup uses this so that writes already started end
    // before the folder goes, and arrowsAndEye uses it to show that no late write arrives.
    static void settle() {
        // Lets the settings writes that are already started finish.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    // Binds port 0 so the system picks a free port, then closes it; a connection to that port is
    // expected to be refused.
    QString unusedAddress() const {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("127.0.0.1:%1").arg(port);
    }

private Q_SLOTS:
    // Without this a system proxy could carry the loopback requests and change their results.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    // Runs before each test function and each data row, so no state leaks between rows.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        Configuration configuration;
        configuration.settingsFile = settingsPath();
        // Set before any page is made, because the page and Config read the settings path from the
        // current Configuration.
        Configuration::setCurrent(configuration);
        m_platform = std::make_unique<FakePlatform>();
        m_server = std::make_unique<SignInServer>();
        m_lines.clear();
        m_scheduled.clear();
        m_passwords.clear();
        // Both hooks capture this; cleanup clears them before the test's lists can be reached by a
        // later caller.
        console::setOutObserver([this](const QString &line) { m_lines.append(line); });
        // With this scheduler no real timer runs: a delayed action only lands in m_scheduled until
        // a test calls it.
        setOneShotScheduler([this](std::chrono::milliseconds delay, std::function<void()> a) {
            m_scheduled.append({delay, std::move(a)});
        });
    }

    // Also the check that no diagnostic line of any test holds one of its passwords.
    void cleanup() {
        // Settling first lets pending writes finish and print their lines, so those lines are
        // checked too.
        settle();
        m_page.reset();
        console::setOutObserver({});
        setOneShotScheduler({});
        m_server.reset();
        m_platform.reset();
        m_dir.reset();
        // Passwords shorter than three characters are skipped: the empty password of the "password
        // cleared" row would otherwise match every line, because every string contains the empty
        // string.
        for (const QString &line : std::as_const(m_lines))
            for (const QString &password : std::as_const(m_passwords))
                if (password.size() >= 3)
                    QVERIFY2(!line.contains(password), qPrintable(line));
    }

    void firstDisplay_data() {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembered") << true;
        QTest::newRow("not remembered") << false;
    }

    // The first screen shows what the settings file holds, the password hidden.
    void firstDisplay() {
        QFETCH(bool, remember);
        // The stored remember flag decides the checkbox, and nothing else on the screen.
        storeSettings(u"10.1.2.3:8080"_qs, u"张三"_qs, u"pw-secret"_qs, remember);
        makePage();

        QCOMPARE(field("serverAddress")->text(), u"10.1.2.3:8080"_qs);
        QCOMPARE(field("userName")->text(), u"张三"_qs);
        QCOMPARE(field("password")->text(), u"pw-secret"_qs);
        QCOMPARE(field("password")->echoMode(), QLineEdit::Password);
        // The masked text has one mask per character: "pw-secret" has nine characters, so nine
        // masks.
        QCOMPARE(field("password")->displayText(), loginText::passwordMask.repeated(9));
        QCOMPARE(rememberBox()->isChecked(), remember);
        QCOMPARE(message(), QString());
        QCOMPARE(m_page->state().mac, u"00-11-22-33-44-55"_qs);
        QCOMPARE(field("serverAddress")->placeholderText(), AppSetting::input_serverAddress_tips);
        QCOMPARE(field("userName")->placeholderText(), AppSetting::input_username_tips);
        QCOMPARE(field("password")->placeholderText(), AppSetting::input_password_tips);
        // Loading the settings at creation causes no write.
        QCOMPARE(writeCount(), 0);
    }

    // A missing or unreadable settings file at creation gives the defaults, not a failure.
    void unreadableSettingsAtCreation_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("no property list") << QByteArray("not a plist at all") << true;
        QTest::newRow("truncated")
            << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>") << true;
    }

    void unreadableSettingsAtCreation() {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        // The "missing" row writes nothing, so not even the settings subfolder exists.
        if (exists)
            storeRaw(content);
        LoginPage &page = makePage();
        QCOMPARE(page.state().serverIp, QString());
        QCOMPARE(page.state().userName, QString());
        QCOMPARE(page.state().password, QString());
        // The default record remembers the password.
        QVERIFY(page.state().rememberPassword);
        QVERIFY(rememberBox()->isChecked());

        // The first edit writes a whole, readable file.
        field("userName")->setText(u"first"_qs);
        // Writes are asynchronous, so QTRY waits for the line, up to its default timeout.
        QTRY_COMPARE(writeCount(), 1);
        QCOMPARE(Config().readFile().userName, u"first"_qs);
    }

    void validation_data() {
        QTest::addColumn<QString>("serverIp");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");

        // The server address is checked first, so any row with an empty server expects the server
        // message whatever else is empty; the credentials message needs a server.
        const QString server = loginText::serverAddressEmpty;
        const QString credentials = loginText::credentialsEmpty;
        QTest::newRow("all empty") << ""
                                   << ""
                                   << "" << server;
        QTest::newRow("server empty") << ""
                                      << "u"
                                      << "pw-1" << server;
        QTest::newRow("server and user empty") << ""
                                               << ""
                                               << "pw-1" << server;
        QTest::newRow("user empty") << "h"
                                    << ""
                                    << "pw-1" << credentials;
        QTest::newRow("password empty") << "h"
                                        << "u"
                                        << "" << credentials;
        QTest::newRow("user and password empty") << "h"
                                                 << ""
                                                 << "" << credentials;
    }

    // Both flows stop at the first empty field with its message and send nothing.
    void validation() {
        QFETCH(QString, serverIp);
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        storeSettings(serverIp, userName, password);
        LoginPage &page = makePage();

        // loginByAccount, the focus flow, validates without writing the file.
        QCoro::waitFor(page.loginByAccount());
        QCOMPARE(message(), expected);
        QCOMPARE(page.state().loginMsg, expected);
        QCOMPARE(writeCount(), 0);

        // The button flow writes the screen's values before and after validating, so one press
        // gives two writes even when validation stops it.
        QCoro::waitFor(page.onLoginPressed());
        QCOMPARE(message(), expected);
        // The button writes the state through before and after validating.
        QTRY_COMPARE(writeCount(), 2);
        QCOMPARE(m_server->requests.size(), 0);
        // A failed validation schedules no hide.
        QCOMPARE(m_scheduled.size(), 0);
    }

    // Blanks are content: the request goes out with them and fails as an unusable address.
    void blankServerAddressIsFilled() {
        // Three blanks are not taken as empty: validation passes, and the request fails with the
        // network message.
        storeSettings(u"   "_qs, u"u"_qs, u"pw-blank"_qs);
        LoginPage &page = makePage();
        QCoro::waitFor(page.loginByAccount());
        QCOMPARE(message(), AppSetting::login_exception_tips);
    }

    void signInResults_data() {
        QTest::addColumn<bool>("viaButton");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("hides");

        const QString refused = refusedPrefix + fullWidthComma + u"密码错误"_qs;
        const QString network = AppSetting::login_exception_tips;
        // Code "01" is the success answer; code "02" with an err field is a refusal whose err text
        // ends the message.
        const QByteArray ok = R"({"code":"01","data":{}})";
        const QByteArray no = R"({"code":"02","err":"密码错误"})";
        QTest::newRow("button, success")
            << true << true << 200 << ok << loginText::signedInByButton << true;
        QTest::newRow("button, refused") << true << true << 200 << no << refused << false;
        // A status of 500 gives the network message even with a success body.
        QTest::newRow("button, status 500") << true << true << 500 << ok << network << false;
        QTest::newRow("button, no server")
            << true << false << 0 << QByteArray() << network << false;
        QTest::newRow("focus, success")
            << false << true << 200 << ok << loginText::signedIn << false;
        QTest::newRow("focus, refused") << false << true << 200 << no << refused << false;
        QTest::newRow("focus, status 500") << false << true << 500 << ok << network << false;
        QTest::newRow("focus, no server")
            << false << false << 0 << QByteArray() << network << false;
    }

    // Each flow shows the progress text at once, then its result; only the button's success
    // schedules the hide, five seconds later.
    void signInResults() {
        QFETCH(bool, viaButton);
        QFETCH(bool, reachable);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QFETCH(bool, hides);

        // Status, body and content type of the server's next answer.
        m_server->answer = {status, body, "application/json"};
        // Unreachable rows point at a port with nothing listening, so the connection fails.
        storeSettings(reachable ? m_server->address() : unusedAddress(), u"用户"_qs, u"pw-flow"_qs);
        LoginPage &page = makePage();

        // QCoro tasks start at once and run to their first suspension, so the progress text is
        // already set when the next line checks it.
        QCoro::Task<> flow = viaButton ? page.onLoginPressed() : page.loginByAccount();
        QCOMPARE(message(), loginText::signingIn);
        QCoro::waitFor(std::move(flow));
        QCOMPARE(message(), expected);

        if (reachable) {
            QCOMPARE(m_server->requests.size(), 1);
            const SignInServer::Request &request = m_server->requests.first();
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(QString::fromUtf8(request.path), signInPath);
            QCOMPARE(request.field("username"), u"用户"_qs);
            QCOMPARE(request.field("mac"), u"00-11-22-33-44-55"_qs);
            // The sent password uses the transport key, not the storage key used in the file.
            QCOMPARE(
                request.field("pwd"),
                EncryptUtil2::aseEncrypt2(u"pw-flow"_qs, Configuration::current().transportKey));
        }
        const bool success =
            expected == loginText::signedIn || expected == loginText::signedInByButton;
        // A success prints the answer code "01"; a failure prints its own message.
        QVERIFY(m_lines.contains(success ? u"01"_qs : expected));

        QCOMPARE(m_scheduled.size(), hides ? 1 : 0);
        if (!hides)
            return;
        // Only the button's success schedules, and the delay is exactly five seconds.
        QVERIFY(m_scheduled.first().delay == std::chrono::seconds(5));
        auto &windows = m_platform->windowService;
        // The action has not run yet, so nothing has been hidden.
        QVERIFY(!windows.calls.contains(u"hide"_qs));

        // The user brings the window back before the delay is over: it is hidden anyway.
        QVERIFY(m_platform->trayIcon.pick(loginText::showMainWindowItem));
        windows.calls.clear();
        // Calling the captured action stands for the timer firing.
        m_scheduled.first().action();
        QCOMPARE(m_lines.last(), loginText::hidingLine);
        // The hide comes first, then the taskbar entry is dropped.
        QCOMPARE(windows.calls, QStringList({u"hide"_qs, u"setSkipTaskbar(true)"_qs}));
        QVERIFY(!windows.visible);
        QVERIFY(windows.skipTaskbar);
    }

    void loginButtonClick_data() {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("button click") << "loginButton";
        QTest::newRow("enter in the password field") << "password";
        QTest::newRow("enter in the server field") << "serverAddress";
    }

    // The login button is a real button, and Enter in a field presses it: the flow starts
    // and the screen follows it.
    void loginButtonClick() {
        QFETCH(QString, trigger);
        storeSettings(m_server->address(), u"u"_qs, u"pw-click"_qs);
        makePage();
        // Only the "loginButton" row names a push button; for the field rows findChild finds none,
        // so Enter is pressed in that field.
        if (auto *button = m_page->findChild<QPushButton *>(trigger))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::keyClick(field(trigger.toLatin1().constData()), Qt::Key_Return);
        QCOMPARE(message(), loginText::signingIn);
        // The flow started from an event, so the test waits for its result.
        QTRY_COMPARE(message(), loginText::signedInByButton);
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(m_scheduled.size(), 1);
    }

    // A sign-in uses what the file holds now, not what the window loaded.
    void signInReadsTheFileAfresh() {
        storeSettings(m_server->address(), u"loaded"_qs, u"pw-old"_qs);
        LoginPage &page = makePage();
        // Overwritten after the page loaded, so the request and the page state can differ.
        storeSettings(m_server->address(), u"changed-on-disk"_qs, u"pw-new"_qs);
        QCoro::waitFor(page.loginByAccount());
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(m_server->requests.first().field("username"), u"changed-on-disk"_qs);
        // The fresh read reaches only the request; the page state keeps what it loaded.
        QCOMPARE(page.state().userName, u"loaded"_qs);
    }

    // A settings file that cannot be read during a flow ends it with its own message.
    void unreadableSettingsDuringFlow_data() {
        QTest::addColumn<bool>("viaButton");
        QTest::newRow("button") << true;
        QTest::newRow("focus") << false;
    }

    void unreadableSettingsDuringFlow() {
        QFETCH(bool, viaButton);
        storeSettings(m_server->address(), u"u"_qs, u"pw-gone"_qs);
        LoginPage &page = makePage();
        // Replaces the good file after loading, so the flow's own read fails.
        storeRaw("garbage");
        QCoro::waitFor(viaButton ? page.onLoginPressed() : page.loginByAccount());
        QCOMPARE(message(), loginText::settingsUnreadable);
        QCOMPARE(m_server->requests.size(), 0);
        if (viaButton) {
            // The button's write-through repairs the file from the screen's values.
            QTRY_COMPARE(writeCount(), 2);
            QCOMPARE(Config().readFile().userName, u"u"_qs);
        }
    }

    void overlappingSignIns_data() {
        QTest::addColumn<bool>("buttonFinishesLast");
        QTest::newRow("button last") << true;
        QTest::newRow("focus last") << false;
    }

    // Nothing guards against overlap: each flow shows its result when it arrives, so the
    // one that finishes last decides the text.
    void overlappingSignIns() {
        QFETCH(bool, buttonFinishesLast);
        storeSettings(m_server->address(), u"by-button"_qs, u"pw-overlap"_qs);
        LoginPage &page = makePage();
        // While hold is set, the server keeps each request unanswered until release is called for
        // it.
        m_server->hold = true;

        QCoro::Task<> button = page.onLoginPressed();
        // The focus flow reads the file afresh, so its request can be told apart.
        storeSettings(m_server->address(), u"by-focus"_qs, u"pw-overlap"_qs);
        QCoro::Task<> focus = page.loginByAccount();
        // Both requests must be waiting at the server before either is answered.
        QTRY_COMPARE(m_server->heldCount(), 2);
        // The button stays enabled while a sign-in is pending.
        QVERIFY(m_page->findChild<QPushButton *>(u"loginButton"_qs)->isEnabled());
        // Finds a request by user name, since the arrival order of the two is not fixed; -1 when
        // absent.
        const auto indexOf = [this](const QString &userName) {
            for (qsizetype i = 0; i < m_server->requests.size(); ++i)
                if (m_server->requests.at(i).field("username") == userName)
                    return i;
            return qsizetype(-1);
        };

        // Code "9" is not the success code, so this answer is a refusal with err "busy".
        const SignInServer::Answer refusal{200, R"({"code":"9","err":"busy"})", "application/json"};
        const QString refused = refusedPrefix + fullWidthComma + u"busy"_qs;
        const QString first = buttonFinishesLast ? u"by-focus"_qs : u"by-button"_qs;
        const QString last = buttonFinishesLast ? u"by-button"_qs : u"by-focus"_qs;
        // In the "focus last" row the button's request is answered first with a default Answer and
        // shows its success; the focus refusal then replaces that text.
        m_server->release(indexOf(first), buttonFinishesLast ? refusal : SignInServer::Answer());
        QTRY_COMPARE(message(), buttonFinishesLast ? refused : loginText::signedInByButton);
        m_server->release(indexOf(last), buttonFinishesLast ? SignInServer::Answer() : refusal);
        QTRY_COMPARE(message(), buttonFinishesLast ? loginText::signedInByButton : refused);
        QCoro::waitFor(std::move(button));
        QCoro::waitFor(std::move(focus));
        // In both rows the button's own sign-in succeeds, once each, so exactly one hide is
        // scheduled.
        QCOMPARE(m_scheduled.size(), 1);
    }

    void writeThrough_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line");

        // The line column is what the page prints for each edit: the server field prints
        // "onChanged" and the value, the user name prints the value, the password prints "changed"
        // and never itself, and the box prints its new state.
        QTest::newRow("server address") << "serverAddress"
                                        << "192.168.0.9:81"
                                        << "onChanged192.168.0.9:81";
        QTest::newRow("user name") << "userName"
                                   << "李四"
                                   << "李四";
        QTest::newRow("password") << "password"
                                  << "pw-typed"
                                  << "changed";
        QTest::newRow("password cleared") << "password"
                                          << ""
                                          << "changed";
        QTest::newRow("box unticked") << "remember"
                                      << "false"
                                      << "false";
    }

    // Every edit writes the whole record at once, with the fixed values and the encrypted
    // password, and prints its line.
    void writeThrough() {
        QFETCH(QString, edit);
        QFETCH(QString, value);
        QFETCH(QString, line);
        storeSettings(u"h:1"_qs, u"old"_qs, u"pw-old"_qs);
        makePage();
        // Typed passwords join the list that cleanup searches the lines for.
        if (edit == u"password")
            m_passwords.append(value);

        // The stored flag is true, so one click unticks the box.
        if (edit == u"remember")
            QTest::mouseClick(rememberBox(), Qt::LeftButton);
        else
            field(edit.toLatin1().constData())->setText(value);
        QTRY_COMPARE(writeCount(), 1);
        // The edit's own line comes before the write-done line.
        QCOMPARE(m_lines.first(), line);

        const Config stored = Config().readFile();
        // The fixed values are written with every edit, and the mac is carried over from the file.
        QCOMPARE(stored.authMode, loginText::authModeValue);
        QCOMPARE(stored.selectedPrinter, loginText::printerValue);
        QCOMPARE(stored.selectPrinterName, loginText::printerValue);
        QCOMPARE(stored.serverIpMode, qint64(0));
        QCOMPARE(stored.mac, u"00-11-22-33-44-55"_qs);
        QCOMPARE(stored.userName, edit == u"userName" ? value : u"old"_qs);
        QCOMPARE(stored.serverIp, edit == u"serverAddress" ? value : u"h:1"_qs);
        QCOMPARE(stored.password, edit == u"password" ? value : u"pw-old"_qs);
        QCOMPARE(stored.rememberPassword, edit != u"remember");
        // The password is stored only in its encrypted form.
        const QString cipher =
            EncryptUtil2::aseEncrypt2(stored.password, Configuration::current().storageKey);
        QVERIFY(rawSettings().contains(cipher.toUtf8()));
        // An empty password is skipped, since empty bytes are found in any array.
        if (!stored.password.isEmpty())
            QVERIFY(!rawSettings().contains(stored.password.toUtf8()));
    }

    void anyTextRoundTrips_data() {
        QTest::addColumn<QString>("text");
        // 5000 characters and one more.
        QTest::newRow("long") << QString(u"长"_qs).repeated(5000) + u"x"_qs;
        QTest::newRow("control characters") << u"a\tb\u007fc\u0085"_qs;
        QTest::newRow("right to left") << u"مرحبا بالعالم"_qs;
        QTest::newRow("emoji") << u"pw😀👍🏽"_qs;
        // Characters with meaning in XML markup, in the property-list file format.
        QTest::newRow("xml markup characters") << u"<a&b>\"c\"'d']]>&amp;"_qs;
        QTest::newRow("blanks") << u"  "_qs;
    }

    // Any text is written through, read back and sent exactly.
    void anyTextRoundTrips() {
        QFETCH(QString, text);
        storeSettings(m_server->address(), u"u"_qs, u"pw-start"_qs);
        LoginPage &page = makePage();
        // The suffix keeps every password at three characters or more for the cleanup check, so
        // the blanks row gives "  -pw".
        const QString password = text + u"-pw"_qs;
        m_passwords.append(password);

        field("userName")->setText(text);
        field("password")->setText(password);
        // Two edits, so two writes.
        QTRY_COMPARE(writeCount(), 2);
        QCOMPARE(page.state().userName, text);
        const Config stored = Config().readFile();
        QCOMPARE(stored.userName, text);
        QCOMPARE(stored.password, password);

        QCoro::waitFor(page.loginByAccount());
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(m_server->requests.first().field("username"), text);
        QCOMPARE(m_server->requests.first().field("pwd"),
                 EncryptUtil2::aseEncrypt2(password, Configuration::current().transportKey));
    }

    // Text committed by an input method (any script) is an edit like typing.
    void inputMethodTyping() {
        storeSettings(u"h"_qs, u""_qs, u"pw-x"_qs);
        LoginPage &page = makePage();
        typeText(field("userName"), u"王五"_qs);
        QCOMPARE(page.state().userName, u"王五"_qs);
        QTRY_COMPARE(writeCount(), 1);
        QCOMPARE(Config().readFile().userName, u"王五"_qs);
        // A user name edit prints the new name as its line.
        QCOMPARE(m_lines.first(), u"王五"_qs);
    }

    // A burst of edits: each writes the whole file, and the last edit is what stays.
    void rapidEditsKeepTheLast() {
        storeSettings(u"h"_qs, u"u"_qs, u"pw-burst"_qs);
        makePage();
        // Every one of the 25 edits gives its own write; none is merged.
        constexpr int edits = 25;
        for (int i = 1; i <= edits; ++i)
            field("userName")->setText(u"user%1"_qs.arg(i));
        QTRY_COMPARE(writeCount(), edits);
        QCOMPARE(Config().readFile().userName, u"user%1"_qs.arg(edits));
    }

    // The arrows and the eye redraw the screen and never write the file.
    void arrowsAndEye() {
        storeSettings(u"h"_qs, u"u"_qs, u"pw-eye"_qs);
        LoginPage &page = makePage();
        QAction *serverArrow = action("serverArrow");
        QAction *userArrow = action("userNameArrow");
        QAction *eye = action("passwordEye");
        // All three actions must be shown as tool buttons for the clicks below.
        QVERIFY(buttonOf(serverArrow) && buttonOf(userArrow) && buttonOf(eye));
        // Arrows start collapsed and the eye closed.
        QCOMPARE(imageOf(serverArrow->icon()), imageOf(loginIcons::arrow(false)));
        QCOMPARE(imageOf(eye->icon()), imageOf(loginIcons::eye(false)));

        QTest::mouseClick(buttonOf(serverArrow), Qt::LeftButton);
        QVERIFY(page.state().serverArrowExpanded);
        QCOMPARE(imageOf(serverArrow->icon()), imageOf(loginIcons::arrow(true)));
        // Opening one arrow leaves the other as it was.
        QCOMPARE(imageOf(userArrow->icon()), imageOf(loginIcons::arrow(false)));
        QTest::mouseClick(buttonOf(userArrow), Qt::LeftButton);
        QVERIFY(page.state().userNameArrowExpanded);
        QCOMPARE(imageOf(userArrow->icon()), imageOf(loginIcons::arrow(true)));
        QTest::mouseClick(buttonOf(serverArrow), Qt::LeftButton);
        QVERIFY(!page.state().serverArrowExpanded);
        QCOMPARE(imageOf(serverArrow->icon()), imageOf(loginIcons::arrow(false)));

        QTest::mouseClick(buttonOf(eye), Qt::LeftButton);
        QVERIFY(!page.state().obscurePassword);
        QCOMPARE(field("password")->echoMode(), QLineEdit::Normal);
        QCOMPARE(field("password")->displayText(), u"pw-eye"_qs);
        QCOMPARE(imageOf(eye->icon()), imageOf(loginIcons::eye(true)));
        QTest::mouseClick(buttonOf(eye), Qt::LeftButton);
        QVERIFY(page.state().obscurePassword);
        // "pw-eye" has six characters, so six masks.
        QCOMPARE(field("password")->displayText(), loginText::passwordMask.repeated(6));
        QCOMPARE(imageOf(eye->icon()), imageOf(loginIcons::eye(false)));

        // Each server-arrow tap prints "onTap" and its new state, the user-name arrow prints its
        // bare state, and the eye prints nothing; no write-done line is among them.
        QCOMPARE(m_lines, QStringList({u"onTaptrue"_qs, u"true"_qs, u"onTapfalse"_qs}));
        // A later edit's write is the only one.
        field("userName")->setText(u"marker"_qs);
        QTRY_COMPARE(writeCount(), 1);
        // After settling the count is still one, so the taps queued no write.
        settle();
        QCOMPARE(writeCount(), 1);
    }

    // The up arrow is red and the down arrow grey.
    void arrowColours() {
        // Samples the centre pixel of a 64 by 64 rendering, which the arrow's shape is expected to
        // cover.
        const auto centre = [](bool up) {
            const QImage image = loginIcons::arrow(up).pixmap(64, 64).toImage();
            return image.pixelColor(32, 32);
        };
        QCOMPARE(centre(true).rgb(), loginIcons::arrowUpColor.rgb());
        QCOMPARE(centre(false).rgb(), loginIcons::arrowDownColor.rgb());
    }

    // Typing leaves the caret where it is; a refresh puts every caret at the end.
    void caretAfterRefresh() {
        storeSettings(u"server"_qs, u"name"_qs, u"pw-caret"_qs);
        makePage();
        QLineEdit *user = field("userName");
        user->setFocus();
        user->setCursorPosition(0);
        // A typed key moves the caret just past itself, to position 1.
        QTest::keyClick(user, Qt::Key_X);
        QCOMPARE(user->text(), u"xname"_qs);
        QCOMPARE(user->cursorPosition(), 1);
        field("serverAddress")->setSelection(1, 3);
        field("password")->setCursorPosition(2);

        // Toggling the box refreshes the screen: each caret moves to the end of its text, 5 for
        // "xname", 6 for "server" and 8 for "pw-caret", and the selection is dropped.
        QTest::mouseClick(rememberBox(), Qt::LeftButton);
        QCOMPARE(user->text(), u"xname"_qs);
        QCOMPARE(user->cursorPosition(), 5);
        QCOMPARE(field("serverAddress")->text(), u"server"_qs);
        QCOMPARE(field("serverAddress")->cursorPosition(), 6);
        QVERIFY(!field("serverAddress")->hasSelectedText());
        QCOMPARE(field("password")->cursorPosition(), 8);
        QCOMPARE(field("password")->text(), u"pw-caret"_qs);
    }

    void copyAndCut_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("hidden") << false;
        QTest::newRow("shown") << true;
    }

    // While hidden the password cannot be copied or cut; pasting and selecting stay.
    void copyAndCut() {
        QFETCH(bool, shown);
        storeSettings(u"h"_qs, u"u"_qs, u"pw-clip"_qs);
        LoginPage &page = makePage();
        // Showing the password puts the field in normal echo mode, where copying is allowed.
        if (shown)
            page.onPasswordEyePressed();
        QLineEdit *password = field("password");
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(u"before"_qs);

        password->setFocus();
        // Selecting works even while the password is hidden.
        QTest::keySequence(password, QKeySequence::SelectAll);
        QCOMPARE(password->selectedText(), u"pw-clip"_qs);
        QTest::keySequence(password, QKeySequence::Copy);
        QCOMPARE(clipboard->text(), shown ? u"pw-clip"_qs : u"before"_qs);

        // The caller owns the returned menu; the unique pointer deletes it.
        std::unique_ptr<QMenu> menu(password->createStandardContextMenu());
        // Qt names the standard entries only by their text, which ends with the shortcut.
        const auto enabled = [&](QKeySequence::StandardKey key) {
            const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
            for (const QAction *a : menu->actions())
                if (a->text().endsWith(shortcut))
                    return a->isEnabled();
            // No entry with the shortcut counts as not enabled.
            return false;
        };
        QCOMPARE(enabled(QKeySequence::Copy), shown);
        QCOMPARE(enabled(QKeySequence::Cut), shown);
        QVERIFY(enabled(QKeySequence::Paste));

        // Reset so the check after the cut does not see the earlier copy.
        clipboard->setText(u"before"_qs);
        QTest::keySequence(password, QKeySequence::Cut);
        QCOMPARE(clipboard->text(), shown ? u"pw-clip"_qs : u"before"_qs);
        // A cut while shown empties the field; while hidden the text stays.
        QCOMPARE(password->text(), shown ? QString() : u"pw-clip"_qs);

        clipboard->setText(u"pw-pasted"_qs);
        m_passwords.append(u"pw-pasted"_qs);
        // Moves the caret to the end without selecting, so the paste appends: the shown row pastes
        // into an empty field, the hidden row gives "pw-clip" followed by "pw-pasted".
        password->end(false);
        QTest::keySequence(password, QKeySequence::Paste);
        QCOMPARE(page.state().password, shown ? u"pw-pasted"_qs : u"pw-clippw-pasted"_qs);
        // The paste is an edit, and its write follows asynchronously.
        QTRY_COMPARE(Config().readFile().password, page.state().password);
    }

    // Listener first, then the window set-up, the stored values and the tray.
    void creationOrder() {
        storeSettings(u"h"_qs, u"u"_qs, u"pw-order"_qs);
        LoginPage &page = makePage();
        // The listener is added before the window set-up calls.
        QCOMPARE(m_platform->windowService.calls,
                 QStringList(
                     {u"addListener"_qs, u"setPreventClose(true)"_qs, u"setMinimizable(true)"_qs}));
        QVERIFY(m_platform->windowService.listener == &page);
        // The menu is set before the icon is created with an empty title, the icon path and the
        // app name as tooltip, and the event handler comes last.
        QCOMPARE(m_platform->trayIcon.calls,
                 QStringList({u"setContextMenu(%1,%2)"_qs.arg(loginText::showMainWindowItem,
                                                              loginText::quitItem),
                              u"init(,%1,%2)"_qs.arg(trayIconPath(), AppSetting::APP_NAME),
                              u"setEventHandler"_qs}));
        QVERIFY(page.state().tray == &m_platform->trayIcon);
        QCOMPARE(field("userName")->text(), u"u"_qs);

        // trayIconPath must name a loadable image at least 32 pixels wide.
        const QImage icon(trayIconPath());
        QVERIFY(!icon.isNull());
        QVERIFY(icon.width() >= 32);
        QVERIFY(QFileInfo(u":/assets/images/icons/app3_icon.ico"_qs).size() > 0);

        // Destroying the page removes it as listener.
        m_page.reset();
        QCOMPARE(m_platform->windowService.calls.last(), u"removeListener"_qs);
        QVERIFY(!m_platform->windowService.listener);
    }

    // The window set-up is started, not awaited: the stored values and the tray are in place
    // while prevent-close is still being set, and the set-up's refresh follows later.
    void setUpRunsWithoutWaiting() {
        storeSettings(u"h"_qs, u"u"_qs, u"pw-gate"_qs);
        QStringList log;
        GatedWindowService windows(log);
        LoggedTrayIcon tray(log);
        // The page created next uses these two instead of the platform's own.
        m_platform->registry.registerWindowService(&windows);
        m_platform->registry.registerTrayIcon(&tray);
        makePage();
        // Destroys the page before the local service and tray leave scope, even if an assertion
        // returns early.
        const auto dropPage = qScopeGuard([this] { m_page.reset(); });

        // setPreventClose began but setMinimizable is missing, so creation went on to the tray
        // without waiting for the window set-up.
        QCOMPARE(log, QStringList({u"addListener"_qs, u"setPreventClose"_qs, u"setContextMenu"_qs,
                                   u"init"_qs, u"setEventHandler"_qs}));
        QCOMPARE(field("userName")->text(), u"u"_qs);

        field("userName")->setCursorPosition(0);
        // Opening the gate resumes the set-up: prevent-close is applied, minimisable is set and
        // the refresh moves the caret to the end of "u".
        windows.gate.open();
        QVERIFY(windows.preventClose);
        QCOMPARE(log.last(), u"setMinimizable"_qs);
        QCOMPARE(field("userName")->cursorPosition(), 1);

        // The explicit reset leaves the guard with a null pointer to reset.
        m_page.reset();
        QVERIFY(!windows.listener);
    }

    // Without a window service or tray the window still works.
    void withoutDesktopComponents() {
        // With the platform gone, the page finds no window service or tray.
        m_platform.reset();
        storeSettings(u"h"_qs, u"u"_qs, u"pw-alone"_qs);
        LoginPage &page = makePage();
        QVERIFY(!page.state().tray);
        // Close, minimise and the hide must all run without the desktop parts; the hide still
        // prints its line.
        page.onWindowClose();
        page.onWindowMinimize();
        hideToTray();
        QCOMPARE(m_lines.last(), loginText::hidingLine);
    }

    void trayEvents_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("popsUp");
        // Only button releases pop up the menu.
        QTest::newRow("left release") << "leftMouseUp" << true;
        QTest::newRow("right release") << "rightMouseUp" << true;
        QTest::newRow("left press") << "leftMouseDown" << false;
        QTest::newRow("right press") << "rightMouseDown" << false;
        QTest::newRow("double click") << "doubleClick" << false;
        QTest::newRow("middle click") << "middleClick" << false;
    }

    void trayEvents() {
        QFETCH(QString, event);
        QFETCH(bool, popsUp);
        makePage();
        auto &tray = m_platform->trayIcon;
        tray.calls.clear();
        tray.click(event);
        // Every tray event prints "eventName: " and its name, whether or not it pops up the menu.
        QCOMPARE(m_lines, QStringList(u"eventName: "_qs + event));
        QCOMPARE(tray.calls, popsUp ? QStringList(u"popUpContextMenu"_qs) : QStringList());
    }

    // The two menu items, in order: show the window, and quit.
    void trayMenu() {
        makePage();
        auto &tray = m_platform->trayIcon;
        auto &windows = m_platform->windowService;
        QCOMPARE(tray.menu.size(), 2);
        QCOMPARE(tray.menu.at(0).label, loginText::showMainWindowItem);
        QCOMPARE(tray.menu.at(1).label, loginText::quitItem);
        QVERIFY(tray.menu.at(0).enabled && tray.menu.at(1).enabled);

        // Marked minimised so the show item must also restore.
        windows.minimized = true;
        windows.calls.clear();
        QVERIFY(tray.pick(loginText::showMainWindowItem));
        // One call both shows and activates.
        QCOMPARE(windows.calls, QStringList(u"show(active)"_qs));
        QVERIFY(windows.visible && !windows.minimized);

        windows.calls.clear();
        QVERIFY(tray.pick(loginText::quitItem));
        // Quitting prints the item's label and then destroys the window.
        QCOMPARE(m_lines.last(), loginText::quitItem);
        QCOMPARE(windows.calls, QStringList(u"destroy"_qs));
    }

    void windowEvents_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("preventClose");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QStringList>("calls");
        const QStringList toTray{u"hide"_qs, u"setSkipTaskbar(true)"_qs};
        // Close asks isPreventClose and hides only when it is set; minimise asks isMinimized and
        // hides only when minimised.
        QTest::newRow("close, prevented")
            << "close" << true << false << QStringList(u"isPreventClose"_qs) + toTray;
        QTest::newRow("close, not prevented")
            << "close" << false << false << QStringList(u"isPreventClose"_qs);
        QTest::newRow("minimize, minimised")
            << "minimize" << true << true << QStringList(u"isMinimized"_qs) + toTray;
        QTest::newRow("minimize, not minimised")
            << "minimize" << true << false << QStringList(u"isMinimized"_qs);
        // Both flags are set for these rows, so an empty call list shows the events are ignored,
        // not merely turned away by the flags.
        for (const char *other :
             {"blur", "maximize", "restore", "resize", "move", "enter-full-screen"})
            QTest::newRow(other) << QString::fromLatin1(other) << true << true << QStringList();
    }

    // Close and minimise send the window to the tray; other events do nothing.
    void windowEvents() {
        QFETCH(QString, event);
        QFETCH(bool, preventClose);
        QFETCH(bool, minimized);
        QFETCH(QStringList, calls);
        makePage();
        auto &windows = m_platform->windowService;
        windows.preventClose = preventClose;
        windows.minimized = minimized;
        windows.visible = true;
        windows.calls.clear();
        windows.emitEvent(event);
        QCOMPARE(windows.calls, calls);
        // Window events print nothing and start no sign-in.
        QCOMPARE(m_lines, QStringList());
        QCOMPARE(m_server->requests.size(), 0);
    }

    // Every focus gain prints its line and signs in again with the stored values.
    void focusSignsInAgain() {
        storeSettings(m_server->address(), u"u"_qs, u"pw-focus"_qs);
        makePage();
        auto &windows = m_platform->windowService;
        // A focus event prints its line and runs the focus flow at once.
        windows.emitEvent(u"focus"_qs);
        QCOMPARE(m_lines.first(), loginText::focusLine);
        QCOMPARE(message(), loginText::signingIn);
        QTRY_COMPARE(message(), loginText::signedIn);
        windows.emitEvent(u"focus"_qs);
        // A second focus sends a second request.
        QTRY_COMPARE(m_server->requests.size(), 2);
        QTRY_COMPARE(m_lines.count(u"01"_qs), 2);
        // A focus sign-in neither schedules a hide nor writes the file.
        QCOMPARE(m_scheduled.size(), 0);
        QCOMPARE(writeCount(), 0);
    }

    // The login screen's fixed parts, and a picture of it for a person to look at.
    void screenLayout() {
        storeSettings(u"192.168.1.20:8080"_qs, u"张三"_qs, u"pw-screen"_qs);
        LoginPage &page = makePage();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        auto *title = page.findChild<QLabel *>(u"titleBar"_qs);
        QCOMPARE(title->text(), AppSetting::APP_NAME);
        QCOMPARE(title->palette().color(QPalette::Window).rgba(), AppSetting::APP_THEME);
        QCOMPARE(title->geometry().top(), 0);
        QCOMPARE(title->width(), page.width());

        auto *column = page.findChild<QWidget *>(u"column"_qs);
        QCOMPARE(column->width(), 350);
        // The 350-pixel column is centred across the width within one pixel.
        QVERIFY(qAbs(column->geometry().center().x() - page.width() / 2) <= 1);
        // The column is centred in the area below the title within two pixels: with a 40-pixel
        // title, below is 420, so the centre must lie about 250 from the top.
        const int below = page.height() - title->height();
        const int centreY = column->geometry().center().y() - title->height();
        QVERIFY(qAbs(centreY - below / 2) <= 2);

        auto *button = page.findChild<QPushButton *>(u"loginButton"_qs);
        QCOMPARE(button->text(), loginText::loginButtonLabel);
        QCOMPARE(button->width(), 350);
        QVERIFY(button->height() >= 50);
        QCOMPARE(page.findChild<QWidget *>(u"rememberPasswordRow"_qs)->height(), 20);
        auto *label = page.findChild<QLabel *>(u"rememberPasswordLabel"_qs);
        QCOMPARE(label->text(), loginText::rememberPasswordLabel);
        QCOMPARE(label->font().weight(), QFont::Bold);
        QCOMPARE(label->palette().color(QPalette::WindowText).rgba(), AppSetting::APP_THEME);
        auto *messageLine = page.findChild<QLabel *>(u"loginMsg"_qs);
        QCOMPARE(messageLine->font().pixelSize(), 15);
        QCOMPARE(messageLine->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        const QColor green = messageLine->palette().color(QPalette::WindowText);
        // Green must be the strongest channel of the message colour.
        QVERIFY(green.green() > green.red() && green.green() > green.blue());

        // Nothing on the screen starts disabled.
        for (QWidget *widget : page.findChildren<QWidget *>())
            QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));

        // Pictures go to the folder named by the environment variable, or else the current folder.
        const QString folder = qEnvironmentVariableIsSet("VELMORA_SCREENSHOT_DIR")
                                   ? qEnvironmentVariable("VELMORA_SCREENSHOT_DIR")
                                   : QDir::currentPath();
        QVERIFY(page.grab().save(QDir(folder).filePath(u"login_screen.png"_qs)));

        // The same screen with a failure message, an open arrow and the password shown.
        page.onServerArrowTapped();
        page.onPasswordEyePressed();
        page.onRememberPasswordChanged(false);
        QCoro::waitFor(page.loginByAccount());
        QVERIFY(page.grab().save(QDir(folder).filePath(u"login_screen_states.png"_qs)));
    }
};

QTEST_MAIN(TestHome)
#include "tst_home.moc"
