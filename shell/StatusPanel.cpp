#include "StatusPanel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

namespace {
// A panel reads to a screen reader as the text it shows, as a label does.
class StatusPanelAccessible : public QAccessibleWidget
{
public:
    explicit StatusPanelAccessible(QWidget *panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const StatusPanel *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1String("StatusPanel") && object && object->isWidgetType())
        return new StatusPanelAccessible(static_cast<QWidget *>(object));
    return nullptr;
}
}

StatusPanel::StatusPanel(int width, QWidget *parent) : QWidget(parent)
{
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(factoryInstalled);
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Opaque, so that a change repaints neither the status bar nor its frames.
    setAutoFillBackground(true);
}

void StatusPanel::setText(const QString &text)
{
    if (text == m_text)
        return;
    int same = 0;
    const int common = int(qMin(text.size(), m_text.size()));
    while (same < common && text.at(same) == m_text.at(same))
        ++same;
    // Split after the last blank before the first change, so that no word is
    // cut in two runs.
    const int kept = same > 0 ? int(text.lastIndexOf(QLatin1Char(' '), same - 1)) + 1 : 0;
    m_text = text;
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    if (kept == m_keptLength) {
        // Painted at once rather than at the next turn of the event loop:
        // the clock's tick then wakes the program once, not twice.
        repaint(QRectF(kMargin + m_keptWidth, 0, width(), height()).toAlignedRect());
        return;
    }
    m_keptLength = kept;
    m_keptWidth = keptWidth();
    update();
}

qreal StatusPanel::keptWidth() const
{
    return QFontMetricsF(font()).horizontalAdvance(m_text.left(m_keptLength));
}

QSize StatusPanel::sizeHint() const { return QSize(width(), fontMetrics().height() + 4); }

void StatusPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_keptWidth = keptWidth();
    QWidget::changeEvent(event);
}

void StatusPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Text too long for the panel is cut off at its edge.
    painter.setClipRect(rect().adjusted(kMargin, 0, -kMargin, 0));
    const QFontMetricsF metrics(font());
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    if (m_keptLength > 0 && event->rect().left() < kMargin + m_keptWidth)
        painter.drawText(QPointF(kMargin, baseline), m_text.left(m_keptLength));
    painter.drawText(QPointF(kMargin + m_keptWidth, baseline), m_text.mid(m_keptLength));
}
