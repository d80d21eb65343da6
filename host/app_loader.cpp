/*
 * Loads the App library from a given path and resolves its entry symbol. The first failing step
 * (missing file, failed load or missing symbol) ends the call with null and a message naming the
 * path.
 */
#include "app_loader.h"

#include <QFileInfo>
#include <QLibrary>

// `error` must be non-null: every failure path writes through it unchecked.
platform::AppEntryFunction loadAppEntry(const QString &path, QString *error) {
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("App library not found at %1").arg(path);
        return nullptr;
    }
    // Never unloaded: the App's objects live until the process ends.
    QLibrary library(path);
    if (!library.load()) {
        *error =
            QStringLiteral("App library %1 cannot be loaded: %2").arg(path, library.errorString());
        return nullptr;
    }
    auto entry =
        reinterpret_cast<platform::AppEntryFunction>(library.resolve(platform::AppEntrySymbol));
    if (!entry) {
        *error = QStringLiteral("App library %1 has no entry %2")
                     .arg(path, QString::fromLatin1(platform::AppEntrySymbol));
        return nullptr;
    }
    return entry;
}
