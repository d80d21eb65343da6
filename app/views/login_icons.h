#pragma once
// The small icons of the login screen: from the desktop's icon theme where it has them,
// otherwise drawn here.

#include <QIcon>

namespace loginIcons {

QIcon gear();
QIcon person();
QIcon padlock();
// A small drop-down arrow: grey pointing down, or red pointing up.
QIcon arrow(bool up);
// An open eye, or a crossed-out one.
QIcon eye(bool crossedOut);

inline const QColor arrowDownColor{0x9E, 0x9E, 0x9E};
inline const QColor arrowUpColor{0xE5, 0x39, 0x35};

} // namespace loginIcons
