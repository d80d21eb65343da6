#pragma once
// The window-frame component: first-frame notification, title and show of the main window.

#include "platform/window_frame.h"

#include <QObject>
#include <vector>

class MainWindow;

class QtWindowFrame : public QObject, public platform::WindowFrame {
    Q_OBJECT
public:
    explicit QtWindowFrame(MainWindow *window);

    void whenReady(std::function<void()> routine) override;
    QCoro::Task<> setTitle(const QString &title) override;
    QCoro::Task<> show() override;

private:
    void runReadyRoutines();

    MainWindow *m_window;
    std::vector<std::function<void()>> m_routines;
};
