// The host's desktop components over Qt, on the offscreen platform: the main window's set-up,
// the window service, the window frame, the tray icon and the App library loader.

#include "app_delegate.h"
#include "app_loader.h"
#include "fake_screen_info.h"
#include "main_window.h"
#include "qt_tray_icon.h"
#include "qt_window_service.h"
#include "support/task_failure.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

namespace {

// Counts the three specific callbacks and keeps every generic event name in order, so a test can
// check both that a callback ran and under which name it was reported.
class RecordingListener : public platform::WindowListener {
public:
    QStringList events;
    int closes = 0;
    int minimizes = 0;
    int focuses = 0;
    void onWindowClose() override { ++closes; }
    void onWindowMinimize() override { ++minimizes; }
    void onWindowFocus() override { ++focuses; }
    void onWindowEvent(const QString &eventName) override { events.append(eventName); }
};

// Gives the window's content view a child widget. The ready-to-show tests treat this as the
// content arriving.
void installContent(MainWindow &window) {
    auto *layout = new QVBoxLayout(window.contentView());
    layout->addWidget(new QLabel(QStringLiteral("content")));
}

// A QCoro task starts running when it is called and suspends at the await, so the caller gets
// control back at once and can watch ready turn true later.
QCoro::Task<> markWhenReadyToShow(platform::WindowService &service, bool &ready) {
    co_await service.waitUntilReadyToShow();
    ready = true;
}

} // namespace

