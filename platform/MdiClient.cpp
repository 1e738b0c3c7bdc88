#include "MdiClient.h"

#include <QApplication>
#include <QChildEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTimer>

MdiClient::MdiClient(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Children outside the client area are clipped, never scrolled into view,
    // as with an MDI area without scroll bars.
}

MdiClient::~MdiClient()
{
    // The child windows are deleted by the base class, after this object's
    // members are gone: they must not call back into it on their way out.
    // That includes windows already forgotten but not yet deleted (closed,
    // their deletion still queued).
    const auto children = findChildren<QMdiSubWindow *>(QString(), Qt::FindDirectChildrenOnly);
    for (QMdiSubWindow *window : children) {
        window->disconnect(this);
        window->removeEventFilter(this);
    }
}

QMdiSubWindow *MdiClient::addSubWindow(QWidget *widget, Qt::WindowFlags flags)
{
    auto *window = qobject_cast<QMdiSubWindow *>(widget);
    if (window) {
        window->setParent(this, window->windowFlags() | flags);
    } else {
        window = new QMdiSubWindow(this, flags);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWidget(widget);
    }
    // An MDI child's system menu has no "Stay on Top": it stays inside the frame.
    if (QMenu *menu = window->systemMenu()) {
        for (QAction *action : menu->actions())
            if (action->text() == QMdiSubWindow::tr("Stay on &Top"))
                menu->removeAction(action);
    }
    m_windows.append(window);
    m_activation.prepend(window);
    window->installEventFilter(this);
    connect(window, &QMdiSubWindow::aboutToActivate, this, [this, window] { childActivating(window); });
    connect(window, &QObject::destroyed, this, [this, window] { forget(window); });
    connect(window, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates before, Qt::WindowStates now) {
                if ((before ^ now) & Qt::WindowMinimized)
                    arrangeMinimized();
            });
    return window;
}

QList<QMdiSubWindow *> MdiClient::subWindowList() const
{
    return m_windows;
}

QMdiSubWindow *MdiClient::activeSubWindow() const
{
    return m_active;
}

void MdiClient::setActiveSubWindow(QMdiSubWindow *window)
{
    if (window == m_active)
        return;
    if (!window) {
        QMdiSubWindow *previous = m_active;
        m_active = nullptr;
        deactivate(previous);
        emit subWindowActivated(nullptr);
        return;
    }
    if (!m_windows.contains(window) || window->isHidden())
        return;
    // The window activates itself and announces it (aboutToActivate), which
    // lands in childActivating.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window, &activate);
}

void MdiClient::closeActiveSubWindow()
{
    if (m_active)
        m_active->close();
}

void MdiClient::activateNextSubWindow() { activateByStep(1); }

void MdiClient::activatePreviousSubWindow() { activateByStep(-1); }

// Walks the creation order from the active window, round the end, to the
// first shown window.
void MdiClient::activateByStep(int step)
{
    const int count = int(m_windows.size());
    if (count == 0)
        return;
    int index = int(m_windows.indexOf(m_active));
    if (index < 0)
        index = step > 0 ? count - 1 : 0;
    for (int walked = 1; walked <= count; ++walked) {
        index = (index + step + count) % count;
        QMdiSubWindow *candidate = m_windows.at(index);
        if (!candidate->isHidden()) {
            setActiveSubWindow(candidate);
            return;
        }
    }
}

QList<QMdiSubWindow *> MdiClient::arrangeable() const
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : m_windows)
        if (!window->isHidden() && !window->isMinimized() && window != m_active)
            windows.append(window);
    if (m_active && !m_active->isHidden() && !m_active->isMinimized())
        windows.append(m_active);
    return windows;
}

void MdiClient::cascadeSubWindows()
{
    const QList<QMdiSubWindow *> windows = arrangeable();
    if (windows.isEmpty())
        return;
    // One title bar's height: the frame's height less its contents'.
    const QMdiSubWindow *first = windows.first();
    const int titleHeight = first->widget() ? first->height() - first->widget()->height() : 0;
    const int step = qMax(titleHeight, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, first));
    int index = 0;
    for (QMdiSubWindow *window : windows) {
        // Back to the corner before a window would leave the client area.
        const int room = qMax(1, qMin(width() - window->width(), height() - window->height()) / step + 1);
        if (index >= room)
            index = 0;
        window->move(index * step, index * step);
        window->raise();
        ++index;
    }
}

