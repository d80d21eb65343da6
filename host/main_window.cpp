/*
 * Builds the main window and its desktop components, and translates Qt's window events into named
 * events for the App's listener. The constructor sets a default frame and size. setUp then
 * installs the content view and creates and registers the components. The content view is watched
 * for its first widget child, which marks content as present and resumes any coroutine awaiting
 * untilContent(). After that, the first repaint or expose of the visible window emits
 * firstContentFrame once. Closing obeys preventClose until allowClosingForQuit() is called, and
 * present() re-applies state that hiding may have lost.
 */
#include "main_window.h"

#include "native_window.h"
#include "notifications.h"
#include "qt_screen_info.h"
#include "qt_tray_icon.h"
#include "qt_window_frame.h"
#include "qt_window_service.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent) {
    // The frame the window starts with; the App library's window set-up resizes and centres it.
    setWindowFlags(styleFlags(false, true, true));
    resize(500, 460);
}

MainWindow::~MainWindow() {
    // Nothing may wait for content past the window's end.
    resumeContentWaiters();
    // The App's screens talk to the components while they are destroyed: they go first.
    setListener(nullptr);
    delete m_contentView;
    // Cleared so later code sees no content view.
    m_contentView = nullptr;
}

void MainWindow::setUp() {
    // Runs once: a second call finds the registry and returns, keeping the components already
    // registered.
    if (m_registry)
        return;
    auto *contentView = new QWidget;
    // Lets eventFilter notice the first widget the App puts into the view.
    contentView->installEventFilter(this);
    // The geometry is saved before setCentralWidget and restored after it, so installing the view
    // keeps the size and place set by the constructor.
    const QRect frame = geometry();
    setCentralWidget(contentView);
    setGeometry(frame);
    m_contentView = contentView;

    m_registry = std::make_unique<platform::PluginRegistry>(contentView);
    m_windowFrame = std::make_unique<QtWindowFrame>(this);
    m_registry->registerWindowFrame(m_windowFrame.get());
    // The tray icon is created before the notifications because the notifications factory takes
    // it, but it is registered only after screen info.
    m_trayIcon = std::make_unique<QtTrayIcon>();
    m_notifications = createDesktopNotifications(*m_trayIcon);
    m_registry->registerDesktopNotifications(m_notifications.get());
    m_screenInfo = std::make_unique<QtScreenInfo>();
    m_registry->registerScreenInfo(m_screenInfo.get());
    m_registry->registerTrayIcon(m_trayIcon.get());
    // The window service needs both the window and the screen info, so it comes last.
    m_windowService = std::make_unique<QtWindowService>(this, m_screenInfo.get());
    m_registry->registerWindowService(m_windowService.get());
}

// Frameless ignores the other two arguments, and minimizable counts only when buttons are visible.
// With CustomizeWindowHint, only the hints added here appear. For example, (false, true, false)
// gives a title, system menu and close button but no minimise button. (false, false, true) gives a
// bare title bar.
Qt::WindowFlags MainWindow::styleFlags(bool frameless, bool buttonsVisible, bool minimizable) {
    Qt::WindowFlags flags = Qt::Window;
    if (frameless)
        return flags | Qt::FramelessWindowHint;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (buttonsVisible) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (minimizable)
            flags |= Qt::WindowMinimizeButtonHint;
    }
    return flags;
}

void MainWindow::applyFlags(Qt::WindowFlags flags) {
    // Equal flags change nothing, so the window is neither re-shown nor moved.
    if (windowFlags() == flags)
        return;
    // Qt hides a window whose flags change.
    const bool wasVisible = isVisible();
    const QRect frame = geometry();
    setWindowFlags(flags);
    // The frame saved before the change is put back after it.
    setGeometry(frame);
    if (wasVisible)
        present(false);
}

void MainWindow::setSkipTaskbar(bool skip) {
    // Remembered so that present() can re-apply it on every show.
    m_skipTaskbar = skip;
    native::setSkipTaskbar(this, skip);
}

void MainWindow::setFrameTitle(const QString &title) {
    setWindowTitle(title);
    native::applyTitle(this, title);
    // Kept only while hidden; present() sets it again just before showing.
    if (!isVisible())
        m_pendingTitle = title;
}

void MainWindow::present(bool activate) {
    if (m_pendingTitle) {
        setWindowTitle(*m_pendingTitle);
        m_pendingTitle.reset();
    }
    // Applied before show so a hidden window carries the state into its map, and again after show
    // so the now-visible window asks the window manager.
    if (m_skipTaskbar)
        native::setSkipTaskbar(this, true);
    // Clears only the minimised bit, so a maximised or full-screen state survives.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    if (m_skipTaskbar)
        native::setSkipTaskbar(this, true);
    native::applyTitle(this, windowTitle());
    if (activate) {
        raise();
        activateWindow();
    }
}

