#pragma once

#include <QFont>
#include <QWidget>

namespace Fonts {
// The classic dialog font, MS Sans Serif at 8 points (11 pixels), in the
// closest sans-serif face of this system.
inline QFont DialogFont()
{
    QFont font;
    // "MS Sans Serif" itself is not asked for: looking up a missing family
    // through every substitution costs more start-up time than the whole window.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    // Like the classic dialog font, Latin text goes without kerning and
    // ligatures; scripts that need shaping still get it. Laying out a line
    // then costs a fraction of what shaping would.
    font.setStyleStrategy(QFont::PreferNoShaping);
    // Glyphs fitted to whole pixels, as the classic dialog font is on screen:
    // crisp at this small size, and each glyph is drawn once rather than at
    // several sub-pixel offsets.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

inline void UseDialogFont(QWidget *widget) { widget->setFont(DialogFont()); }
}
