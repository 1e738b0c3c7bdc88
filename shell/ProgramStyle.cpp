#include "ProgramStyle.h"

#include "PaletteColours.h"
#include "Pictures.h"

#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QStyleOption>
#include <qdrawutil.h>

namespace {
// Our picture for a standard icon, or null when the platform's own is used.
const char *pictureFor(QStyle::StandardPixmap standardIcon)
{
    switch (standardIcon) {
    case QStyle::SP_ToolBarHorizontalExtensionButton: return "extension";
    case QStyle::SP_DialogOkButton: return "check";
    case QStyle::SP_TitleBarMenuButton: return "app";
    case QStyle::SP_TitleBarMinButton: return "window-minimize";
    case QStyle::SP_TitleBarMaxButton: return "window-maximize";
    case QStyle::SP_TitleBarNormalButton: return "window-restore";
    case QStyle::SP_TitleBarCloseButton: return "window-close";
    default: return nullptr;
    }
}

// The pictures of one colour (an arrow, a title bar command), drawn in the
// text colour of the palette they are shown on, so that they stay visible on
// a dark desktop; the program's icon keeps its colours.
bool drawnInTextColour(QStyle::StandardPixmap standardIcon)
{
    return standardIcon != QStyle::SP_TitleBarMenuButton && standardIcon != QStyle::SP_DialogOkButton;
}

QIcon inTextColour(const char *picture, const QPalette &palette)
{
    // A handful of pictures in one or two colours: kept, as the pictures are.
    static QHash<QString, QIcon> tinted;
    static const bool cleared = [] {
        qAddPostRoutine([] { tinted.clear(); });
        return true;
    }();
    Q_UNUSED(cleared);
    const QColor colour = palette.color(QPalette::Active, QPalette::WindowText);
    const QString key = QLatin1String(picture) + QLatin1Char('@') + colour.name(QColor::HexArgb);
    auto found = tinted.constFind(key);
    if (found == tinted.constEnd())
        found = tinted.insert(key, PaletteColours::Tinted(Pictures::Icon(QLatin1String(picture)), colour));
    return *found;
}
}

QIcon ProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    const char *picture = pictureFor(standardIcon);
    if (!picture)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    if (!drawnInTextColour(standardIcon))
        return Pictures::Icon(QLatin1String(picture));
    return inTextColour(picture, option ? option->palette : widget ? widget->palette() : QApplication::palette());
}

void ProgramStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    if (element == PE_FrameGroupBox) {
        // Where the platform style puts its frame: below the title line.
        const auto *box = qobject_cast<const QGroupBox *>(widget);
        const int titleSpace = box && !box->isCheckable() && box->title().isEmpty()
            ? 0
            : qMax(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget), option->fontMetrics.height());
        const int kMargin = 3;
        qDrawShadeRect(painter, option->rect.adjusted(0, titleSpace + kMargin, 0, 0), option->palette, true, 1, 0);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int ProgramStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                            QStyleHintReturn *returnData) const
{
    if (hint == SH_WindowFrame_Mask)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
