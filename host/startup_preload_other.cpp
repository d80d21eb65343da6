#include "startup_preload.h"

// Nothing is loaded ahead here: the platform's font system needs no warming up.
StartupPreload::StartupPreload() = default;

StartupPreload::~StartupPreload() = default;
