/*
 * Holds constants only: the deleted constructor stops any instance being made, and the inline
 * statics give each value a single definition however many sources include the header.
 */
#pragma once
// The application's name, theme colour and the fixed texts that several screens show.

#include <QColor>
#include <QString>

class AppSetting {
public:
    AppSetting() = delete;

    static inline const QString APP_NAME = QStringLiteral("Velmora智能文印管理系统");

private:
    static constexpr QRgb _velmora_Color = 0xFF09C7F7;

public:
    static constexpr QRgb APP_THEME = _velmora_Color;

    // api.cpp returns this text for an unusable address, a failed exchange or an unusable answer.
    static inline const QString login_exception_tips =
        QStringLiteral("网络异常,请检查内网链接情况或退出VPN");
    static inline const QString input_serverAddress_tips = QStringLiteral("请输入你的服务器地址");
    static inline const QString input_username_tips = QStringLiteral("请输入你的用户名");
    static inline const QString input_password_tips = QStringLiteral("请输入你的密码");
};
