#include "qt_window_frame.h"

#include "main_window.h"

#include <QTimer>

QtWindowFrame::QtWindowFrame(MainWindow *window)
    : m_window(window) {
    connect(m_window, &MainWindow::firstContentFrame, this, &QtWindowFrame::runReadyRoutines);
}

void QtWindowFrame::whenReady(std::function<void()> routine) {
    m_routines.push_back(std::move(routine));
    if (m_window->firstContentFrameDrawn())
        QTimer::singleShot(0, this, &QtWindowFrame::runReadyRoutines);
}

void QtWindowFrame::runReadyRoutines() {
    auto routines = std::move(m_routines);
    m_routines.clear();
    for (auto &routine : routines)
        routine();
}

QCoro::Task<> QtWindowFrame::setTitle(const QString &title) {
    m_window->setFrameTitle(title);
    co_return;
}

QCoro::Task<> QtWindowFrame::show() {
    // Brought to the front: the user is expected to act on it.
    m_window->present(true);
    co_return;
}
