/*
 * Stands in for desktop notifications. requestPermission records the call and returns the settable
 * permission flag. notify logs the title and keeps the title and body in posted instead of showing
 * anything.
 */
#pragma once
// Desktop notifications that are recorded instead of shown.

#include "platform/desktop_notifications.h"
#include "recorder.h"

struct PostedNotification {
    QString title;
    std::optional<QString> body;
    bool operator==(const PostedNotification &) const = default;
};

class FakeNotifications : public platform::DesktopNotifications, public Recorder {
public:
    QList<PostedNotification> posted;
    bool permission = true;

    QCoro::Task<bool> requestPermission() override {
        record(QStringLiteral("requestPermission"));
        co_return permission;
    }
    void notify(const QString &title, const std::optional<QString> &body) override {
        // This appends to calls directly rather than going through record, so naming notify in
        // failing never makes it throw.
        calls.append(QStringLiteral("notify(%1)").arg(title));
        posted.append({title, body});
    }
};
