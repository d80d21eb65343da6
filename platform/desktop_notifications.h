#pragma once
// Desktop notifications: permission and posting.

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace platform {

class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    // Completes with the user's answer; fails when the service cannot be asked.
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Fire and forget: failures are reported by the implementation, never to the caller.
    virtual void notify(const QString &title, const std::optional<QString> &body) = 0;
};

} // namespace platform