void MdiClient::tileSubWindows()
{
    const QList<QMdiSubWindow *> windows = arrangeable();
    const int count = int(windows.size());
    if (count == 0)
        return;
    int columns = 1;
    while (columns * columns < count)
        ++columns;
    const int rows = (count + columns - 1) / columns;
    QSize largest;
    for (const QMdiSubWindow *window : windows)
        largest = largest.expandedTo(window->size());
    // A cell's size, or less where the windows do not fit side by side, so
    // that the last column and row still end inside the client area.
    const auto pitch = [](int room, int cells, int extent) {
        if (cells == 1)
            return 0;
        return qMax(0, qMin(room / cells, (room - extent) / (cells - 1)));
    };
    const int dx = pitch(width(), columns, largest.width());
    const int dy = pitch(height(), rows, largest.height());
    // Creation order, row by row: the arrangement does not depend on which
    // window was active.
    QList<QMdiSubWindow *> ordered;
    for (QMdiSubWindow *window : m_windows)
        if (windows.contains(window))
            ordered.append(window);
    for (int i = 0; i < count; ++i)
        ordered.at(i)->move((i % columns) * dx, (i / columns) * dy);
    if (m_active && windows.contains(m_active))
        m_active->raise();
}

// A child window becomes active: by a click or the keyboard focus moving into
// it, by being shown, or through setActiveSubWindow. Only the window that was
// active before needs to hear of it.
void MdiClient::childActivating(QMdiSubWindow *window)
{
    if (window == m_active)
        return;
    QMdiSubWindow *previous = m_active;
    m_active = window;
    m_activation.removeAll(window);
    m_activation.append(window);
    deactivate(previous);
    window->raise();
    emit subWindowActivated(window);
}

// The window may be half destroyed: only its address is compared.
void MdiClient::forget(QMdiSubWindow *window)
{
    if (!m_windows.removeOne(window))
        return;
    m_activation.removeOne(window);
    if (window != m_active)
        return;
    m_active = nullptr;
    activateMostRecent();
}

// The window's own activation handling turns its title bar inactive and takes
// the keyboard focus out of it.
void MdiClient::deactivate(QMdiSubWindow *window)
{
    if (!window)
        return;
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(window, &deactivate);
}

void MdiClient::activateMostRecent()
{
    for (auto it = m_activation.crbegin(); it != m_activation.crend(); ++it) {
        if (!(*it)->isHidden()) {
            setActiveSubWindow(*it);
            return;
        }
    }
    emit subWindowActivated(nullptr);
}

// Minimized children line up from the bottom-left corner, row above row.
void MdiClient::arrangeMinimized()
{
    int x = 0;
    int y = height();
    int rowHeight = 0;
    for (QMdiSubWindow *window : std::as_const(m_windows)) {
        if (window->isHidden() || !window->isMinimized())
            continue;
        const QSize size = window->size();
        if (x > 0 && x + size.width() > width()) {
            x = 0;
            y -= rowHeight;
            rowHeight = 0;
        }
        rowHeight = qMax(rowHeight, size.height());
        window->move(x, y - size.height());
        x += size.width();
    }
}

bool MdiClient::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // The frame window's own activation: a child window would take it for
        // its own and activate or deactivate itself, so only their contents
        // hear of it. The active child stays the active child.
        forwardActivationToContents(event);
        return true;
    case QEvent::ChildRemoved:
        // Sent by a child window that closes; one that is destroyed without
        // closing is no longer a QMdiSubWindow here and is forgotten through
        // its destroyed signal.
        if (auto *window = qobject_cast<QMdiSubWindow *>(static_cast<QChildEvent *>(event)->child()))
            forget(window);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void MdiClient::forwardActivationToContents(QEvent *event)
{
    for (QMdiSubWindow *window : std::as_const(m_windows)) {
        if (QWidget *contents = window->widget())
            QCoreApplication::sendEvent(contents, event);
    }
}

bool MdiClient::eventFilter(QObject *watched, QEvent *event)
{
    // A child window also hides for a moment while it changes between normal
    // and minimized; only one that stays hidden hands the activation on.
    if (event->type() == QEvent::Hide && m_active && qobject_cast<QMdiSubWindow *>(watched) == m_active) {
        QPointer<QMdiSubWindow> hidden = m_active;
        QTimer::singleShot(0, this, [this, hidden] {
            if (hidden && hidden == m_active && hidden->isHidden()) {
                m_active = nullptr;
                deactivate(hidden);
                activateMostRecent();
            }
        });
    }
    return QWidget::eventFilter(watched, event);
}

void MdiClient::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().brush(QPalette::Dark));
}

void MdiClient::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeMinimized();
}
