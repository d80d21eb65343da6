#pragma once
// The host's own error lines on standard error, written and flushed at once.

#include <QString>

void hostError(const QString &line);
