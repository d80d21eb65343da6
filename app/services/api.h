#pragma once
// Signing in at the print-management server.

#include "services/config_file.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <qcoro/qcorotask.h>

// What a test may change of a sign-in request.
struct SignInOptions {
    std::chrono::milliseconds timeout{15000};    // the whole transfer
    std::function<std::uint32_t()> randomNumber; // the multipart boundary's number; empty: random
};

// Signs in with the server address, user name, plain password and MAC of `config`.
// Completes with "01" on success, else a text for the user; never fails.
QCoro::Task<QString> authByUser(Config config, SignInOptions options = {});
