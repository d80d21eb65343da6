#include "qt_tray_icon.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

namespace {

// Shown when the asset is missing, so that the tray entry stays reachable.
QIcon fallbackIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x09, 0xC7, 0xF7));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(4, 4, 56, 56);
    return QIcon(pixmap);
}

} // namespace

QtTrayIcon::QtTrayIcon() {
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                const QString name = eventName(reason);
                if (!name.isEmpty() && m_handler)
                    m_handler(name);
            });
}

QtTrayIcon::~QtTrayIcon() = default;

QString QtTrayIcon::eventName(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return QString::fromLatin1(platform::TrayEvent::LeftMouseUp);
    case QSystemTrayIcon::Context:
        return QString::fromLatin1(platform::TrayEvent::RightMouseUp);
    case QSystemTrayIcon::DoubleClick:
        return QString::fromLatin1(platform::TrayEvent::DoubleClick);
    case QSystemTrayIcon::MiddleClick:
        return QString::fromLatin1(platform::TrayEvent::MiddleClick);
    case QSystemTrayIcon::Unknown:
        break;
    }
    return {};
}

QString QtTrayIcon::locateIcon(const QString &assetPath) {
    const QFileInfo given(assetPath);
    if (given.isAbsolute() || assetPath.startsWith(u':'))
        return given.exists() ? assetPath : QString();
    const QString programDir = QCoreApplication::applicationDirPath();
    // The build and install trees keep assets/ beside bin/; a macOS bundle in Resources.
    const QStringList roots{
        programDir + QStringLiteral("/.."), programDir + QStringLiteral("/../Resources"),
        programDir + QStringLiteral("/../share/VelmoraDesk"), QDir::currentPath()};
    for (const QString &root : roots) {
        const QString candidate = QDir::cleanPath(root + u'/' + assetPath);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QCoro::Task<> QtTrayIcon::setContextMenu(QList<platform::TrayMenuItem> items) {
    auto menu = std::make_unique<QMenu>();
    for (const platform::TrayMenuItem &item : items) {
        QAction *action = menu->addAction(item.label);
        action->setEnabled(item.enabled);
        connect(action, &QAction::triggered, this, [run = item.action] {
            if (run)
                run();
        });
    }
    // The old menu may be the one whose action is running right now.
    if (m_menu)
        m_menu.release()->deleteLater();
    m_menu = std::move(menu);
    co_return;
}

QCoro::Task<bool> QtTrayIcon::init(const QString &title, const QString &iconPath,
                                   const QString &toolTip) {
    Q_UNUSED(title) // a tray icon has no text beside it here
    const QString file = locateIcon(iconPath);
    QIcon icon = file.isEmpty() ? QIcon() : QIcon(file);
    if (icon.isNull())
        icon = fallbackIcon();
    m_icon.setIcon(icon);
    m_icon.setToolTip(toolTip);
    m_icon.show();
    co_return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::setEventHandler(std::function<void(const QString &eventName)> handler) {
    m_handler = std::move(handler);
}

QCoro::Task<> QtTrayIcon::popUpContextMenu() {
    if (!m_menu)
        co_return;
    const QRect iconArea = m_icon.geometry();
    const QPoint cursor = QCursor::pos();
    QPoint at = cursor;
    if (iconArea.isValid() && !iconArea.contains(cursor))
        at = iconArea.center();
    m_menu->popup(at);
}
