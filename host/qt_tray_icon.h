#pragma once
// The tray icon over QSystemTrayIcon. The menu is kept here and popped up on request, so that
// the App decides when it opens.

#include "platform/tray_icon.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

class QtTrayIcon : public QObject, public platform::TrayIcon {
    Q_OBJECT
public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    QCoro::Task<> setContextMenu(QList<platform::TrayMenuItem> items) override;
    QCoro::Task<bool> init(const QString &title, const QString &iconPath,
                           const QString &toolTip) override;
    void setEventHandler(std::function<void(const QString &eventName)> handler) override;
    QCoro::Task<> popUpContextMenu() override;

    QSystemTrayIcon &icon() { return m_icon; }
    QMenu *menu() const { return m_menu.get(); }

    // The name reported for a click, empty for an activation that is no click.
    static QString eventName(QSystemTrayIcon::ActivationReason reason);
    // The icon file for an asset path, looked up beside the program; empty when none exists.
    static QString locateIcon(const QString &assetPath);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void report(const QString &eventName);

    QSystemTrayIcon m_icon;
    std::unique_ptr<QMenu> m_menu;
    std::function<void(const QString &)> m_handler;
    Qt::MouseButtons m_awaitingRelease;
};
