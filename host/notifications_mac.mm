// Desktop notifications through the UserNotifications framework. Its answers arrive on a
// queue of the framework's own and are carried back to the GUI thread.

#include "notifications.h"

#include "host_log.h"

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <stdexcept>

#import <Foundation/Foundation.h>
#import <UserNotifications/UserNotifications.h>

namespace {

// The notification centre aborts the process when there is no application bundle.
bool inBundle()
{
    return [[NSBundle mainBundle] bundleIdentifier] != nil;
}

void reportFromAnyThread(const QString &line)
{
    QMetaObject::invokeMethod(qApp, [line] { hostError(line); }, Qt::QueuedConnection);
}

class UserNotifications : public platform::DesktopNotifications {
public:
    QCoro::Task<bool> requestPermission() override
    {
        if (!inBundle())
            throw std::runtime_error("desktop notifications need the application bundle");
        auto promise = std::make_shared<QPromise<bool>>();
        QFuture<bool> answer = promise->future();
        promise->start();
        [[UNUserNotificationCenter currentNotificationCenter]
            requestAuthorizationWithOptions:(UNAuthorizationOptionAlert | UNAuthorizationOptionSound)
                          completionHandler:^(BOOL granted, NSError *error) {
                            if (error)
                                reportFromAnyThread(
                                    QStringLiteral("notification permission not given: %1")
                                        .arg(QString::fromNSString(error.localizedDescription)));
                            promise->addResult(granted == YES);
                            promise->finish();
                          }];
        const bool granted = co_await answer;
        co_return granted;
    }

    void notify(const QString &title, const std::optional<QString> &body) override
    {
        if (!inBundle()) {
            hostError(QStringLiteral("desktop notification not shown: no application bundle"));
            return;
        }
        UNMutableNotificationContent *content = [[UNMutableNotificationContent alloc] init];
        content.title = title.toNSString();
        if (body)
            content.body = body->toNSString();
        UNNotificationRequest *request =
            [UNNotificationRequest requestWithIdentifier:[[NSUUID UUID] UUIDString]
                                                 content:content
                                                 trigger:nil];
        [[UNUserNotificationCenter currentNotificationCenter]
            addNotificationRequest:request
             withCompletionHandler:^(NSError *error) {
               if (error)
                   reportFromAnyThread(
                       QStringLiteral("desktop notification not shown: %1")
                           .arg(QString::fromNSString(error.localizedDescription)));
             }];
    }
};

} // namespace

std::unique_ptr<platform::DesktopNotifications> createDesktopNotifications(QtTrayIcon &)
{
    return std::make_unique<UserNotifications>();
}
