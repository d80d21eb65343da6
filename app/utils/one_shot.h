#pragma once
// Delayed actions (the hide five seconds after a sign-in) go through here, so that tests can
// run them without waiting.

#include <chrono>
#include <functional>

using OneShotScheduler =
    std::function<void(std::chrono::milliseconds delay, std::function<void()> action)>;

// Runs `action` once on the GUI thread after `delay`. Nothing cancels it.
void startOneShot(std::chrono::milliseconds delay, std::function<void()> action);

// Replaces the scheduler; an empty function restores the real timer.
void setOneShotScheduler(OneShotScheduler scheduler);
