/*
 * Bundles one fake of each desktop component with a registry that hands them out. The constructor
 * registers all five and makes this registry current. The destructor clears the current registry,
 * so each FakePlatform is meant to live for the span of one test.
 */
#pragma once
// All five fake components, registered in a registry that is made current for the test.

#include "fake_notifications.h"
#include "fake_screen_info.h"
#include "fake_tray_icon.h"
#include "fake_window_frame.h"
#include "fake_window_service.h"
#include "platform/plugin_registry.h"

class FakePlatform {
public:
    explicit FakePlatform(QWidget *contentView = nullptr)
        : registry(contentView) {
        registry.registerWindowFrame(&windowFrame);
        registry.registerDesktopNotifications(&notifications);
        registry.registerScreenInfo(&screenInfo);
        registry.registerTrayIcon(&trayIcon);
        registry.registerWindowService(&windowService);
        platform::PluginRegistry::setCurrent(&registry);
    }
    ~FakePlatform() { platform::PluginRegistry::setCurrent(nullptr); }
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    FakeWindowFrame windowFrame;
    FakeNotifications notifications;
    FakeScreenInfo screenInfo;
    FakeTrayIcon trayIcon;
    FakeWindowService windowService;
    // Declared last, so it is built after the fakes whose addresses it receives and destroyed
    // before them.
    platform::PluginRegistry registry;
};
