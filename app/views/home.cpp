/*
 * Implements the login window, whose controls mirror one LoginState: edits write the state and the
 * settings file, while refresh changes the state and then updateScreen copies all of it back into
 * the controls, with m_updatingScreen set so those writes aren't taken for edits. The constructor
 * builds the screen, registers as a window listener, loads the settings and sets up the tray.
 * signIn validates, rereads the settings file and awaits authByUser, counting the reply "01" as
 * success; a button sign-in then hides to the tray after hideToTrayDelay. Close and minimize
 * events can send the window to the tray, and each focus starts a sign-in.
 */
#include "home.h"

#include "config/AppSetting.h"
#include "config/Configuration.h"
#include "login_icons.h"
#include "login_texts.h"
#include "platform/plugin_registry.h"
#include "screen_frame.h"
#include "services/api.h"
#include "services/config_file.h"
#include "utils/EencryptUtil2.h"
#include "utils/console.h"
#include "utils/one_shot.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor messageColor{0x2E, 0x9D, 0x3E};
const QColor boxOutlineColor{0x1E, 0x88, 0xE5};
const QColor tickColor{0x43, 0xA0, 0x47};
// Passed as the last Config field on every write, so each saved record carries this port whatever
// the file held before.
constexpr int fixedWebListenPort = 10029;

// Null when no plugin registry is current or it has no window service; every caller here checks
// before use.
platform::WindowService *windowService() {
    auto *registry = platform::PluginRegistry::current();
    return registry ? registry->windowService() : nullptr;
}

