#pragma once

#include <QFont>
#include <QWidget>

namespace Fonts {
// The classic dialog font: MS Sans Serif at 8 points (11 pixels), or the
// closest sans-serif face of this system.
inline QFont DialogFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}

inline void UseDialogFont(QWidget *widget) { widget->setFont(DialogFont()); }
}
