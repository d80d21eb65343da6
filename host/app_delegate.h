#pragma once
// Application-level answers of the program: it keeps running when its last window closes,
// because it lives on in the tray.

class QApplication;

class AppDelegate {
public:
    static bool shouldTerminateAfterLastWindowClosed() { return false; }
    // Applies the answers to the application.
    static void install(QApplication &application);
};
