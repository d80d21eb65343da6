#pragma once
// A window frame that records its requests and runs the when-ready routine on demand.

#include "platform/window_frame.h"
#include "recorder.h"

#include <vector>

class FakeWindowFrame : public platform::WindowFrame, public Recorder {
public:
    std::vector<std::function<void()>> readyRoutines;
    QString title;

    void whenReady(std::function<void()> routine) override {
        record(QStringLiteral("whenReady"));
        readyRoutines.push_back(std::move(routine));
    }
    QCoro::Task<> setTitle(const QString &t) override {
        record(QStringLiteral("setTitle"), t);
        title = t;
        co_return;
    }
    QCoro::Task<> show() override {
        record(QStringLiteral("show"));
        co_return;
    }

    // The first frame has been drawn.
    void drawFirstFrame() {
        auto routines = std::move(readyRoutines);
        readyRoutines.clear();
        for (auto &r : routines)
            r();
    }
};
