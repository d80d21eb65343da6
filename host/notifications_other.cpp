// Desktop notifications as messages of the tray icon.

#include "notifications.h"

#include "qt_tray_icon.h"

namespace {

class TrayMessageNotifications : public platform::DesktopNotifications {
public:
    explicit TrayMessageNotifications(QtTrayIcon &tray)
        : m_tray(tray) {}

    // Tray messages need no permission, so it is always reported as granted.
    QCoro::Task<bool> requestPermission() override { co_return true; }

    void notify(const QString &title, const std::optional<QString> &body) override {
        // A missing body shows as an empty message under the title.
        m_tray.icon().showMessage(title, body.value_or(QString()));
    }

private:
    // Held by reference: the tray icon is not owned here.
    QtTrayIcon &m_tray;
};

} // namespace

// Messages appear on the tray icon passed in.
std::unique_ptr<platform::DesktopNotifications> createDesktopNotifications(QtTrayIcon &tray) {
    return std::make_unique<TrayMessageNotifications>(tray);
}
