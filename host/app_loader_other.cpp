#include "app_loader.h"

#include <QCoreApplication>
#include <QDir>

// Goes up from the program's directory into lib; cleanPath folds away the "..".
QString appLibraryPath() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../lib/libApp.so"));
}
