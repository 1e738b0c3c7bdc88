#include "ProgramStyle.h"

#include "Pictures.h"

#include <QGroupBox>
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
}

QIcon ProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    const char *picture = pictureFor(standardIcon);
    return picture ? Pictures::Icon(QLatin1String(picture)) : QProxyStyle::standardIcon(standardIcon, option, widget);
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
