#include "native_window.h"

#import <AppKit/AppKit.h>

namespace native {

// Leaving the Dock is a property of the application, not of the window.
void setSkipTaskbar(QWidget *, bool skip)
{
    [NSApp setActivationPolicy:skip ? NSApplicationActivationPolicyAccessory
                                    : NSApplicationActivationPolicyRegular];
}

void applyTitle(QWidget *, const QString &) {}

} // namespace native
