/*
 * Runs an action once after a delay, through the scheduler that setOneShotScheduler installed if
 * there is one, and otherwise through a Qt single-shot timer on the application object.
 */
#include "one_shot.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

OneShotScheduler &scheduler() {
    static OneShotScheduler s;
    return s;
}

} // namespace

void startOneShot(std::chrono::milliseconds delay, std::function<void()> action) {
    if (scheduler()) {
        scheduler()(delay, std::move(action));
        return;
    }
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(action));
}

void setOneShotScheduler(OneShotScheduler s) {
    scheduler() = std::move(s);
}
