#include "startup_preload.h"

#include <dlfcn.h>

// The font configuration is loaded once per process and Qt's font database then finds it
// ready. It needs no lock that the main thread takes meanwhile; the App library does (the
// loader's), so it stays on the main thread. Looked up rather than linked: Qt Gui brings the
// library in, and a build needs no headers for it.
StartupPreload::StartupPreload()
    : m_thread([] {
        using Init = int (*)();
        if (auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
            init();
    }) {}

StartupPreload::~StartupPreload() {
    m_thread.join();
}
