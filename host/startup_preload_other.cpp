#include "startup_preload.h"

// The platform's own font system needs no warming up.
StartupPreload::StartupPreload() = default;

StartupPreload::~StartupPreload() = default;
