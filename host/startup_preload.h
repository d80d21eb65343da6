#pragma once
// Loads, on a second thread while the application connects to the display, the font
// configuration that the first window's text needs.

#include <thread>

class StartupPreload {
public:
    StartupPreload();
    ~StartupPreload();
    StartupPreload(const StartupPreload &) = delete;
    StartupPreload &operator=(const StartupPreload &) = delete;

private:
    std::thread m_thread;
};
