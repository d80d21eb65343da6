#include "app_loader.h"

#include <QCoreApplication>
#include <QDir>

QString appLibraryPath() {
    return appLibraryPath(QCoreApplication::applicationDirPath());
}

QString appLibraryPath(const QString &programDir) {
    return QDir::cleanPath(programDir + QStringLiteral("/../lib/libApp.so"));
}
