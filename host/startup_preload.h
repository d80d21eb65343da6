#pragma once
// Loads, on a second thread while the application connects to the display, what the first
// window needs but does not depend on: the font configuration and the App library.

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
