/*
 * Hands the delegate's answer to Qt's quit-on-last-window-closed setting.
 */
#include "app_delegate.h"

#include <QApplication>

void AppDelegate::install(QApplication &application) {
    application.setQuitOnLastWindowClosed(shouldTerminateAfterLastWindowClosed());
}
