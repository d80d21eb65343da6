#include "qt_window_service.h"

#include "main_window.h"

#include <QCoreApplication>
#include <QWidget>
#include <stdexcept>

QtWindowService::QtWindowService(MainWindow *window, const platform::ScreenInfo *screens,
                                 std::function<void()> quit)
    : m_window(window)
    , m_screens(screens)
    , m_quit(std::move(quit)) {
    if (!m_quit)
        m_quit = [] { QCoreApplication::quit(); };
}

QCoro::Task<> QtWindowService::ensureInitialized() {
    co_return;
}

QCoro::Task<> QtWindowService::waitUntilReadyToShow() {
    // Ready once the App's root screen is in place, so that the window never shows empty.
    MainWindow *window = m_window;
    if (!window->hasContent())
        co_await window->untilContent();
    if (!window->hasContent())
        throw std::runtime_error("the main window closed before it had content");
    if (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        window->setWindowState(Qt::WindowNoState);
}

void QtWindowService::applyStyle() {
    m_window->applyFlags(MainWindow::styleFlags(m_frameless, m_buttonsVisible, m_minimizable));
}

QCoro::Task<> QtWindowService::setTitleBarStyle(platform::TitleBarStyle style,
                                                bool windowButtonVisible) {
    m_frameless = style == platform::TitleBarStyle::Hidden;
    m_buttonsVisible = windowButtonVisible;
    applyStyle();
    co_return;
}

QCoro::Task<> QtWindowService::setSize(QSizeF size) {
    m_window->resize(size.toSize());
    co_return;
}

QCoro::Task<> QtWindowService::setMaximumSize(QSizeF size) {
    const QSize limit = size.toSize();
    m_window->setMaximumSize(limit.isEmpty() ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : limit);
    co_return;
}

QCoro::Task<QSizeF> QtWindowService::size() {
    co_return QSizeF(m_window->size());
}

QCoro::Task<> QtWindowService::center() {
    const std::optional<platform::Display> display =
        m_screens ? m_screens->primaryDisplay() : std::nullopt;
    if (!display)
        throw std::runtime_error("no primary display");
    const QRectF area = display->visibleArea.value_or(QRectF(QPointF(0, 0), display->size));
    // The frame, title bar included, is what the user sees centred.
    const QSizeF window = m_window->frameGeometry().size();
    const QPointF topLeft(area.x() + (area.width() - window.width()) / 2,
                          area.y() + (area.height() - window.height()) / 2);
    m_window->move(topLeft.toPoint());
    co_return;
}

QCoro::Task<> QtWindowService::setMinimizable(bool minimizable) {
    m_minimizable = minimizable;
    applyStyle();
    co_return;
}

QCoro::Task<> QtWindowService::setPreventClose(bool preventClose) {
    m_window->setPreventClose(preventClose);
    co_return;
}

QCoro::Task<bool> QtWindowService::isPreventClose() {
    co_return m_window->preventClose();
}

QCoro::Task<bool> QtWindowService::isMinimized() {
    co_return m_window->isMinimized();
}

QCoro::Task<bool> QtWindowService::isVisible() {
    co_return m_window->isVisible();
}

QCoro::Task<> QtWindowService::show(bool inactive) {
    m_window->present(!inactive);
    co_return;
}

QCoro::Task<> QtWindowService::hide() {
    m_window->hide();
    co_return;
}

QCoro::Task<> QtWindowService::setSkipTaskbar(bool skip) {
    m_window->setSkipTaskbar(skip);
    co_return;
}

QCoro::Task<> QtWindowService::destroy() {
    // Qt closes every window before it quits and gives up when one refuses.
    m_window->allowClosingForQuit();
    m_window->close();
    m_quit();
    co_return;
}

void QtWindowService::addListener(platform::WindowListener *listener) {
    m_window->setListener(listener);
}

void QtWindowService::removeListener(platform::WindowListener *listener) {
    if (m_window->listener() == listener)
        m_window->setListener(nullptr);
}
