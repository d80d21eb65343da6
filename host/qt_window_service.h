#pragma once
// The window service over the program's main window.

#include "platform/screen_info.h"
#include "platform/window_service.h"

#include <functional>

class MainWindow;

class QtWindowService : public platform::WindowService {
public:
    // `quit` ends the application after destroy(); by default QCoreApplication::quit.
    QtWindowService(MainWindow *window, const platform::ScreenInfo *screens,
                    std::function<void()> quit = {});

    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> waitUntilReadyToShow() override;
    QCoro::Task<> setTitleBarStyle(platform::TitleBarStyle style,
                                   bool windowButtonVisible) override;
    QCoro::Task<> setSize(QSizeF size) override;
    QCoro::Task<> setMaximumSize(QSizeF size) override;
    QCoro::Task<QSizeF> size() override;
    QCoro::Task<> center() override;
    QCoro::Task<> setMinimizable(bool minimizable) override;
    QCoro::Task<> setPreventClose(bool preventClose) override;
    QCoro::Task<bool> isPreventClose() override;
    QCoro::Task<bool> isMinimized() override;
    QCoro::Task<bool> isVisible() override;
    QCoro::Task<> show(bool inactive = false) override;
    QCoro::Task<> hide() override;
    QCoro::Task<> setSkipTaskbar(bool skip) override;
    QCoro::Task<> destroy() override;
    void addListener(platform::WindowListener *listener) override;
    void removeListener(platform::WindowListener *listener) override;

private:
    void applyStyle();

    MainWindow *m_window;
    const platform::ScreenInfo *m_screens;
    std::function<void()> m_quit;
    bool m_frameless = false;
    bool m_buttonsVisible = true;
    bool m_minimizable = true;
};
