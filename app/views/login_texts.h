#pragma once
// The login window's own fixed texts: messages, labels, menu items and diagnostic lines.

#include <QString>

namespace loginText {

inline const QString serverAddressEmpty = QStringLiteral("服务器地址不能为空");
inline const QString credentialsEmpty = QStringLiteral("用户名或密码不能为空");
inline const QString signingIn = QStringLiteral("正在登录中,请稍后....");
inline const QString signedInByButton = QStringLiteral("登录成功,5秒后自动关闭");
inline const QString signedIn = QStringLiteral("登录成功");
inline const QString hidingLine = QStringLiteral("5秒后,隐藏窗口");
inline const QString authModeValue = QStringLiteral("用户名密码");
inline const QString printerValue = QStringLiteral("刷卡输出");
inline const QString rememberPasswordLabel = QStringLiteral("记住密码");
inline const QString loginButtonLabel = QStringLiteral("登录");
inline const QString passwordMask = QStringLiteral("•");
inline const QString showMainWindowItem = QStringLiteral("显示主界面");
inline const QString quitItem = QStringLiteral("退出");
inline const QString focusLine = QStringLiteral("获取焦点");
// Shown when a sign-in cannot read the settings file.
inline const QString settingsUnreadable = QStringLiteral("无法读取登录配置");

} // namespace loginText
