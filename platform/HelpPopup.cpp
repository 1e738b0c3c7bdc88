#include "HelpPopup.h"

#include "Fonts.h"
#include "HtmlHelp.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace {
QPointer<HelpPopup> g_current;
constexpr int kMargin = 8;
constexpr int kBorder = 1;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// To a screen reader the pop-up is a tool tip that carries its text, as the
// text is painted and no label holds it.
class HelpPopupAccessible : public QAccessibleWidget
{
public:
    explicit HelpPopupAccessible(QWidget *popup) : QAccessibleWidget(popup, QAccessible::ToolTip) {}
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name || kind == QAccessible::Description)
            return static_cast<const HelpPopup *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1String("HelpPopup") && object && object->isWidgetType())
        return new HelpPopupAccessible(static_cast<QWidget *>(object));
    return nullptr;
}
}

HelpPopup::HelpPopup(const HH_POPUP &popup) : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_text(popup.pszText)
{
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("HelpPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);

    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 255, 225));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    const QFont font = Fonts::DialogFont();
    setFont(font);

    // The text's own width, up to what the widest pop-up leaves for it: a
    // line wraps only when it would not fit that.
    const QMargins inside(kBorder + kMargin, kBorder + kMargin, kBorder + kMargin, kBorder + kMargin);
    const int widest = qMax(1, MaximumWidth - inside.left() - inside.right());
    const QFontMetrics metrics(font);
    QRect text = metrics.boundingRect(QRect(0, 0, widest, 1 << 20), kTextFlags, m_text);
    // The same lines again at the width they take, with a pixel to spare for rounding.
    text.setWidth(qMin(widest, text.width() + 1));
    text.setHeight(metrics.boundingRect(QRect(0, 0, text.width(), 1 << 20), kTextFlags, m_text).height());
    m_textRect = QRect(QPoint(inside.left(), inside.top()), text.size());
    resize(inside.left() + text.width() + inside.right(), inside.top() + text.height() + inside.bottom());

    QPoint topLeft(popup.pt.x() - width() / 2, popup.pt.y());
    // Kept whole on the screen, as a pop-up near its edge would otherwise be cut.
    if (const QScreen *screen = QGuiApplication::screenAt(popup.pt)) {
        const QRect area = screen->availableGeometry();
        topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() + 1 - width())));
        topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() + 1 - height())));
    }
    move(topLeft);

    if (g_current)
        g_current->close();
    g_current = this;
}

HelpPopup *HelpPopup::Current() { return g_current && g_current->isVisible() ? g_current.data() : nullptr; }

void HelpPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(QPen(Qt::black, kBorder));
    painter.drawRect(rect().adjusted(0, 0, -kBorder, -kBorder));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(m_textRect, kTextFlags, m_text);
}

void HelpPopup::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Said aloud as it appears: the window shown (Qt reports that) and the
    // text as its name changing from nothing to the words.
    if (QAccessible::isActive()) {
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
}

void HelpPopup::mousePressEvent(QMouseEvent *) { close(); }

void HelpPopup::keyPressEvent(QKeyEvent *event)
{
    // On X11 the press of the Menu key comes after the context-menu request
    // that it made, so it reaches the pop-up that the request opened. A
    // second request reaches the pop-up as a context-menu event and closes it.
    if (event->key() == Qt::Key_Menu)
        return;
    close();
}

void HelpPopup::contextMenuEvent(QContextMenuEvent *) { close(); }
void HelpPopup::focusOutEvent(QFocusEvent *) { close(); }

void HelpPopup::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        close();
}
