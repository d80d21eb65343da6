/*
 * Imitates the window service in memory. Each call first goes through Recorder::record, which logs
 * it and throws if its name is in failing. Only after that does the call update or return fields
 * such as visible, minimized, preventClose and windowSize, so a call made to fail changes nothing.
 * show() can be slowed by showDuration so that a caller can be caught awaiting it. emitEvent
 * drives the one registered listener.
 */
#pragma once
// A window service that keeps the window's state in fields and records every request.

#include "platform/window_service.h"
#include "recorder.h"

#include <chrono>
#include <qcoro/qcorotimer.h>

class FakeWindowService : public platform::WindowService, public Recorder {
public:
    bool minimized = false;
    bool visible = false;
    bool preventClose = false;
    bool skipTaskbar = false;
    QSizeF windowSize{800, 600};
    // Left default-constructed, which QSizeF treats as invalid, until setMaximumSize sets it.
    QSizeF maximumSize;
    // Only one listener is held, and addListener replaces any earlier one.
    platform::WindowListener *listener = nullptr;
    // show() takes this long, so that a caller can be caught waiting for it.
    std::chrono::milliseconds showDuration{0};

    QCoro::Task<> ensureInitialized() override {
        record(QStringLiteral("ensureInitialized"));
        co_return;
    }
    QCoro::Task<> waitUntilReadyToShow() override {
        record(QStringLiteral("waitUntilReadyToShow"));
        co_return;
    }
    // Recorded as, for example, setTitleBarStyle(hidden,true); every style other than Normal is
    // written as hidden.
    QCoro::Task<> setTitleBarStyle(platform::TitleBarStyle style, bool buttons) override {
        record(QStringLiteral("setTitleBarStyle"),
               (style == platform::TitleBarStyle::Normal ? QStringLiteral("normal,")
                                                         : QStringLiteral("hidden,")) +
                   boolText(buttons));
        co_return;
    }
    // Recorded as, for example, setSize(500x460). The stored size is what size() later returns.
    QCoro::Task<> setSize(QSizeF size) override {
        record(QStringLiteral("setSize"), sizeText(size));
        windowSize = size;
        co_return;
    }
    QCoro::Task<> setMaximumSize(QSizeF size) override {
        record(QStringLiteral("setMaximumSize"), sizeText(size));
        maximumSize = size;
        co_return;
    }
    QCoro::Task<QSizeF> size() override {
        record(QStringLiteral("size"));
        co_return windowSize;
    }
    QCoro::Task<> center() override {
        record(QStringLiteral("center"));
        co_return;
    }
    QCoro::Task<> setMinimizable(bool on) override {
        record(QStringLiteral("setMinimizable"), boolText(on));
        co_return;
    }
    QCoro::Task<> setPreventClose(bool on) override {
        record(QStringLiteral("setPreventClose"), boolText(on));
        preventClose = on;
        co_return;
    }
    QCoro::Task<bool> isPreventClose() override {
        record(QStringLiteral("isPreventClose"));
        co_return preventClose;
    }
    QCoro::Task<bool> isMinimized() override {
        record(QStringLiteral("isMinimized"));
        co_return minimized;
    }
    QCoro::Task<bool> isVisible() override {
        record(QStringLiteral("isVisible"));
        co_return visible;
    }
    // The conditional co_await alone makes this a coroutine, so it needs no co_return. The fields
    // change only after the wait, so during a delay isVisible and isMinimized still report the old
    // state.
    QCoro::Task<> show(bool inactive) override {
        record(QStringLiteral("show"),
               inactive ? QStringLiteral("inactive") : QStringLiteral("active"));
        if (showDuration.count() > 0)
            co_await QCoro::sleepFor(showDuration);
        minimized = false;
        visible = true;
    }
    QCoro::Task<> hide() override {
        record(QStringLiteral("hide"));
        visible = false;
        co_return;
    }
    QCoro::Task<> setSkipTaskbar(bool skip) override {
        record(QStringLiteral("setSkipTaskbar"), boolText(skip));
        skipTaskbar = skip;
        co_return;
    }
    // Destroying only hides the window here. minimized and preventClose keep their values.
    QCoro::Task<> destroy() override {
        record(QStringLiteral("destroy"));
        visible = false;
        co_return;
    }
    void addListener(platform::WindowListener *l) override {
        record(QStringLiteral("addListener"));
        listener = l;
    }
    void removeListener(platform::WindowListener *l) override {
        record(QStringLiteral("removeListener"));
        // Removing a listener other than the current one is still recorded, but it leaves the
        // current one in place.
        if (listener == l)
            listener = nullptr;
    }

    // Reports an event to the listener the way the real service does.
    void emitEvent(const QString &name) {
        // With no listener nothing is reported, not even the generic event.
        if (!listener)
            return;
        if (name == u"close")
            listener->onWindowClose();
        else if (name == u"minimize")
            listener->onWindowMinimize();
        else if (name == u"focus")
            listener->onWindowFocus();
        // Every name reaches onWindowEvent, after the specific callback for close, minimize or
        // focus. Any other name reaches only this call.
        listener->onWindowEvent(name);
    }

private:
    static QString sizeText(QSizeF s) {
        // QString::arg on a double drops a zero fraction, so 500 by 460 becomes "500x460".
        return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
    }
};
