#pragma once
// How the host hands the desktop components and the content view to the App library.
// The host owns the components; the registry only points at them.

#include "desktop_notifications.h"
#include "screen_info.h"
#include "tray_icon.h"
#include "window_frame.h"
#include "window_service.h"

#include <QStringList>

class QWidget;

namespace platform {

class PluginRegistry {
public:
    // `contentView` is the widget that the App's root screen fills.
    explicit PluginRegistry(QWidget *contentView = nullptr)
        : m_contentView(contentView) {}

    QWidget *contentView() const { return m_contentView; }

    void registerWindowFrame(WindowFrame *c) {
        add(m_windowFrame, c, QStringLiteral("window_frame"));
    }
    void registerDesktopNotifications(DesktopNotifications *c) {
        add(m_notifications, c, QStringLiteral("desktop_notifications"));
    }
    void registerScreenInfo(ScreenInfo *c) { add(m_screenInfo, c, QStringLiteral("screen_info")); }
    void registerTrayIcon(TrayIcon *c) { add(m_trayIcon, c, QStringLiteral("tray_icon")); }
    void registerWindowService(WindowService *c) {
        add(m_windowService, c, QStringLiteral("window_service"));
    }

    WindowFrame *windowFrame() const { return m_windowFrame; }
    DesktopNotifications *desktopNotifications() const { return m_notifications; }
    ScreenInfo *screenInfo() const { return m_screenInfo; }
    TrayIcon *trayIcon() const { return m_trayIcon; }
    WindowService *windowService() const { return m_windowService; }

    // Component names in the order they were registered.
    const QStringList &registrationOrder() const { return m_order; }

    // The registry that the App library talks to: set by its entry, or by a test.
    static PluginRegistry *current() { return s_current; }
    static void setCurrent(PluginRegistry *registry) { s_current = registry; }

private:
    template <typename T> void add(T *&slot, T *component, const QString &name) {
        slot = component;
        m_order.append(name);
    }

    QWidget *m_contentView = nullptr;
    WindowFrame *m_windowFrame = nullptr;
    DesktopNotifications *m_notifications = nullptr;
    ScreenInfo *m_screenInfo = nullptr;
    TrayIcon *m_trayIcon = nullptr;
    WindowService *m_windowService = nullptr;
    QStringList m_order;
    static inline PluginRegistry *s_current = nullptr;
};

// The entry the host resolves in the App library and calls once, on the GUI thread.
using AppEntryFunction = void (*)(PluginRegistry *registry);
inline constexpr const char *AppEntrySymbol = "velmora_app_main";

} // namespace platform
