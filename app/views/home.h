#pragma once
// The login window: its state, the sign-in flows, the screen, the tray icon and the
// window's events.

#include <QWidget>

class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(QWidget *parent = nullptr);
    ~LoginPage() override;
};

// Hides the main window and keeps the application out of the task bar.
void hideToTray();
