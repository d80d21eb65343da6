#pragma once
// The login window: its state, the sign-in flows, the screen, the tray icon and the
// window's events.

#include "platform/tray_icon.h"
#include "platform/window_service.h"

#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QAction;
class QCheckBox;
class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;

// The values the login screen shows; the settings file is where they live.
struct LoginState {
    QString mac;
    QString userName;
    QString password;
    QString serverIp;
    bool serverArrowExpanded = false;
    bool userNameArrowExpanded = false;
    bool rememberPassword = true;
    QString loginMsg;
    bool obscurePassword = true;
    platform::TrayIcon *tray = nullptr; // the host owns the component; the state keeps the handle
};

// The tray icon's image, compiled into the library.
QString trayIconPath();

class LoginPage : public QWidget, public platform::WindowListener {
    Q_OBJECT
public:
    // Registers with the window service, loads the settings file and sets up the tray.
    explicit LoginPage(QWidget *parent = nullptr);
    ~LoginPage() override;

    const LoginState &state() const { return m_state; }

    void init();
    // Writes the state through to the settings file without waiting for the write.
    void writeDataToConfig();
    QCoro::Task<> onLoginPressed();
    QCoro::Task<> loginByAccount();

    // The edits the screen's controls make.
    void onServerAddressChanged(const QString &text);
    void onUserNameChanged(const QString &text);
    void onPasswordChanged(const QString &text);
    void onRememberPasswordChanged(bool value);
    void onServerArrowTapped();
    void onUserNameArrowTapped();
    void onPasswordEyePressed();

    void onWindowClose() override;
    void onWindowMinimize() override;
    void onWindowFocus() override;

    // Applies `change` to the state, then brings every control up to date from it.
    void refresh(const std::function<void()> &change = {});

private:
    QCoro::Task<> _init();
    QCoro::Task<> initSystemTray();
    QCoro::Task<> hideIfPreventClose();
    QCoro::Task<> hideIfMinimized();
    QCoro::Task<> signIn(bool fromButton);
    std::optional<QString> validate() const;

    void buildScreen();
    QLineEdit *buildServerAddress();
    QLineEdit *_buildUsername();
    QLineEdit *_buildPassword();
    // The look, the hint, the icons and the edit report that the three fields share.
    QAction *setUpField(QLineEdit *field, const QString &name, const QString &hint,
                        const QIcon &leadingIcon, void (LoginPage::*onEdited)(const QString &),
                        const QIcon &trailingIcon, const QString &trailingName,
                        void (LoginPage::*onTrailingPressed)());
    QWidget *_buildRememberPassword();
    QLabel *_buildShowLoginMsg(const QString &message);
    QPushButton *_buildLoginButtion();
    void updateScreen();

    LoginState m_state;
    bool m_updatingScreen = false;
    QLineEdit *m_serverField = nullptr;
    QLineEdit *m_userNameField = nullptr;
    QLineEdit *m_passwordField = nullptr;
    QAction *m_serverArrow = nullptr;
    QAction *m_userNameArrow = nullptr;
    QAction *m_eye = nullptr;
    QCheckBox *m_rememberBox = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_loginButton = nullptr;
};

// The delay between a successful sign-in and hideToTray.
inline constexpr std::chrono::seconds hideToTrayDelay{5};

// Hides the main window and keeps the application out of the task bar.
void hideToTray();