void MainWindow::report(const QString &eventName) {
    // Copied first so the later comparison can tell whether the specific handler cleared or
    // replaced it. Names other than close, minimize and focus reach only onWindowEvent.
    platform::WindowListener *listener = m_listener;
    if (!listener)
        return;
    if (eventName == u"close")
        listener->onWindowClose();
    else if (eventName == u"minimize")
        listener->onWindowMinimize();
    else if (eventName == u"focus")
        listener->onWindowFocus();
    // The handler above may have removed its listener.
    if (m_listener == listener)
        listener->onWindowEvent(eventName);
}

bool MainWindow::event(QEvent *event) {
    // The native handle can appear or change on show, so the filter is installed again each time;
    // a repeated install does not add a second filter.
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) {
        if (QWindow *window = windowHandle())
            window->installEventFilter(this);
    }
    // Activation of the window itself, not of the application: picking a tray menu entry
    // moves Qt's focus window without the main window being involved.
    if (event->type() == QEvent::WindowActivate)
        report(QStringLiteral("focus"));
    else if (event->type() == QEvent::WindowDeactivate)
        report(QStringLiteral("blur"));
    // Repaints of a shown window arrive here; the first one with content is the first frame.
    if (event->type() == QEvent::UpdateRequest)
        noteFrameDrawn();
    return QMainWindow::event(event);
}

void MainWindow::resumeContentWaiters() {
    // Swapped out before resuming, so a coroutine that waits again while being resumed joins a
    // fresh list instead of the one being walked.
    for (std::coroutine_handle<> waiting : std::exchange(m_contentWaiters, {}))
        waiting.resume();
}

void MainWindow::noteFrameDrawn() {
    // Proceeds only for visible content not yet drawn, so firstContentFrame is emitted at most
    // once.
    if (!m_hasContent || m_firstFrameDrawn || !isVisible())
        return;
    m_firstFrameDrawn = true;
    // Announced once the event that paints the window has been handled.
    QTimer::singleShot(0, this, &MainWindow::firstContentFrame);
}

void MainWindow::changeEvent(QEvent *event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent *>(event)->oldState();
    const Qt::WindowStates now = windowState();
    // Each state bit is compared on its own, so one change can report several events. For example,
    // from maximised to minimised reports "minimize" and then "unmaximize".
    const auto changed = [&](Qt::WindowState s) { return (before & s) != (now & s); };
    if (changed(Qt::WindowMinimized))
        report(now & Qt::WindowMinimized ? QStringLiteral("minimize") : QStringLiteral("restore"));
    if (changed(Qt::WindowMaximized))
        report(now & Qt::WindowMaximized ? QStringLiteral("maximize")
                                         : QStringLiteral("unmaximize"));
    if (changed(Qt::WindowFullScreen))
        report(now & Qt::WindowFullScreen ? QStringLiteral("enter-full-screen")
                                          : QStringLiteral("leave-full-screen"));
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // During a quit, the close is accepted without reporting any event.
    if (m_quitting) {
        event->accept();
        return;
    }
    const bool keepOpen = m_preventClose;
    if (keepOpen)
        event->ignore();
    else
        event->accept();
    // Reported whether the close was kept or accepted, so the listener also learns of a close it
    // prevented.
    report(QStringLiteral("close"));
}

void MainWindow::moveEvent(QMoveEvent *event) {
    QMainWindow::moveEvent(event);
    // Moves and resizes of a hidden window, such as those made during set-up, are not reported.
    if (isVisible())
        report(QStringLiteral("move"));
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    if (isVisible())
        report(QStringLiteral("resize"));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    // m_contentSeen limits this to the first widget child; non-widget children are passed over.
    if (watched == m_contentView && event->type() == QEvent::ChildAdded && !m_contentSeen) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType()) {
            // The child may still be under construction: announce it later.
            m_contentSeen = true;
            QTimer::singleShot(0, this, [this] {
                // Set only after the event loop runs this, so hasContent() and untilContent() see
                // the content one turn after it was added.
                m_hasContent = true;
                resumeContentWaiters();
            });
        }
    } else if (watched == windowHandle() && event->type() == QEvent::Expose &&
               windowHandle()->isExposed()) {
        // Watched on the window: opaque children keep paint events from their parents.
        noteFrameDrawn();
    }
    // The filter only observes, and the decision to stop an event is left to the base class.
    return QMainWindow::eventFilter(watched, event);
}
