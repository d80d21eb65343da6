#pragma once
// The frame shared by the login screen and the domain screen: a title bar in the theme colour
// over a fixed-width column centred in the space below it.

class QWidget;
class QVBoxLayout;

namespace screenFrame {

inline constexpr int columnWidth = 350;
inline constexpr int titleBarHeight = 56;

// Lays out `page` as title bar over body; returns the column, whose rows the caller adds to
// its QVBoxLayout. The column grows with its rows and stays centred both ways.
QWidget *build(QWidget *page);

} // namespace screenFrame
