#pragma once
// What Qt does not do for the main window on every desktop: leaving the task bar, and a title
// that stays empty. Each platform has its own file.

#include <QString>

class QWidget;

namespace native {

// Keeps the application out of the task bar (or lets it back). Safe to call again before
// every show: some window managers drop the state while the window is hidden.
void setSkipTaskbar(QWidget *window, bool skip);

// Makes the window manager show `title` as is, also when it is empty.
void applyTitle(QWidget *window, const QString &title);

} // namespace native
