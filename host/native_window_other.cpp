#include "native_window.h"

#include <QWidget>

namespace native {

// No portable way to leave the task bar: the window stays listed.
void setSkipTaskbar(QWidget *, bool) {}

void applyTitle(QWidget *, const QString &) {}

} // namespace native
