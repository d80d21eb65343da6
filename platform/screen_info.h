#pragma once
// What the window service needs to know about the displays.

#include <QRectF>
#include <QSizeF>
#include <optional>

namespace platform {

struct Display {
    QSizeF size;
    std::optional<QRectF> visibleArea; // none when the platform reports no separate area
    qreal scaleFactor = 1.0;
};

class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    virtual std::optional<Display> primaryDisplay() const = 0;
};

} // namespace platform