class TestHostComponents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // setUp must keep the geometry set before it, make the content view the central widget, and
    // register the five components. registrationOrder checks the order of registration, and the
    // final check makes sure none of the five is missing.
    void setUpKeepsFrameAndRegistersInOrder() {
        MainWindow window;
        window.setGeometry(123, 77, 420, 300);
        const QRect frame = window.geometry();
        window.setUp();

        QCOMPARE(window.geometry(), frame);
        QVERIFY(window.contentView());
        QCOMPARE(window.centralWidget(), window.contentView());
        platform::PluginRegistry &registry = window.registry();
        QCOMPARE(registry.contentView(), window.contentView());
        QCOMPARE(
            registry.registrationOrder(),
            (QStringList{QStringLiteral("window_frame"), QStringLiteral("desktop_notifications"),
                         QStringLiteral("screen_info"), QStringLiteral("tray_icon"),
                         QStringLiteral("window_service")}));
        QVERIFY(registry.windowFrame() && registry.desktopNotifications() &&
                registry.screenInfo() && registry.trayIcon() && registry.windowService());
    }

    // After install, closing the last window no longer ends the application.
    void lastWindowClosedDoesNotQuit() {
        AppDelegate::install(*qApp);
        QVERIFY(!QApplication::quitOnLastWindowClosed());
    }

    // The window is 500 by 460. In the first row the visible area spans 0 to 1280 across and 25 to
    // 800 down, so x = 0 + (1280 - 500) / 2 = 390 and y = 25 + (775 - 460) / 2 = 182.5, which
    // rounds to 183. In the second row, x = 80 + (1200 - 500) / 2 = 430 and y = (800 - 460) / 2 =
    // 170. With no visible area the whole display is used: (1000 - 500) / 2 = 250 and (700 - 460)
    // / 2 = 120.
    void centre_data() {
        QTest::addColumn<QSizeF>("displaySize");
        QTest::addColumn<QRectF>("visibleArea"); // null: the platform reports none
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("visible area below a menu bar")
            << QSizeF(1280, 800) << QRectF(0, 25, 1280, 775) << QPoint(390, 183);
        QTest::newRow("visible area beside a dock")
            << QSizeF(1280, 800) << QRectF(80, 0, 1200, 800) << QPoint(430, 170);
        QTest::newRow("no separate visible area")
            << QSizeF(1000, 700) << QRectF() << QPoint(250, 120);
    }
    void centre() {
        QFETCH(QSizeF, displaySize);
        QFETCH(QRectF, visibleArea);
        QFETCH(QPoint, topLeft);
        MainWindow window;
        FakeScreenInfo screens;
        // A null rectangle in the row gives the Display no visible area at all, rather than an
        // empty one.
        screens.display = platform::Display{
            displaySize, visibleArea.isNull() ? std::nullopt : std::optional(visibleArea), 1.0};
        // The third argument is the routine run when the service quits the application. This test
        // never quits, so it does nothing.
        QtWindowService service(&window, &screens, [] {});
        QCoro::waitFor(service.setSize(QSizeF(500, 460)));
        QCoro::waitFor(service.center());
        QCOMPARE(window.pos(), topLeft);
        // Centring moves the window but leaves the size that was set.
        QCOMPARE(QCoro::waitFor(service.size()), QSizeF(500, 460));
    }

    void centreWithoutDisplayFails() {
        MainWindow window;
        FakeScreenInfo screens;
        screens.display = std::nullopt;
        QtWindowService service(&window, &screens, [] {});
        // Without a primary display center() has nowhere to put the window. failureOf turns the
        // task's outcome into an optional message, and a value there means the task failed.
        QVERIFY(QCoro::waitFor(failureOf(service.center())).has_value());
    }

    void maximumSizeHolds() {
        MainWindow window;
        // No screen info is given, which is enough because this test never centres.
        QtWindowService service(&window, nullptr, [] {});
        QCoro::waitFor(service.setSize(QSizeF(500, 460)));
        QCoro::waitFor(service.setMaximumSize(QSizeF(500, 460)));
        window.show();
        // A resize past the maximum is held back to it, which shows that setMaximumSize reached
        // the widget's own maximum size.
        window.resize(900, 700);
        QCOMPARE(window.size(), QSize(500, 460));
        QCOMPARE(window.maximumSize(), QSize(500, 460));
    }

    void closeRequest_data() {
        QTest::addColumn<bool>("preventClose");
        QTest::newRow("prevent-close on") << true;
        QTest::newRow("prevent-close off") << false;
    }
    // With prevent-close on, close() is refused and the window stays visible. Either way the
    // listener hears the attempt exactly once, both through onWindowClose and under the name
    // close, so it is told of refused closes too.
    void closeRequest() {
        QFETCH(bool, preventClose);
        MainWindow window;
        RecordingListener listener;
        QtWindowService service(&window, nullptr, [] {});
        service.addListener(&listener);
        QCoro::waitFor(service.setPreventClose(preventClose));
        QCOMPARE(QCoro::waitFor(service.isPreventClose()), preventClose);
        window.show();

        QCOMPARE(window.close(), !preventClose);
        QCOMPARE(window.isVisible(), preventClose);
        QCOMPARE(listener.closes, 1);
        QVERIFY(listener.events.contains(QStringLiteral("close")));
        service.removeListener(&listener);
    }

    // destroy() is not held back by prevent-close: it hides the window and calls the service's
    // quit routine exactly once.
    void destroyClosesAndQuitsDespitePreventClose() {
        MainWindow window;
        int quits = 0;
        QtWindowService service(&window, nullptr, [&] { ++quits; });
        QCoro::waitFor(service.setPreventClose(true));
        window.show();
        QCoro::waitFor(service.destroy());
        QCOMPARE(quits, 1);
        QVERIFY(!window.isVisible());
    }

    // Minimising the widget directly must reach the listener. show(false) then restores the
    // window, reports restore and activates it.
    void showRestoresMinimisedWindow() {
        MainWindow window;
        RecordingListener listener;
        QtWindowService service(&window, nullptr, [] {});
        service.addListener(&listener);
        window.show();
        window.setWindowState(Qt::WindowMinimized);
        QVERIFY(QCoro::waitFor(service.isMinimized()));
        QCOMPARE(listener.minimizes, 1);
        QVERIFY(listener.events.contains(QStringLiteral("minimize")));

        QCoro::waitFor(service.show(false));
        QVERIFY(!QCoro::waitFor(service.isMinimized()));
        QVERIFY(QCoro::waitFor(service.isVisible()));
        QVERIFY(listener.events.contains(QStringLiteral("restore")));
        // Focus arrives from the windowing system some time after activation, so it is polled
        // rather than checked at once.
        QTRY_VERIFY(listener.focuses >= 1);
        QVERIFY(listener.events.contains(QStringLiteral("focus")));

        QCoro::waitFor(service.hide());
        QVERIFY(!QCoro::waitFor(service.isVisible()));
        service.removeListener(&listener);
    }

    // Each row moves the window from one state to another and lists the state event names
    // expected, in order. Minimising a maximised window yields minimize and then unmaximize.
    void stateChangesAreNamed_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("maximise") << int(Qt::WindowNoState) << int(Qt::WindowMaximized)
                                  << QStringList{QStringLiteral("maximize")};
        QTest::newRow("unmaximise") << int(Qt::WindowMaximized) << int(Qt::WindowNoState)
                                    << QStringList{QStringLiteral("unmaximize")};
        QTest::newRow("full screen") << int(Qt::WindowNoState) << int(Qt::WindowFullScreen)
                                     << QStringList{QStringLiteral("enter-full-screen")};
        QTest::newRow("minimise a maximised window")
            << int(Qt::WindowMaximized) << int(Qt::WindowMinimized)
            << QStringList{QStringLiteral("minimize"), QStringLiteral("unmaximize")};
    }
    void stateChangesAreNamed() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, names);
        MainWindow window;
        // The starting state is set before the listener is attached, so only the change to the
        // target state is heard.
        window.setWindowState(Qt::WindowStates(from));
        RecordingListener listener;
        window.setListener(&listener);
        window.setWindowState(Qt::WindowStates(to));
        QStringList stateEvents;
        // Resize and move events are left out so that only state names are compared.
        for (const QString &name : listener.events)
            if (name != u"resize" && name != u"move")
                stateEvents.append(name);
        QCOMPARE(stateEvents, names);
        window.setListener(nullptr);
    }

    // removeListener clears the window's listener only when given that same listener. Passing
    // another one changes nothing.
    void onlyTheCurrentListenerIsRemoved() {
        MainWindow window;
        QtWindowService service(&window, nullptr, [] {});
        RecordingListener current;
        RecordingListener other;
        service.addListener(&current);
        service.removeListener(&other);
        QCOMPARE(window.listener(), &current);
        service.removeListener(&current);
        QCOMPARE(window.listener(), nullptr);
    }

    // Changing a Qt widget's window flags hides it. These checks confirm that the service shows
    // the window again at the same geometry. They also confirm that turning both settings back
    // produces exactly the flags MainWindow::styleFlags gives for that combination.
    void titleBarStyleKeepsWindowShown() {
        MainWindow window;
        window.setUp();
        QtWindowService service(&window, nullptr, [] {});
        window.show();
        const QRect frame = window.geometry();
        QCoro::waitFor(service.setMinimizable(false));
        QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(window.isVisible());
        QCOMPARE(window.geometry(), frame);
        QCoro::waitFor(service.setTitleBarStyle(platform::TitleBarStyle::Hidden, true));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QCoro::waitFor(service.setTitleBarStyle(platform::TitleBarStyle::Normal, true));
        QCoro::waitFor(service.setMinimizable(true));
        QCOMPARE(window.windowFlags(), MainWindow::styleFlags(false, true, true));
        QVERIFY(window.isVisible());
    }

    // The window starts maximised. The wait must still be pending 20 ms later while there is no
    // content, must complete once content is installed, and by then the window must be back in the
    // normal state.
    void readyToShowWaitsForContent() {
        MainWindow window;
        window.setUp();
        window.setWindowState(Qt::WindowMaximized);
        bool ready = false;
        auto waiting = markWhenReadyToShow(*window.registry().windowService(), ready);
        QTest::qWait(20);
        QVERIFY(!ready);
        installContent(window);
        QTRY_VERIFY(ready);
        QCOMPARE(window.windowState(), Qt::WindowNoState);
    }

    // A window that goes away before it gets content leaves nothing waiting behind.
    void readyToShowFailsWhenWindowGoesFirst() {
        // Held by unique_ptr so that the window can be destroyed partway through the test.
        auto window = std::make_unique<MainWindow>();
        window->setUp();
        // The outer optional says whether the wait has ended; the inner one holds the failure
        // message and is present only if the wait failed.
        std::optional<std::optional<QString>> outcome;
        auto waiting = [](platform::WindowService &service,
                          std::optional<std::optional<QString>> &result) -> QCoro::Task<> {
            result = co_await failureOf(service.waitUntilReadyToShow());
        }(*window->registry().windowService(), outcome);
        QVERIFY(!outcome);
        // Destroying the window must end the pending wait with a failure rather than leave it
        // suspended.
        window.reset();
        QVERIFY(outcome.has_value());
        QVERIFY(outcome->has_value());
    }

    void whenReadyAfterFirstContentFrame_data() {
        QTest::addColumn<bool>("shownFirst");
        QTest::newRow("content, then shown") << false;
        QTest::newRow("shown, then content") << true;
    }
    // A whenReady routine runs only once the window is both shown and has content, in either
    // order, and it runs only once.
    void whenReadyAfterFirstContentFrame() {
        QFETCH(bool, shownFirst);
        MainWindow window;
        window.setUp();
        platform::WindowFrame *frame = window.registry().windowFrame();
        int runs = 0;
        frame->whenReady([&] { ++runs; });
        if (shownFirst)
            window.show();
        else
            installContent(window);
        // Fifty milliseconds with only one of the two conditions met must not be enough to run it.
        QTest::qWait(50);
        QCOMPARE(runs, 0);
        if (shownFirst)
            installContent(window);
        else
            window.show();
        QTRY_COMPARE(runs, 1);

        // A routine registered later runs too, once.
        int lateRuns = 0;
        // Once the first frame has been drawn, a newly registered routine runs promptly without
        // waiting for a new frame.
        frame->whenReady([&] { ++lateRuns; });
        QTRY_COMPARE(lateRuns, 1);
        // Forcing another paint checks that neither routine runs a second time.
        window.update();
        QTest::qWait(50);
        QCOMPARE(runs, 1);
        QCOMPARE(lateRuns, 1);
    }

    // A title set through the frame while the window is hidden is kept and applied at show,
    // overriding a change made directly in the meantime.
    void titleSetWhileHiddenIsAppliedAtShow() {
        MainWindow window;
        window.setUp();
        platform::WindowFrame *frame = window.registry().windowFrame();
        window.setWindowTitle(QStringLiteral("from the host"));
        // An empty title is kept and applied like any other, as the empty window title after show
        // confirms.
        QCoro::waitFor(frame->setTitle(QString()));
        window.setWindowTitle(QStringLiteral("changed meanwhile"));
        QCoro::waitFor(frame->show());
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), QString());

        // Set while visible: nothing is kept for later.
        QCoro::waitFor(frame->setTitle(QStringLiteral("shown")));
        window.setWindowTitle(QStringLiteral("changed later"));
        window.hide();
        QCoro::waitFor(frame->show());
        QCOMPARE(window.windowTitle(), QStringLiteral("changed later"));
    }

    // Maps each QSystemTrayIcon activation reason to the event name expected. An empty name marks
    // Unknown, which must report nothing.
    void trayClicksAreNamed_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("name");
        QTest::newRow("left") << int(QSystemTrayIcon::Trigger) << QStringLiteral("leftMouseUp");
        QTest::newRow("right") << int(QSystemTrayIcon::Context) << QStringLiteral("rightMouseUp");
        QTest::newRow("double") << int(QSystemTrayIcon::DoubleClick)
                                << QStringLiteral("doubleClick");
        QTest::newRow("middle") << int(QSystemTrayIcon::MiddleClick)
                                << QStringLiteral("middleClick");
        QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << QString();
    }
    void trayClicksAreNamed() {
        QFETCH(int, reason);
        QFETCH(QString, name);
        QtTrayIcon tray;
        QStringList reported;
        tray.setEventHandler([&](const QString &eventName) { reported.append(eventName); });
        // The activation signal is emitted directly, so the test needs no real tray.
        Q_EMIT tray.icon().activated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(reported, name.isEmpty() ? QStringList() : QStringList{name});
    }

    void trayPressIsReportedApartFromRelease_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("button");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("left") << int(QSystemTrayIcon::Trigger) << int(Qt::LeftButton)
                              << QStringList{QStringLiteral("leftMouseDown"),
                                             QStringLiteral("leftMouseUp")};
        QTest::newRow("right") << int(QSystemTrayIcon::Context) << int(Qt::RightButton)
                               << QStringList{QStringLiteral("rightMouseDown"),
                                              QStringLiteral("rightMouseUp")};
    }
    // Where the tray activates the icon on the press, holding the button opens nothing.
    void trayPressIsReportedApartFromRelease() {
        QFETCH(int, reason);
        QFETCH(int, button);
        QFETCH(QStringList, names);
        QWidget pressed;
        pressed.resize(40, 40);
        pressed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pressed));
        QtTrayIcon tray;
        QStringList reported;
        tray.setEventHandler([&](const QString &eventName) { reported.append(eventName); });

        // The button is still held on an ordinary widget when the tray reports activation, so only
        // the down event may be reported at this point. The up event must wait for the real
        // release.
        QTest::mousePress(&pressed, Qt::MouseButton(button), {}, QPoint(5, 5));
        Q_EMIT tray.icon().activated(QSystemTrayIcon::ActivationReason(reason));
        QTest::qWait(20);
        QCOMPARE(reported, names.mid(0, 1));
        QTest::mouseRelease(&pressed, Qt::MouseButton(button), {}, QPoint(5, 5));
        QTRY_COMPARE(reported, names);
        // Waiting again after the release confirms that the up event is reported once, not
        // repeated.
        QTest::qWait(20);
        QCOMPARE(reported, names);
    }

    // Menu items become actions in the given order, and the labels, including the non-ASCII ones,
    // are kept exactly as given. A disabled item stays disabled. The menu is not attached to the
    // icon and appears only on popUpContextMenu.
    void trayMenuRunsItemActions() {
        QtTrayIcon tray;
        QStringList picked;
        QList<platform::TrayMenuItem> items{
            {QStringLiteral("显示主界面"), true, [&] { picked.append(QStringLiteral("show")); }},
            {QStringLiteral("退出"), true, [&] { picked.append(QStringLiteral("quit")); }},
            {QStringLiteral("off"), false, {}},
        };
        QCoro::waitFor(tray.setContextMenu(items));
        QVERIFY(!tray.icon().contextMenu()); // popped up on request only
        const QList<QAction *> actions = tray.menu()->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->text(), QStringLiteral("显示主界面"));
        QCOMPARE(actions[1]->text(), QStringLiteral("退出"));
        QVERIFY(!actions[2]->isEnabled());
        actions[1]->trigger();
        actions[0]->trigger();
        actions[2]->trigger();
        // picked follows the order of triggering, quit before show. The disabled third item adds
        // nothing.
        QCOMPARE(picked, (QStringList{QStringLiteral("quit"), QStringLiteral("show")}));

        QCoro::waitFor(tray.popUpContextMenu());
        QTRY_VERIFY(tray.menu()->isVisible());
        // Hidden again so that the popup does not outlast the test.
        tray.menu()->hide();
    }

    // locateIcon returns the path only when a file exists there and an empty string otherwise.
    // init with a path that leads nowhere still gives the icon a non-null image and sets the
    // tooltip.
    void trayIconImage() {
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("icon.png"));
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        QVERIFY(pixmap.save(png));
        QCOMPARE(QtTrayIcon::locateIcon(png), png);
        QCOMPARE(QtTrayIcon::locateIcon(dir.filePath(QStringLiteral("none.png"))), QString());
        QCOMPARE(QtTrayIcon::locateIcon(QStringLiteral("assets/none/app3_icon.png")), QString());

        QtTrayIcon tray;
        QCoro::waitFor(tray.init(QString(), QStringLiteral("assets/none/app3_icon.png"),
                                 QStringLiteral("tip")));
        QVERIFY(!tray.icon().icon().isNull()); // a drawn stand-in
        QCOMPARE(tray.icon().toolTip(), QStringLiteral("tip"));
    }

    // The tray shows every image of the file, whatever its suffix claims; a file it cannot
    // decode gets the drawn stand-in.
    void trayIconDecodesTheFile_data() {
        // Each row gives a file name, the raw contents to write or empty to have a red 16 by 16
        // image saved, the icon sizes expected, and the colour at the centre of the first size.
        // The corrupt row expects one 64 by 64 image with that centre colour, which is the drawn
        // icon used when decoding fails.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("png") << QStringLiteral("icon.png") << QByteArray() << QList<QSize>{{16, 16}}
                             << QColor(Qt::red);
        QTest::newRow("ico, upper-case suffix") << QStringLiteral("icon.ICO") << QByteArray()
                                                << QList<QSize>{{16, 16}} << QColor(Qt::red);
        QTest::newRow("corrupt png") << QStringLiteral("broken.png") << QByteArray("not an image")
                                     << QList<QSize>{{64, 64}} << QColor(0x09, 0xC7, 0xF7);
        QTest::newRow("png under another suffix") << QStringLiteral("icon.jpg") << QByteArray()
                                                  << QList<QSize>{{16, 16}} << QColor(Qt::red);
    }
    void trayIconDecodesTheFile() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, contents);
        QFETCH(QList<QSize>, sizes);
        QFETCH(QColor, colour);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        if (contents.isEmpty()) {
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(Qt::red);
            // Written as PNG or ICO by the suffix; a ".jpg" gets PNG bytes on purpose.
            const char *format = fileName.endsWith(u".ICO") ? "ICO" : "PNG";
            QVERIFY(image.save(path, format));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }

        QtTrayIcon tray;
        QCoro::waitFor(tray.init(QString(), path, QStringLiteral("tip")));
        const QIcon icon = tray.icon().icon();
        // A single 16 by 16 entry shows that the file's own image was used rather than the 64 by
        // 64 drawn one.
        QCOMPARE(icon.availableSizes(), sizes);
        const QSize size = sizes.first();
        const QImage shown = icon.pixmap(size).toImage();
        // The centre pixel tells the red image apart from the drawn icon.
        QCOMPARE(shown.pixelColor(size.width() / 2, size.height() / 2), colour);
    }

    // Each row names how the library is unusable and a phrase that the error message must contain.
    // Every message must also name the path.
    void loaderRefusesUnusableLibraries_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("not found");
        QTest::newRow("not a library")
            << QStringLiteral("garbage") << QStringLiteral("cannot be loaded");
        QTest::newRow("no entry") << QStringLiteral("foreign") << QStringLiteral("has no entry");
    }
    void loaderRefusesUnusableLibraries() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // For the missing row, nothing is ever created at this path.
        QString path = dir.filePath(QStringLiteral("libApp.so"));
        if (kind == u"garbage") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a shared library");
        } else if (kind == u"foreign") {
            // A real shared library that lacks the App entry point. The row is skipped where Qt's
            // core library is not at this path.
            path = QLibraryInfo::path(QLibraryInfo::LibrariesPath) +
                   QStringLiteral("/libQt6Core.so.6");
            if (!QFile::exists(path))
                QSKIP("no Qt core library at the expected place");
        }
        QString error;
        // loadAppEntry yields a false value on failure and fills error with the reason.
        QVERIFY(!loadAppEntry(path, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(error.contains(path));
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets, the tray icon and the
// quit-on-last-window setting need.
QTEST_MAIN(TestHostComponents)
#include "tst_host_components.moc"
