#pragma once
// The main window as the App library sees it: every request it makes of the window,
// and the events the window reports back.

#include <QSizeF>
#include <QString>
#include <qcoro/qcorotask.h>

namespace platform {

enum class TitleBarStyle { Normal, Hidden };

// Receives the window's events. Handlers run on the GUI thread.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowClose() {}
    virtual void onWindowMinimize() {}
    virtual void onWindowFocus() {}
    // Every event, including the three above, by name ("close", "focus", "blur", "minimize",
    // "restore", "maximize", "unmaximize", "resize", "move", "enter-full-screen", ...).
    virtual void onWindowEvent(const QString &eventName) { Q_UNUSED(eventName) }
};

// Every operation may fail by throwing from the awaited task.
class WindowService {
public:
    virtual ~WindowService() = default;

    virtual QCoro::Task<> ensureInitialized() = 0;
    // Completes once the main window can be shown; it is then neither full-screen,
    // maximised nor minimised.
    virtual QCoro::Task<> waitUntilReadyToShow() = 0;

    virtual QCoro::Task<> setTitleBarStyle(TitleBarStyle style, bool windowButtonVisible) = 0;
    // Logical size; the device pixel ratio is the one of the window's display.
    virtual QCoro::Task<> setSize(QSizeF size) = 0;
    virtual QCoro::Task<> setMaximumSize(QSizeF size) = 0;
    virtual QCoro::Task<QSizeF> size() = 0;
    // Middle of the primary display's visible area.
    virtual QCoro::Task<> center() = 0;
    virtual QCoro::Task<> setMinimizable(bool minimizable) = 0;
    virtual QCoro::Task<> setPreventClose(bool preventClose) = 0;
    virtual QCoro::Task<bool> isPreventClose() = 0;
    virtual QCoro::Task<bool> isMinimized() = 0;
    virtual QCoro::Task<bool> isVisible() = 0;
    // Restores a minimised window first; `inactive` false makes it the active window.
    virtual QCoro::Task<> show(bool inactive = false) = 0;
    virtual QCoro::Task<> hide() = 0;
    virtual QCoro::Task<> setSkipTaskbar(bool skip) = 0;
    // Closes the window for good and ends the application.
    virtual QCoro::Task<> destroy() = 0;

    // One listener at a time; removing another listener than the current one does nothing.
    virtual void addListener(WindowListener *listener) = 0;
    virtual void removeListener(WindowListener *listener) = 0;
};

} // namespace platform
