#pragma once
// The icon in the system tray, its context menu and its click reports.

#include <QList>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace platform {

struct TrayMenuItem {
    QString label;
    bool enabled = true;
    std::function<void()> action;
};

// Event names reported for clicks on the icon.
namespace TrayEvent {
inline constexpr auto LeftMouseDown = "leftMouseDown";
inline constexpr auto LeftMouseUp = "leftMouseUp";
inline constexpr auto RightMouseDown = "rightMouseDown";
inline constexpr auto RightMouseUp = "rightMouseUp";
inline constexpr auto DoubleClick = "doubleClick";
inline constexpr auto MiddleClick = "middleClick";
} // namespace TrayEvent

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual QCoro::Task<> setContextMenu(QList<TrayMenuItem> items) = 0;
    // Answers whether the icon could be shown.
    virtual QCoro::Task<bool> init(const QString &title, const QString &iconPath,
                                   const QString &toolTip) = 0;
    virtual void setEventHandler(std::function<void(const QString &eventName)> handler) = 0;
    virtual QCoro::Task<> popUpContextMenu() = 0;
};

} // namespace platform
