#pragma once
// Awaiting a task that may fail: QCoro::waitFor never returns from a task that throws.

#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

// The failure text of `task`, or none when it completes.
inline QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}
