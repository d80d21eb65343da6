/*
 * Reports Qt's primary screen as a Display of full size, available area and device pixel ratio, or
 * nothing when Qt has no primary screen.
 */
#include "qt_screen_info.h"

#include <QGuiApplication>
#include <QScreen>

std::optional<platform::Display> QtScreenInfo::primaryDisplay() const {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return platform::Display{QSizeF(screen->geometry().size()), QRectF(screen->availableGeometry()),
                             screen->devicePixelRatio()};
}
