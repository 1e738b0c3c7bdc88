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
// it around the mapped window, and a window manager may place a window shown
// again where it likes: a dialog is centred again on each move, exposure or
// activation that finds a frame, until it stands in the middle (a few tries,
// so that a window manager that insists is not fought for ever). Call from
// the window's event() for every event.
inline void RecenterOnceFramed(QWidget *window, QEvent *event)
{
    static const char kTries[] = "brimvaleCentreTries";
    switch (event->type()) {
    case QEvent::Show:
        window->setProperty(kTries, 5);
        break;
    case QEvent::Hide:
        window->setProperty(kTries, 0);
        break;
    case QEvent::Move:
    case QEvent::Expose:
    case QEvent::ActivationChange: {
        const int tries = window->property(kTries).toInt();
        QWindow *handle = window->windowHandle();
        if (tries <= 0 || !handle || handle->frameMargins().isNull())
            break;
        const QScreen *screen = window->screen();
        const QRect outer = window->frameGeometry();
        if (screen && (outer.center() - screen->availableGeometry().center()).manhattanLength() <= 2) {
            window->setProperty(kTries, 0);
            break;
        }
        window->setProperty(kTries, tries - 1);
        CenterOnScreen(window);
        break;
    }
    default:
        break;
    }
}
}
