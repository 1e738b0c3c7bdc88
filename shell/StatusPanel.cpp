#include "StatusPanel.h"

#include <QAccessible>
#include <QPainter>
#include <QStyle>

StatusPanel::StatusPanel(int width, QWidget *parent) : QWidget(parent)
{
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusPanel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (QAccessible::isActive())
        setAccessibleDescription(text);
    update();
}

QSize StatusPanel::sizeHint() const { return QSize(width(), fontMetrics().height() + 4); }

void StatusPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Text too long for the panel is cut off at its edge; measuring it for an
    // ellipsis would lay the text out a second time on every tick of the clock.
    painter.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}