QString boolLine(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// APP_THEME is read as an ARGB value; name() gives the "#rrggbb" form that the style sheets below
// take, without alpha.
QString themeColorName() {
    return QColor::fromRgba(AppSetting::APP_THEME).name();
}

// A password field that offers no copy and no cut while its characters are hidden. The
// context menu already leaves them out; the keys would still delete the selection.
class PasswordField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // With echo mode Normal (the eye open) copy and cut pass through; accepting the event keeps
    // QLineEdit from copying or cutting masked text.
    void keyPressEvent(QKeyEvent *event) override {
        if (echoMode() != QLineEdit::Normal &&
            (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut))) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// A check box drawn as a blue outline when unticked and a white box with a green tick
// when ticked.
class RememberBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

    // 20 × 20 matches the fixed height of the remember row.
    QSize sizeHint() const override { return {20, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The whole widget is the click area, since paintEvent draws no indicator or label that
    // QCheckBox's own hit test could match.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 2 px inset keeps the 2 px pen inside the widget: at 20 × 20 the box is 16 × 16
        // starting at (2, 2).
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (!isChecked()) {
            painter.setPen(QPen(boxOutlineColor, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, 2, 2);
            return;
        }
        painter.setPen(QPen(tickColor, 1.5));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(box, 2, 2);
        QPainterPath tick;
        // Tick points are fractions of the box, so at 16 × 16 the stroke runs from (5.2, 10.32) to
        // (8.72, 13.84) to (14.8, 6.8).
        tick.moveTo(box.left() + box.width() * 0.2, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.74);
        tick.lineTo(box.left() + box.width() * 0.8, box.top() + box.height() * 0.3);
        QPen tickPen(tickColor, 2.4);
        tickPen.setCapStyle(Qt::RoundCap);
        tickPen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(tickPen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
};

// %1 is the theme colour, so a focused field's border takes the app's theme.
QString fieldStyle() {
    return QStringLiteral("QLineEdit { background: white; border: 1px solid #9e9e9e;"
                          " border-radius: 4px; padding: 4px 2px; min-height: 30px;"
                          " font-size: 14px; lineedit-password-character: 8226;"
                          " lineedit-password-mask-delay: 0; }"
                          "QLineEdit:focus { border: 1px solid %1; }")
        .arg(themeColorName());
}

// The results of show here and destroy below are dropped, so the tray menu actions don't wait on
// the window service.
void showMainWindow() {
    if (auto *service = windowService()) [[maybe_unused]]
        auto shown = service->show(false);
}

void quitApplication() {
    console::out(loginText::quitItem);
    if (auto *service = windowService()) [[maybe_unused]]
        auto destroyed = service->destroy();
}

// Hides the window and leaves the task bar without waiting for either.
void sendToTray(platform::WindowService *service) {
    // Both calls start without being awaited; their results are dropped.
    [[maybe_unused]] auto hidden = service->hide();
    [[maybe_unused]] auto skipped = service->setSkipTaskbar(true);
}

} // namespace

// A Qt resource path: the .ico image on Windows, the .png elsewhere.
QString trayIconPath() {
#ifdef Q_OS_WIN
    return QStringLiteral(":/assets/images/icons/app3_icon.ico");
#else
    return QStringLiteral(":/assets/images/icons/app3_icon.png");
#endif
}

// A free function rather than a LoginPage member, so the delayed call from startOneShot touches
// only the window service and needs no live page.
void hideToTray() {
    console::out(loginText::hidingLine);
    if (auto *service = windowService())
        sendToTray(service);
}

LoginPage::LoginPage(QWidget *parent)
    : QWidget(parent) {
    // The tray handle is stored first so initSystemTray at the end finds it; a null tray makes
    // that setup skip.
    if (auto *registry = platform::PluginRegistry::current())
        m_state.tray = registry->trayIcon();
    // Must come before init and updateScreen, since updateScreen dereferences every control
    // pointer that buildScreen creates.
    buildScreen();

    if (auto *service = windowService())
        service->addListener(this);
    // Started and not awaited; its closing refresh runs only if the page still exists after the
    // window-service calls.
    [[maybe_unused]] auto setUp = _init();
    // Fills the state from the settings file before updateScreen shows it, so the fields open with
    // the stored values.
    init();
    updateScreen();
    [[maybe_unused]] auto traySetUp = initSystemTray();
}

LoginPage::~LoginPage() {
    // Unregistering keeps the window service from calling back into a destroyed page.
    if (auto *service = windowService())
        service->removeListener(this);
}

void LoginPage::init() {
    try {
        // readFile throws before any field is assigned, so on failure every field keeps its
        // default: rememberPassword true, the strings empty.
        const Config stored = Config().readFile();
        m_state.userName = stored.userName;
        m_state.password = stored.password;
        m_state.serverIp = stored.serverIp;
        m_state.mac = stored.mac;
        m_state.rememberPassword = stored.rememberPassword;
    } catch (const std::exception &e) {
        // A missing or broken settings file leaves the fields empty; the first edit writes it.
        console::err(QStringLiteral("login window: cannot read the settings file: %1")
                         .arg(QString::fromLocal8Bit(e.what())));
    }
}

void LoginPage::writeDataToConfig() {
    // Every call rebuilds the whole record from the state, passing the password through
    // EncryptUtil2::aseEncrypt2 with Configuration's storageKey; the other constants are written
    // unchanged each time.
    const Config record(
        loginText::authModeValue,
        EncryptUtil2::aseEncrypt2(m_state.password, Configuration::current().storageKey),
        m_state.mac, m_state.userName, loginText::printerValue, loginText::printerValue, 0,
        m_state.serverIp, m_state.rememberPassword, fixedWebListenPort);
    [[maybe_unused]] auto write = Config().writeFile(record);
}

std::optional<QString> LoginPage::validate() const {
    // The server address is checked first: with it and the user name both empty, only
    // serverAddressEmpty comes back. A null result lets the sign-in go ahead.
    if (m_state.serverIp.isEmpty())
        return loginText::serverAddressEmpty;
    if (m_state.userName.isEmpty() || m_state.password.isEmpty())
        return loginText::credentialsEmpty;
    return std::nullopt;
}

QCoro::Task<> LoginPage::onLoginPressed() {
    // The button path: saves before and after, shows signedInByButton and schedules the hide to
    // the tray.
    return signIn(true);
}

QCoro::Task<> LoginPage::loginByAccount() {
    // The focus path: no settings write, the plain signedIn message and no hide.
    return signIn(false);
}

QCoro::Task<> LoginPage::signIn(bool fromButton) {
    // The page can be destroyed while authByUser is awaited; the QPointer then turns null, and the
    // check after co_await stops any further use of this.
    const QPointer<LoginPage> self(this);
    // Saving first means the settings file reread below holds what the fields show now.
    if (fromButton)
        writeDataToConfig();

    QString message;
    if (const auto invalid = validate()) {
        message = *invalid;
    } else {
        // Shown before the await so progress is visible; the page is certainly alive at this
        // point.
        refresh([this] { m_state.loginMsg = loginText::signingIn; });
        std::optional<Config> stored;
        try {
            // The request is built from the file, not from m_state, so on a read failure message
            // becomes settingsUnreadable and no request goes out.
            stored = Config().readFile();
        } catch (const std::exception &e) {
            console::err(QStringLiteral("sign-in: cannot read the settings file: %1")
                             .arg(QString::fromLocal8Bit(e.what())));
            message = loginText::settingsUnreadable;
        }
        if (stored) {
            const QString result = co_await authByUser(*stored);
            if (!self)
                co_return;
            console::out(result);
            // Any reply other than "01" is shown as the message itself.
            if (result == u"01") {
                message = fromButton ? loginText::signedInByButton : loginText::signedIn;
                if (fromButton)
                    startOneShot(hideToTrayDelay, hideToTray);
            } else {
                message = result;
            }
        }
    }

    // Reached for every outcome except a destroyed page; capturing message by reference holds
    // because refresh runs the lambda at once.
    refresh([&] {
        m_state.loginMsg = message;
        if (fromButton)
            writeDataToConfig();
    });
}

void LoginPage::onServerAddressChanged(const QString &text) {
    // No refresh here, so updateScreen never moves the cursor to the end mid-edit; the state and
    // the file change on each keystroke, as for the user name and password.
    m_state.serverIp = text;
    writeDataToConfig();
    console::out(u"onChanged"_qs + text);
}

void LoginPage::onUserNameChanged(const QString &text) {
    m_state.userName = text;
    writeDataToConfig();
    console::out(text);
}

void LoginPage::onPasswordChanged(const QString &text) {
    m_state.password = text;
    writeDataToConfig();
    // Logs a fixed word rather than the password text.
    console::out(QStringLiteral("changed"));
}

void LoginPage::onRememberPasswordChanged(bool value) {
    // Unlike the text edits this goes through refresh; m_updatingScreen keeps the setChecked in
    // updateScreen from re-entering this handler.
    refresh([&] {
        m_state.rememberPassword = value;
        writeDataToConfig();
        console::out(boolLine(value));
    });
}

void LoginPage::onServerArrowTapped() {
    // The flag only swaps the arrow icon in updateScreen; the log after refresh prints the new
    // value.
    refresh([this] { m_state.serverArrowExpanded = !m_state.serverArrowExpanded; });
    console::out(u"onTap"_qs + boolLine(m_state.serverArrowExpanded));
}

void LoginPage::onUserNameArrowTapped() {
    refresh([this] { m_state.userNameArrowExpanded = !m_state.userNameArrowExpanded; });
    console::out(boolLine(m_state.userNameArrowExpanded));
}

void LoginPage::onPasswordEyePressed() {
    // Flipping obscurePassword changes both the echo mode and the eye icon in the following
    // updateScreen.
    refresh([this] { m_state.obscurePassword = !m_state.obscurePassword; });
}

void LoginPage::refresh(const std::function<void()> &change) {
    // With no change, the default, it only redraws, as _init does after its window-service calls.
    if (change)
        change();
    updateScreen();
}

QCoro::Task<> LoginPage::_init() {
    const QPointer<LoginPage> self(this);
    auto *service = windowService();
    if (!service)
        co_return;
    // setPreventClose is awaited before setMinimizable; the redraw after them happens only if the
    // page survived both awaits.
    co_await service->setPreventClose(true);
    co_await service->setMinimizable(true);
    if (self)
        refresh();
}

QCoro::Task<> LoginPage::initSystemTray() {
    platform::TrayIcon *tray = m_state.tray;
    if (!tray)
        co_return;
    QList<platform::TrayMenuItem> items{
        {loginText::showMainWindowItem, true, showMainWindow},
        {loginText::quitItem, true, quitApplication},
    };
    // Menu first, then init with the tray icon path and app name, then the handler; left and right
    // mouse-up both pop up the same menu. The lambda keeps the raw tray pointer, which relies on
    // the host keeping the component alive.
    co_await tray->setContextMenu(std::move(items));
    co_await tray->init(QString(), trayIconPath(), AppSetting::APP_NAME);
    tray->setEventHandler([tray](const QString &eventName) {
        console::out(u"eventName: "_qs + eventName);
        if (eventName == QLatin1String(platform::TrayEvent::LeftMouseUp) ||
            eventName == QLatin1String(platform::TrayEvent::RightMouseUp)) [[maybe_unused]]
            auto popUp = tray->popUpContextMenu();
    });
}

void LoginPage::onWindowClose() {
    // The task is dropped; a close becomes a hide only while the service reports prevent-close,
    // which _init switches on.
    [[maybe_unused]] auto handling = hideIfPreventClose();
}

void LoginPage::onWindowMinimize() {
    // Hides to the tray only if the service confirms the window is minimized.
    [[maybe_unused]] auto handling = hideIfMinimized();
}

void LoginPage::onWindowFocus() {
    console::out(loginText::focusLine);
    // Every focus gain starts a fresh non-button sign-in without awaiting it.
    [[maybe_unused]] auto signingIn = loginByAccount();
}

QCoro::Task<> LoginPage::hideIfPreventClose() {
    auto *service = windowService();
    if (service && co_await service->isPreventClose())
        sendToTray(service);
}

QCoro::Task<> LoginPage::hideIfMinimized() {
    auto *service = windowService();
    if (service && co_await service->isMinimized())
        sendToTray(service);
}

// ---- The screen ----

void LoginPage::buildScreen() {
    // Without auto-fill the Window colour set below would not be painted behind the page.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFA));
    setPalette(background);

    QWidget *column = screenFrame::build(this);
    // screenFrame::build gives the column a QVBoxLayout, so this cast does not yield null.
    auto *rows = qobject_cast<QVBoxLayout *>(column->layout());
    rows->setSpacing(14);
    // Rows go in screen order; the login button comes last because _buildLoginButtion connects
    // Enter on the three fields, which must exist by then.
    rows->addWidget(buildServerAddress());
    rows->addWidget(_buildUsername());
    rows->addWidget(_buildPassword());
    rows->addWidget(_buildRememberPassword());
    // Starts with whatever loginMsg holds; updateScreen keeps it current afterwards.
    rows->addWidget(_buildShowLoginMsg(m_state.loginMsg));
    rows->addWidget(_buildLoginButtion());
}

QAction *LoginPage::setUpField(QLineEdit *field, const QString &name, const QString &hint,
                               const QIcon &leadingIcon,
                               void (LoginPage::*onEdited)(const QString &),
                               const QIcon &trailingIcon, const QString &trailingName,
                               void (LoginPage::*onTrailingPressed)()) {
    // The edit and trailing handlers arrive as member-function pointers so one body serves all
    // three fields; the trailing action is returned so updateScreen can swap its icon.
    field->setObjectName(name);
    field->setStyleSheet(fieldStyle());
    field->setPlaceholderText(hint);
    field->addAction(leadingIcon, QLineEdit::LeadingPosition);
    QAction *trailing = field->addAction(trailingIcon, QLineEdit::TrailingPosition);
    trailing->setObjectName(trailingName);
    connect(trailing, &QAction::triggered, this,
            [this, onTrailingPressed] { (this->*onTrailingPressed)(); });
    // Text set by a screen refresh is no edit.
    connect(field, &QLineEdit::textChanged, this, [this, onEdited](const QString &text) {
        // m_updatingScreen is true only inside updateScreen, so only user typing reaches the
        // handler.
        if (!m_updatingScreen)
            (this->*onEdited)(text);
    });
    return trailing;
}

QLineEdit *LoginPage::buildServerAddress() {
    m_serverField = new QLineEdit(this);
    m_serverArrow = setUpField(m_serverField, QStringLiteral("serverAddress"),
                               AppSetting::input_serverAddress_tips, loginIcons::gear(),
                               &LoginPage::onServerAddressChanged, loginIcons::arrow(false),
                               QStringLiteral("serverArrow"), &LoginPage::onServerArrowTapped);
    return m_serverField;
}

QLineEdit *LoginPage::_buildUsername() {
    m_userNameField = new QLineEdit(this);
    m_userNameArrow =
        setUpField(m_userNameField, QStringLiteral("userName"), AppSetting::input_username_tips,
                   loginIcons::person(), &LoginPage::onUserNameChanged, loginIcons::arrow(false),
                   QStringLiteral("userNameArrow"), &LoginPage::onUserNameArrowTapped);
    return m_userNameField;
}

QLineEdit *LoginPage::_buildPassword() {
    // PasswordField blocks copy and cut while the text is masked.
    m_passwordField = new PasswordField(this);
    m_eye = setUpField(m_passwordField, QStringLiteral("password"), AppSetting::input_password_tips,
                       loginIcons::padlock(), &LoginPage::onPasswordChanged, loginIcons::eye(false),
                       QStringLiteral("passwordEye"), &LoginPage::onPasswordEyePressed);
    return m_passwordField;
}

QWidget *LoginPage::_buildRememberPassword() {
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("rememberPasswordRow"));
    // 20 px, the same as RememberBox's size hint.
    row->setFixedHeight(20);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_rememberBox = new RememberBox(row);
    m_rememberBox->setObjectName(QStringLiteral("rememberPassword"));
    connect(m_rememberBox, &QCheckBox::toggled, this, [this](bool checked) {
        if (!m_updatingScreen)
            onRememberPasswordChanged(checked);
    });

    auto *label = new QLabel(loginText::rememberPasswordLabel, row);
    label->setObjectName(QStringLiteral("rememberPasswordLabel"));
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, QColor::fromRgba(AppSetting::APP_THEME));
    label->setPalette(labelPalette);
    QFont bold = label->font();
    bold.setWeight(QFont::Bold);
    label->setFont(bold);
    label->setBuddy(m_rememberBox);

    layout->addWidget(m_rememberBox);
    layout->addWidget(label);
    layout->addStretch(1);
    return row;
}

QLabel *LoginPage::_buildShowLoginMsg(const QString &message) {
    m_message = new QLabel(message, this);
    m_message->setObjectName(QStringLiteral("loginMsg"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Plain text, so a reply string from authByUser shown here is never read as markup.
    m_message->setTextFormat(Qt::PlainText);
    QPalette green = m_message->palette();
    green.setColor(QPalette::WindowText, messageColor);
    m_message->setPalette(green);
    QFont font = m_message->font();
    font.setPixelSize(15);
    m_message->setFont(font);
    return m_message;
}

QPushButton *LoginPage::_buildLoginButtion() {
    m_loginButton = new QPushButton(loginText::loginButtonLabel, this);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // %2 is the theme colour darkened by factor 115, giving the pressed state a deeper shade of
    // the same colour.
    m_loginButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 4px; min-height: 50px; font-size: 16px; }"
                       "QPushButton:pressed { background: %2; }")
            .arg(themeColorName(), QColor::fromRgba(AppSetting::APP_THEME).darker(115).name()));
    // The returned task is dropped; the sign-in continues by itself.
    connect(m_loginButton, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto signingIn = onLoginPressed(); });
    // Enter in any of the fields signs in like the button, as login forms do.
    for (QLineEdit *field : {m_serverField, m_userNameField, m_passwordField})
        connect(field, &QLineEdit::returnPressed, m_loginButton, &QPushButton::click);
    return m_loginButton;
}

void LoginPage::updateScreen() {
    // Held for the whole pass so textChanged and toggled fired by setText and setChecked are not
    // taken for user edits.
    m_updatingScreen = true;
    const auto show = [](QLineEdit *field, const QString &text) {
        field->setText(text);
        // Puts the cursor at the end of each rewritten text.
        field->setCursorPosition(static_cast<int>(text.size()));
    };
    show(m_serverField, m_state.serverIp);
    show(m_userNameField, m_state.userName);
    // Echo mode is set before the text; with obscurePassword true the field masks and the icon
    // becomes eye(false).
    m_passwordField->setEchoMode(m_state.obscurePassword ? QLineEdit::Password : QLineEdit::Normal);
    show(m_passwordField, m_state.password);
    m_serverArrow->setIcon(loginIcons::arrow(m_state.serverArrowExpanded));
    m_userNameArrow->setIcon(loginIcons::arrow(m_state.userNameArrowExpanded));
    m_eye->setIcon(loginIcons::eye(!m_state.obscurePassword));
    m_rememberBox->setChecked(m_state.rememberPassword);
    m_message->setText(m_state.loginMsg);
    m_updatingScreen = false;
}
