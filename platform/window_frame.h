#pragma once
// The frame around the App's content: first-frame notification, title, show.

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace platform {

class WindowFrame {
public:
    virtual ~WindowFrame() = default;
    // Runs `routine` once, after the first frame of the content has been drawn.
    virtual void whenReady(std::function<void()> routine) = 0;
    // A title set while the window is hidden is applied again at the next show().
    virtual QCoro::Task<> setTitle(const QString &title) = 0;
    virtual QCoro::Task<> show() = 0;
};

} // namespace platform
