// App library entry: the start-up sequence, the window set-up, the startup sign-in and the
// application frame.

#include "config/Configuration.h"
#include "platform/plugin_registry.h"
#include "services/api.h"
#include "services/config_file.h"
#include "services/web_server.h"
#include "startup/single_instance.h"
#include "startup/startup.h"
#include "utils/console.h"
#include "utils/one_shot.h"
#include "views/auth_method.h"
#include "views/home.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QVBoxLayout>
#include <chrono>
#include <stdexcept>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using namespace std::chrono_literals;

constexpr QSizeF windowSize(500, 460);
constexpr auto hideDelay = 5s;

platform::PluginRegistry &registry() {
    platform::PluginRegistry *current = platform::PluginRegistry::current();
    if (!current)
        throw std::logic_error("no plug-in registry");
    return *current;
}

QCoro::Task<> setUpWhenReadyToShow(platform::WindowService *windows) {
    co_await windows->waitUntilReadyToShow();
    co_await startup::windowSetUp();
}

// Hands the heap that start-up used and freed back to the system: the program then idles in
// the tray for hours.
void releaseFreedHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

QCoro::Task<> signInAtStart() {
    try {
        co_await startup::startupSignIn();
    } catch (...) {
        releaseFreedHeap();
        throw;
    }
    releaseFreedHeap();
}

QCoro::Task<> showOnRequest() {
    co_await registry().windowService()->show(false);
}

// The endpoint's port from the settings file; its default when the file cannot be read.
qint64 portFromSettings() {
    try {
        return Config().readFile().webListenPort;
    } catch (const std::exception &e) {
        const QString file = Configuration::current().settingsFile;
        const qint64 port = Config().webListenPort;
        // A missing file is the first start; anything else deserves a word.
        if (QFileInfo::exists(file))
            console::err(QStringLiteral("settings file %1 not read (%2): endpoint port %3")
                             .arg(file, QString::fromUtf8(e.what()))
                             .arg(port));
        return port;
    }
}

// Starts the endpoint. False when another instance of the user holds the port and has shown
// its window: this one then leaves.
QCoro::Task<bool> startEndpoint(qint64 port, SingleInstance &instance) {
    QString failure;
    try {
        co_await runServer(port);
        co_return true;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!instance.isPrimary() && co_await instance.askRunningToShow()) {
        console::err(QStringLiteral("VelmoraDesk already runs: its window was brought forward"));
        co_return false;
    }
    console::err(QStringLiteral("notification endpoint cannot listen on port %1: %2")
                     .arg(port)
                     .arg(failure));
    co_return true;
}

void showFrame(QWidget *contentView) {
    QLayout *layout = contentView->layout();
    if (!layout) {
        layout = new QVBoxLayout(contentView);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(new MyApp);
}

QCoro::Task<> runMain() {
    try {
        co_await startup::main();
    } catch (const std::exception &e) {
        console::err(QStringLiteral("start-up failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

MyApp::MyApp(QWidget *parent)
    : QStackedWidget(parent) {
    setWindowTitle(QString());
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    addWidget(new LoginPage);
}

const QMap<QString, MyApp::RouteBuilder> &MyApp::routes() {
    static const QMap<QString, RouteBuilder> table{
        {QStringLiteral("/Auth_account"), [] { return static_cast<QWidget *>(new AuthAccount); }},
        {QStringLiteral("/Auth_qrcode"), [] { return static_cast<QWidget *>(new AuthQrCode); }},
        {QStringLiteral("/Auth_domain"), [] { return static_cast<QWidget *>(new AuthDomain); }},
    };
    return table;
}

bool MyApp::pushNamed(const QString &route) {
    const RouteBuilder builder = routes().value(route);
    if (!builder)
        return false;
    QWidget *screen = builder();
    addWidget(screen);
    setCurrentWidget(screen);
    return true;
}

bool MyApp::pop() {
    if (count() <= 1)
        return false;
    QWidget *top = widget(count() - 1);
    removeWidget(top);
    top->deleteLater();
    setCurrentIndex(count() - 1);
    return true;
}

namespace startup {

QCoro::Task<> main() {
    // The host has created the application and handed over the components.
    platform::PluginRegistry &components = registry();
    platform::WindowService *windows = components.windowService();
    platform::WindowFrame *frame = components.windowFrame();
    QWidget *contentView = components.contentView();
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !windows || !frame ||
        !contentView)
        throw std::logic_error("the host gave no application, window components or content view");

    co_await windows->ensureInitialized();
    // The first frame is drawn only once the frame below is in place.
    frame->whenReady([] { signInAtStart(); });
    // Started, not awaited: the set-up may run before or after the frame is in place.
    setUpWhenReadyToShow(windows);
    // Read once: a later change of the port takes effect at the next start.
    const qint64 port = portFromSettings();
    // Another instance of the user may hold the port: it then shows its window, this one leaves.
    auto *instance = new SingleInstance([] { showOnRequest(); }, QString(), contentView);
    instance->claim();
    if (!co_await startEndpoint(port, *instance)) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        co_return;
    }
    showFrame(contentView);
}

QCoro::Task<> windowSetUp() {
    platform::WindowService *windows = registry().windowService();
    co_await windows->setTitleBarStyle(platform::TitleBarStyle::Normal, true);
    co_await windows->setSize(windowSize);
    co_await windows->center();
    windows->setMinimizable(true); // its acknowledgement is not awaited
    co_await windows->setMaximumSize(windowSize);
    co_await windows->show(false);
    co_await windows->setSkipTaskbar(true);
}

QCoro::Task<> startupSignIn() {
    platform::WindowFrame *frame = registry().windowFrame();
    co_await frame->setTitle(QString());
    Config stored;
    try {
        stored = Config().readFile();
    } catch (const ReadFailure &) {
        co_return; // nothing to sign in with; the user signs in on the login screen
    }
    const QString result = co_await authByUser(stored);
    console::out(result);
    if (result == u"01") {
        startOneShot(hideDelay, [] { hideToTray(); });
        co_return;
    }
    co_await frame->show();
}

} // namespace startup

// The one symbol the host looks up in the App library.
extern "C" __attribute__((visibility("default"))) void
velmora_app_main(platform::PluginRegistry *registry) {
    platform::PluginRegistry::setCurrent(registry);
    runMain();
}
