#pragma once

#include <QProxyStyle>

// The platform's own style, except for what it would read from picture files:
// the standard icons the program shows (the overflow arrow of the menu bar and
// tool bar, the OK mark, the project windows' title bar commands) are our
// pictures, and group boxes get the classic etched frame, drawn. Reading those
// files searches the desktop icon themes and loads every image plugin on the
// way, while the main window or the first project window opens. Project
// windows keep the classic square corners: a frame mask with rounded corners
// makes every opening of a window reckon with the outline of all the others.
class ProgramStyle : public QProxyStyle
{
    Q_OBJECT
public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};
