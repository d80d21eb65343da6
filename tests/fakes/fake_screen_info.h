/*
 * Reports a settable primary display: by default 1280 by 800, with its visible area starting 25
 * below the top. Setting display to nullopt means no display.
 */
#pragma once
// A fixed primary display.

#include "platform/screen_info.h"

class FakeScreenInfo : public platform::ScreenInfo {
public:
    std::optional<platform::Display> display =
        platform::Display{QSizeF(1280, 800), QRectF(0, 25, 1280, 775), 1.0};
    std::optional<platform::Display> primaryDisplay() const override { return display; }
};
