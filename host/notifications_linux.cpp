// Desktop notifications through the freedesktop.org notification service on the session bus.

#include "notifications.h"

#include "host_log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QVariantMap>

namespace {

class FreedesktopNotifications : public platform::DesktopNotifications {
public:
    // The bus service needs no request, so permission is always reported as granted.
    QCoro::Task<bool> requestPermission() override { co_return true; }

    void notify(const QString &title, const std::optional<QString> &body) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a session bus the notification is dropped after one error line; nothing is
        // retried.
        if (!bus.isConnected()) {
            hostError(QStringLiteral("desktop notification not shown: no session bus: %1")
                          .arg(bus.lastError().message()));
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        // Arguments of Notify in order: application name, replaced id 0 for a new notification, no
        // icon, summary, body (empty when absent), no actions, no hints, and -1 to let the server
        // choose the timeout.
        call << QCoreApplication::applicationName() << 0u << QString() << title
             << body.value_or(QString()) << QStringList() << QVariantMap() << -1;
        // The call is asynchronous; parenting the watcher to m_context deletes calls still pending
        // when this object goes away.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &m_context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                         [](QDBusPendingCallWatcher *finished) {
                             // Only failures are logged; the returned notification id is not used.
                             if (finished->isError())
                                 hostError(QStringLiteral("desktop notification not shown: %1")
                                               .arg(finished->error().message()));
                             // deleteLater because the watcher is still emitting the signal that
                             // runs this lambda.
                             finished->deleteLater();
                         });
    }

private:
    QObject m_context; // owns the calls under way
};

} // namespace

// The tray goes unused here: notifications travel over D-Bus instead.
std::unique_ptr<platform::DesktopNotifications> createDesktopNotifications(QtTrayIcon &) {
    return std::make_unique<FreedesktopNotifications>();
}
