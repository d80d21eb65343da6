#include "qt_tray_icon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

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

QIcon readImages(QImageReader &reader) {
    QIcon icon;
    do {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    return icon;
}

// Every image of the file, decoded first by the reader its suffix names: sniffing the contents
// loads every image plug-in, which is left to files whose suffix does not match.
QIcon readIcon(const QString &file) {
    QImageReader bySuffix(file, QFileInfo(file).suffix().toLower().toLatin1());
    bySuffix.setAutoDetectImageFormat(false);
    const QIcon icon = readImages(bySuffix);
    if (!icon.isNull())
        return icon;
    QImageReader byContents(file);
    return readImages(byContents);
}

} // namespace

QtTrayIcon::QtTrayIcon() {
    connect(&m_icon, &QSystemTrayIcon::activated, this, &QtTrayIcon::onActivated);
}

void QtTrayIcon::report(const QString &eventName) {
    if (!eventName.isEmpty() && m_handler)
        m_handler(eventName);
}

void QtTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    const Qt::MouseButton button = reason == QSystemTrayIcon::Trigger   ? Qt::LeftButton
                                   : reason == QSystemTrayIcon::Context ? Qt::RightButton
                                                                        : Qt::NoButton;
    // The X11 tray activates on the press: report it as such and the release when it comes,
    // so that holding the button down opens nothing.
    if (button != Qt::NoButton && (QGuiApplication::mouseButtons() & button)) {
        report(QString::fromLatin1(button == Qt::LeftButton ? platform::TrayEvent::LeftMouseDown
                                                            : platform::TrayEvent::RightMouseDown));
        if (!m_awaitingRelease)
            qApp->installEventFilter(this);
        m_awaitingRelease |= button;
        return;
    }
    report(eventName(reason));
}

bool QtTrayIcon::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const Qt::MouseButton button = mouse->button();
    if (!(m_awaitingRelease & button))
        return false;
    m_awaitingRelease &= ~button;
    if (!m_awaitingRelease)
        qApp->removeEventFilter(this);
    // A release away from the icon is no click on it.
    const QRect iconArea = m_icon.geometry();
    if (iconArea.isValid() && !iconArea.contains(mouse->globalPosition().toPoint()))
        return false;
    const QString name =
        QString::fromLatin1(button == Qt::LeftButton ? platform::TrayEvent::LeftMouseUp
                                                     : platform::TrayEvent::RightMouseUp);
    // After the release has been delivered, so that a menu opened now does not receive it.
    QTimer::singleShot(0, this, [this, name] { report(name); });
    return false;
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
    QIcon icon = file.isEmpty() ? QIcon() : readIcon(file);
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
