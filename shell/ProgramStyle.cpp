#include "ProgramStyle.h"

#include "Pictures.h"

#include <QGroupBox>
#include <QStyleOption>
#include <qdrawutil.h>

ProgramStyle::ProgramStyle()
{
    const std::pair<StandardPixmap, const char *> pictures[] = {
        {SP_ToolBarHorizontalExtensionButton, "extension"},
        {SP_DialogOkButton, "check"},
        {SP_TitleBarMenuButton, "app"},
        {SP_TitleBarMinButton, "window-minimize"},
        {SP_TitleBarMaxButton, "window-maximize"},
        {SP_TitleBarNormalButton, "window-restore"},
        {SP_TitleBarCloseButton, "window-close"},
    };
    for (const auto &[standardIcon, name] : pictures)
        m_pictures.insert(standardIcon, Pictures::Icon(QLatin1String(name)));
}

QIcon ProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    const QIcon picture = m_pictures.value(standardIcon);
    return picture.isNull() ? QProxyStyle::standardIcon(standardIcon, option, widget) : picture;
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
