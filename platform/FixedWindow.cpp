#include "FixedWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {
const char kName[] = "brimvaleMaximizeRefusal";
constexpr Qt::WindowStates kLarge = Qt::WindowMaximized | Qt::WindowFullScreen;

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

class MaximizeRefusal : public QObject
{
public:
    explicit MaximizeRefusal(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
        hook();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            hook();
        else if (watched == m_window && event->type() == QEvent::Resize && m_relayout
                 && m_window->size() == m_window->maximumSize())
            relayout();
        else if (watched == m_handle && event->type() == QEvent::WindowStateChange && event->spontaneous())
            reported();
        return false;
    }

private:
    // The window's window-system side exists from the first show on (or
    // earlier, where someone asked for it).
    void hook()
    {
        QWindow *handle = m_window->windowHandle();
        if (!handle || handle == m_handle)
            return;
        m_handle = handle;
        handle->installEventFilter(this);
        connect(handle, &QWindow::windowStateChanged, this, &MaximizeRefusal::stateChanged);
    }

    // Every change of the state, at once: asked for by the program, by the
    // title bar Qt draws (which sends the request to the compositor before
    // anyone hears of it), or reported by the window system.
    void stateChanged(Qt::WindowState state)
    {
        if (!(Qt::WindowStates(state) & kLarge))
            return;
        if (onWayland() && !m_refusing) {
            // The compositor is about to demand the maximized size; Qt keeps
            // a surface within the window's bounds, and weston ends a client
            // whose surface does not match. So the bounds are lifted until
            // the compositor has let the window go again.
            m_refusing = true;
            m_handle->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        }
        QMetaObject::invokeMethod(this, &MaximizeRefusal::putBack, Qt::QueuedConnection);
    }

    void putBack()
    {
        if (m_handle && (m_handle->windowStates() & kLarge))
            m_handle->setWindowStates(m_handle->windowStates() & ~kLarge);
    }

    // What the window system says the window is now. Under Wayland a request
    // to leave a state the compositor has not yet confirmed is not sent, so
    // the state is put back again once the compositor confirms it.
    void reported()
    {
        if (m_handle->windowStates() & kLarge) {
            m_confirmed = true;
            QMetaObject::invokeMethod(this, &MaximizeRefusal::putBack, Qt::QueuedConnection);
        } else if (m_refusing && m_confirmed) {
            m_refusing = m_confirmed = false;
            m_handle->setMaximumSize(m_window->maximumSize());
            m_relayout = true;
            relayout();
        }
    }

    // Back at its size, the window's contents are laid out again: a layout
    // keeps what it measured at the maximized width (a label wrapped to one
    // line there and was cut to one line's height once back).
    void relayout()
    {
        if (m_window->size() == m_window->maximumSize())
            m_relayout = false;
        if (QLayout *layout = m_window->layout())
            layout->invalidate();
    }

    QWidget *m_window;
    QPointer<QWindow> m_handle;
    bool m_refusing = false;
    bool m_confirmed = false;
    bool m_relayout = false;
};
}

namespace FixedWindow {
void RefuseMaximize(QWidget *window)
{
    if (!window || window->findChild<QObject *>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
        return;
    if (window->windowFlags() & Qt::WindowMaximizeButtonHint)
        window->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    new MaximizeRefusal(window);
}
}
