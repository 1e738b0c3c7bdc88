#pragma once

#include <QEvent>
#include <QScreen>
#include <QWidget>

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
    // A window moves by its frame's corner; the frame is the window's own
    // rectangle until the window manager has put one around it.
    const QRect frame(QPoint(), window->frameGeometry().size());
    window->move(screen->availableGeometry().center() - frame.center());
}

// Under X11 a window's frame is known only after the window manager has
// framed it, after the first showing: a window centred without its frame is
// centred again when the frame turns up (a move or resize of the window
// whose frame is bigger than the window). Call from the window's event().
inline void RecenterOnceFramed(QWidget *window, QEvent *event)
{
    static const char kPending[] = "brimvaleCentreWithFrame";
    if (event->type() == QEvent::Show) {
        window->setProperty(kPending, window->frameGeometry().size() == window->size());
        return;
    }
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && window->property(kPending).toBool()
        && window->frameGeometry().size() != window->size()) {
        window->setProperty(kPending, false);
        CenterOnScreen(window);
    }
}
}
