#include "MdiClient.h"

#include <QApplication>
#include <QChildEvent>
#include <QMdiArea>
#include <QVBoxLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

MdiClient::MdiClient(QWidget *parent) : QWidget(parent)
{
    if (qEnvironmentVariableIntValue("BRIMVALE_QMDIAREA") == 1) {
        m_area = new QMdiArea(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_area);
        connect(m_area, &QMdiArea::subWindowActivated, this, &MdiClient::subWindowActivated);
        return;
    }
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
    if (m_area)
        return m_area->addSubWindow(widget, flags);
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
    return m_area ? m_area->subWindowList() : m_windows;
}

QMdiSubWindow *MdiClient::activeSubWindow() const
{
    return m_area ? m_area->activeSubWindow() : m_active;
}

void MdiClient::setActiveSubWindow(QMdiSubWindow *window)
{
    if (m_area)
        return m_area->setActiveSubWindow(window);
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
    if (m_area)
        return m_area->closeActiveSubWindow();
    if (m_active)
        m_active->close();
}

void MdiClient::activateNextSubWindow()
{
    if (m_area)
        return m_area->activateNextSubWindow();
    const int count = int(m_windows.size());
    const int from = int(m_windows.indexOf(m_active));
    for (int step = 1; step <= count; ++step) {
        QMdiSubWindow *candidate = m_windows.at((from + step) % count);
        if (!candidate->isHidden()) {
            setActiveSubWindow(candidate);
            return;
        }
    }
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
    if (m_area)
        return QWidget::event(event);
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
    if (m_area)
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().brush(QPalette::Dark));
}

void MdiClient::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeMinimized();
}
