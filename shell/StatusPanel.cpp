#include "StatusPanel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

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

namespace {
// Text with no right-to-left character lays out from the left edge in the
// order of its characters, so an unchanged front keeps its place.
bool leftToRightOnly(const QString &text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return false;
        default:
            break;
        }
    }
    return true;
}
}

StatusPanel::StatusPanel(int width, QWidget *parent) : QWidget(parent), m_minimumWidth(width)
{
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(factoryInstalled);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMinimumWidth(width);
    resize(width, sizeHint().height());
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
    // Split after the last blank before the first change, so that the kept
    // words end where they would in the whole line.
    const int kept = same > 0 ? int(text.lastIndexOf(QLatin1Char(' '), same - 1)) + 1 : 0;
    m_text = text;
    m_leftToRightOnly = leftToRightOnly(text);
    if (m_announced && QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    if (m_leftToRightOnly && kept == m_keptLength) {
        // Only the changed words are measured and painted: from where the
        // kept words end to where the longer of the old and the new words
        // end, with room for ink beyond the last advance.
        const qreal changedWidth = advance(m_text.mid(m_keptLength));
        const qreal paintedWidth = qMax(changedWidth, m_changedWidth) + inkOverhang();
        m_changedWidth = changedWidth;
        if (!fitText(m_keptWidth + changedWidth)) {
            // Painted at once rather than at the next turn of the event loop:
            // the clock's tick then wakes the program once, not twice.
            repaint(QRectF(kMargin + m_keptWidth, 0, paintedWidth, height()).toAlignedRect());
            return;
        }
    } else {
        m_keptLength = m_leftToRightOnly ? kept : 0;
        measureKeptWords();
        fitText(m_keptWidth + m_changedWidth);
    }
    update();
}

void StatusPanel::measureKeptWords()
{
    m_keptWidth = advance(m_text.left(m_keptLength));
    m_changedWidth = advance(m_text) - m_keptWidth;
}

// A glyph's ink may reach past its advance (an italic, a wide last letter);
// a blank's width is more than any font needs.
qreal StatusPanel::inkOverhang()
{
    if (m_overhang == 0)
        m_overhang = advance(QStringLiteral(" ")) + 1;
    return m_overhang;
}

qreal StatusPanel::advance(const QString &text) const { return QFontMetricsF(font()).horizontalAdvance(text); }

// Widens the panel when the text has become wider than any before; true when
// the panel grew.
bool StatusPanel::fitText(qreal textWidth)
{
    const int needed = int(std::ceil(textWidth)) + 2 * kMargin;
    if (needed <= m_textWidth)
        return false;
    m_textWidth = needed;
    if (m_textWidth <= width())
        return false;
    setMinimumWidth(qMax(m_minimumWidth, m_textWidth));
    updateGeometry();
    return true;
}

QSize StatusPanel::sizeHint() const
{
    return QSize(qMax(m_minimumWidth, m_textWidth), fontMetrics().height() + 4);
}

void StatusPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        m_overhang = 0;
        measureKeptWords();
        // Measured afresh in the new font: a smaller font gives the room back.
        m_textWidth = 0;
        setMinimumWidth(m_minimumWidth);
        fitText(m_keptWidth + m_changedWidth);
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void StatusPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Placed as a label places a line of text, centred on its height.
    const QFontMetricsF metrics(font());
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    // Text with right-to-left parts is drawn in one run, so that the
    // bidirectional order comes out right. Text that is left-to-right only
    // looks the same drawn in two runs split at a blank: then a tick draws
    // only the words that changed.
    if (m_keptLength == 0 || event->rect().left() < kMargin + m_keptWidth) {
        painter.drawText(QPointF(kMargin, baseline), m_text);
        return;
    }
    painter.drawText(QPointF(kMargin + m_keptWidth, baseline), m_text.mid(m_keptLength));
}
