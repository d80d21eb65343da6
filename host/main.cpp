// The VelmoraDesk program: creates the application and its main window with the desktop
// components, then loads the App library and hands the components over to it.

#include "app_delegate.h"
#include "app_loader.h"
#include "host_log.h"
#include "main_window.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication::setApplicationName(QStringLiteral("VelmoraDesk"));
    QApplication application(argc, argv);
    AppDelegate::install(application);

    MainWindow window;
    window.setUp();

    QString error;
    const platform::AppEntryFunction entry = loadAppEntry(appLibraryPath(), &error);
    if (!entry) {
        hostError(error);
        return 1;
    }
    entry(&window.registry());
    return application.exec();
}
