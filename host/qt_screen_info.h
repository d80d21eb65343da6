#pragma once
// The primary display as Qt reports it.

#include "platform/screen_info.h"

class QtScreenInfo : public platform::ScreenInfo {
public:
    std::optional<platform::Display> primaryDisplay() const override;
};
