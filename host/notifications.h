#pragma once
// The desktop notification service of this platform.

#include "platform/desktop_notifications.h"

#include <memory>

class QtTrayIcon;

// `tray` carries the notifications where the desktop has no service of its own.
std::unique_ptr<platform::DesktopNotifications> createDesktopNotifications(QtTrayIcon &tray);
