/*
 * AuthAccount and AuthDomain get screenFrame's title bar over an empty column; AuthQrCode stays a
 * blank widget.
 */
#include "auth_method.h"

#include "screen_frame.h"

AuthAccount::AuthAccount(QWidget *parent)
    : QWidget(parent) {
    screenFrame::build(this);
}

AuthQrCode::AuthQrCode(QWidget *parent)
    : QWidget(parent) {}

AuthDomain::AuthDomain(QWidget *parent)
    : QWidget(parent) {
    screenFrame::build(this);
}
