#include "HelpPopup.h"

#include "Fonts.h"
#include "HtmlHelp.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {
QPointer<HelpPopup> g_current;
constexpr int kDefaultMargin = 8;

QColor fromColorRef(int value) { return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff); }
}

HelpPopup::HelpPopup(const HH_POPUP &popup) : QLabel(nullptr, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("HelpPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setTextFormat(Qt::PlainText);
    setText(popup.pszText);
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::StrongFocus);

    QPalette colours = palette();
    colours.setColor(QPalette::Window, popup.clrBackground == -1 ? QColor(255, 255, 225) : fromColorRef(popup.clrBackground));
    colours.setColor(QPalette::WindowText, popup.clrForeground == -1 ? QColor(Qt::black) : fromColorRef(popup.clrForeground));
    setPalette(colours);
    setAutoFillBackground(true);

    QFont font = Fonts::DialogFont();
    if (!popup.pszFont.isEmpty()) {
        const QStringList parts = popup.pszFont.split(QLatin1Char(','));
        font.setFamily(parts.value(0).trimmed());
        const int points = parts.value(1).trimmed().toInt();
        if (points > 0)
            font.setPointSize(points);
    }
    setFont(font);

    const QRect m = popup.rcMargins;
    auto margin = [](int v) { return v < 0 ? kDefaultMargin : v; };
    setContentsMargins(margin(m.left()), margin(m.top()), margin(m.right()), margin(m.bottom()));
    setMaximumWidth(480);
    setWordWrap(popup.pszText.size() > 60);
    adjustSize();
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

void HelpPopup::mousePressEvent(QMouseEvent *) { close(); }
void HelpPopup::keyPressEvent(QKeyEvent *) { close(); }
void HelpPopup::focusOutEvent(QFocusEvent *) { close(); }

void HelpPopup::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        close();
}
