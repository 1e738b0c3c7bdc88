#pragma once

#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace FixedDialog {
// A dialog's frame: fixed single border, system menu with the close box only.
constexpr Qt::WindowFlags Flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Places window, frame included, in the middle of its screen's free area.
// Where the window system lets no program place its windows (Wayland) the
// move is ignored.
inline void CenterOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    QWindow *handle = window->windowHandle();
    // The window system's own idea of the frame: the widget's may lag behind it.
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    const QRect outer(QPoint(), window->size().grownBy(frame));
    const QPoint topLeft = screen->availableGeometry().center() - outer.center();
    if (handle)
        handle->setFramePosition(topLeft);
    else
        window->move(topLeft);
}

// Under X11 a window's frame is known only once the window manager has put
// it around the mapped window: a dialog shown without it being known is
// centred again as soon as it is (on the first move, exposure or activation
// that finds a frame). Call from the window's event() for every event.
inline void RecenterOnceFramed(QWidget *window, QEvent *event)
{
    static const char kPending[] = "brimvaleCentreWithFrame";
    switch (event->type()) {
    case QEvent::Show:
        window->setProperty(kPending, true);
        break;
    case QEvent::Hide:
        window->setProperty(kPending, false);
        break;
    case QEvent::Move:
    case QEvent::Expose:
    case QEvent::ActivationChange:
        if (window->property(kPending).toBool() && window->windowHandle()
            && !window->windowHandle()->frameMargins().isNull()) {
            window->setProperty(kPending, false);
            CenterOnScreen(window);
        }
        break;
    default:
        break;
    }
}
}
