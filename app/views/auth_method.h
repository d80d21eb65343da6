#pragma once
// The placeholder screens for the other ways of signing in.

#include <QWidget>

class AuthAccount : public QWidget {
    Q_OBJECT
public:
    explicit AuthAccount(QWidget *parent = nullptr);
};

class AuthQrCode : public QWidget {
    Q_OBJECT
public:
    explicit AuthQrCode(QWidget *parent = nullptr);
};

class AuthDomain : public QWidget {
    Q_OBJECT
public:
    explicit AuthDomain(QWidget *parent = nullptr);
};
