#pragma once
// The program's main window: holds the content view that the App library fills, the five
// desktop components and the registry through which the App library reaches them, and turns
// Qt's window events into the named events of the window service.

#include "platform/plugin_registry.h"

#include <QMainWindow>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

class QtWindowFrame;
class QtScreenInfo;
class QtTrayIcon;
class QtWindowService;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Installs the content view, keeps the window's frame and registers the five components,
    // window frame first and window service last.
    void setUp();

    platform::PluginRegistry &registry() { return *m_registry; }
    QWidget *contentView() const { return m_contentView; }
    QtTrayIcon *trayIcon() const { return m_trayIcon.get(); }

    // The App library has put its root screen into the content view.
    bool hasContent() const { return m_hasContent; }
    bool firstContentFrameDrawn() const { return m_firstFrameDrawn; }

    void setListener(platform::WindowListener *listener) { m_listener = listener; }
    platform::WindowListener *listener() const { return m_listener; }

    bool preventClose() const { return m_preventClose; }
    void setPreventClose(bool on) { m_preventClose = on; }
    // From here on a close request is accepted, so that quitting can close the window.
    void allowClosingForQuit() { m_quitting = true; }

    bool skipTaskbar() const { return m_skipTaskbar; }
    void setSkipTaskbar(bool skip);

    // Sets the title; while the window is hidden it is also kept for the next present().
    void setFrameTitle(const QString &title);
    // The window flags of a title bar style.
    static Qt::WindowFlags styleFlags(bool frameless, bool buttonsVisible, bool minimizable);
    // Changes the window flags without losing the window's place or visibility.
    void applyFlags(Qt::WindowFlags flags);
    // Shows the window, restoring it first when minimised; re-applies what the window
    // manager may have dropped while the window was hidden.
    void present(bool activate);

    // Awaitable: resumes once the content is installed, or when the window goes away first.
    struct ContentWait {
        MainWindow *window;
        bool await_ready() const noexcept { return window->m_hasContent; }
        void await_suspend(std::coroutine_handle<> waiting) {
            window->m_contentWaiters.push_back(waiting);
        }
        void await_resume() const noexcept {}
    };
    ContentWait untilContent() { return {this}; }

Q_SIGNALS:
    void firstContentFrame();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report(const QString &eventName);
    void noteFrameDrawn();
    void resumeContentWaiters();

    QWidget *m_contentView = nullptr;
    bool m_contentSeen = false;
    bool m_hasContent = false;
    bool m_firstFrameDrawn = false;
    bool m_preventClose = false;
    bool m_quitting = false;
    bool m_skipTaskbar = false;
    std::optional<QString> m_pendingTitle;
    platform::WindowListener *m_listener = nullptr;
    std::vector<std::coroutine_handle<>> m_contentWaiters;

    std::unique_ptr<QtWindowFrame> m_windowFrame;
    std::unique_ptr<platform::DesktopNotifications> m_notifications;
    std::unique_ptr<QtScreenInfo> m_screenInfo;
    std::unique_ptr<QtTrayIcon> m_trayIcon;
    std::unique_ptr<QtWindowService> m_windowService;
    std::unique_ptr<platform::PluginRegistry> m_registry;
};
