#pragma once
// Finds the App library beside the program and resolves its entry.

#include "platform/plugin_registry.h"

#include <QString>

// Where this platform keeps the App library relative to the program.
QString appLibraryPath();

// Loads the library at `path` for the rest of the process and returns its entry; on failure
// returns null and puts the reason into `error`.
platform::AppEntryFunction loadAppEntry(const QString &path, QString *error);
