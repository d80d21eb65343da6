#pragma once
// The placeholder screens for the other ways of signing in: no fields, no controls.

#include <QWidget>

// The domain screen's layout: the title bar over an empty column.
class AuthAccount : public QWidget {
    Q_OBJECT
public:
    explicit AuthAccount(QWidget *parent = nullptr);
};

// An empty area without a title bar.
class AuthQrCode : public QWidget {
    Q_OBJECT
public:
    explicit AuthQrCode(QWidget *parent = nullptr);
};

// The login screen's frame without its rows: the title bar over an empty column.
class AuthDomain : public QWidget {
    Q_OBJECT
public:
    explicit AuthDomain(QWidget *parent = nullptr);
};
