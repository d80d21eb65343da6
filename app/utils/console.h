#pragma once
// Diagnostic lines: one line per event, written and flushed at once so that a reader on a
// pipe sees each event as it happens. Never pass a password or a key.

#include <QString>
#include <functional>

namespace console {

// A line on standard output, UTF-8, without prefix or time stamp.
void out(const QString &line);
// A line on standard error, for the program's own errors.
void err(const QString &line);

// Tests watch the standard-output lines here; an empty function stops watching.
void setOutObserver(std::function<void(const QString &line)> observer);

} // namespace console
