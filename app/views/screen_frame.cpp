/*
 * Gives a page its shared frame: a fixed-height title bar with the app name in white on the theme
 * colour, above a fixed-width column kept centred by stretches on every side. build returns that
 * column for the caller to fill with rows.
 */
#include "screen_frame.h"

#include "config/AppSetting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace screenFrame {

QWidget *build(QWidget *page) {
    auto *pageLayout = new QVBoxLayout(page);
    // Zero margins and spacing put the title bar flush with the page edges.
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    auto *titleBar = new QLabel(AppSetting::APP_NAME, page);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setAlignment(Qt::AlignCenter);
    titleBar->setFixedHeight(titleBarHeight);
    titleBar->setAutoFillBackground(true);
    QPalette palette = titleBar->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(AppSetting::APP_THEME));
    palette.setColor(QPalette::WindowText, Qt::white);
    titleBar->setPalette(palette);
    QFont font = titleBar->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    titleBar->setFont(font);
    pageLayout->addWidget(titleBar);

    auto *column = new QWidget(page);
    column->setObjectName(QStringLiteral("column"));
    column->setFixedWidth(columnWidth);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);

    auto *centring = new QHBoxLayout;
    // Equal stretches left and right centre the column across; those added above and below centre
    // it down the page.
    centring->addStretch(1);
    centring->addWidget(column);
    centring->addStretch(1);
    pageLayout->addStretch(1);
    pageLayout->addLayout(centring);
    pageLayout->addStretch(1);
    return column;
}

} // namespace screenFrame
