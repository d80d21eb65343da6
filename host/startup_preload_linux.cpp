#include "startup_preload.h"

#include "app_loader.h"

#include <QFileInfo>
#include <dlfcn.h>

namespace {

// The font configuration is loaded once per process; Qt's font database then finds it ready.
// Looked up rather than linked: Qt Gui brings the library in, and a build needs no headers.
void loadFontConfiguration() {
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
        init();
}

// Maps the App library and its dependencies; the main thread's load then finds them in place
// and reports any failure itself. Never unloaded, like the main thread's handle.
void loadAppLibrary(const QString &programDir) {
    if (programDir.isEmpty())
        return;
    const QByteArray path = QFileInfo(appLibraryPath(programDir)).absoluteFilePath().toLocal8Bit();
    dlopen(path.constData(), RTLD_LAZY | RTLD_LOCAL);
}

} // namespace

StartupPreload::StartupPreload() {
    const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    m_thread = std::thread([programDir] {
        loadAppLibrary(programDir);
        loadFontConfiguration();
    });
}

StartupPreload::~StartupPreload() {
    m_thread.join();
}
