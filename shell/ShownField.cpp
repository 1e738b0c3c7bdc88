#include "ShownField.h"

#include "ShownText.h"

#include <QFontMetrics>
#include <QLabel>

QString ShownToolTip(const QString &value)
{
    // Rich text, so that Qt does not guess: a value holding "<b>" stays as typed.
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(ShownText::Field(value).toHtmlEscaped());
}

QLabel *ShownField(const char *objectName, const QString &value, Qt::TextElideMode elide, int width)
{
    auto *label = new QLabel;
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    const QString shown = ShownText::Field(value);
    const QString elided = label->fontMetrics().elidedText(shown, elide, width);
    label->setText(elided);
    label->setMaximumWidth(width + 2 * label->margin() + 8);
    label->setAccessibleName(shown);
    if (elided != shown)
        label->setToolTip(ShownToolTip(value));
    // Selectable and reachable with Tab, so that ids can be copied and read aloud.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);
    return label;
}
