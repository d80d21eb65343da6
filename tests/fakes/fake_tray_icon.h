#pragma once
// A tray icon that keeps its menu and handler so that a test can click and pick.

#include "platform/tray_icon.h"
#include "recorder.h"

class FakeTrayIcon : public platform::TrayIcon, public Recorder {
public:
    QList<platform::TrayMenuItem> menu;
    std::function<void(const QString &)> handler;
    bool initResult = true;

    QCoro::Task<> setContextMenu(QList<platform::TrayMenuItem> items) override {
        QStringList labels;
        for (const auto &item : items)
            labels.append(item.label);
        record(QStringLiteral("setContextMenu"), labels.join(u','));
        menu = std::move(items);
        co_return;
    }
    QCoro::Task<bool> init(const QString &title, const QString &iconPath,
                           const QString &toolTip) override {
        record(QStringLiteral("init"), QStringList{title, iconPath, toolTip}.join(u','));
        co_return initResult;
    }
    void setEventHandler(std::function<void(const QString &)> h) override {
        record(QStringLiteral("setEventHandler"));
        handler = std::move(h);
    }
    QCoro::Task<> popUpContextMenu() override {
        record(QStringLiteral("popUpContextMenu"));
        co_return;
    }

    void click(const QString &eventName) {
        if (handler)
            handler(eventName);
    }
    // Runs the action of the menu item labelled `label`; false when there is none.
    bool pick(const QString &label) {
        for (const auto &item : menu)
            if (item.label == label && item.action) {
                item.action();
                return true;
            }
        return false;
    }
};
