#pragma once

#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QVariant>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "FixedWindow.h"
#include "WindowFrame.h"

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
    // The window system's own idea of the frame: Qt's may lag behind it.
    const QMargins frame = WindowFrame::ExpectedExtents(handle);
    const QRect outer(QPoint(), window->size().grownBy(frame));
    const QPoint topLeft = screen->availableGeometry().center() - outer.center();
    // The client area's place, not the frame's: window managers differ in
    // how they read a frame's place (its gravity) when a window is mapped or
    // moved, while a client area's place is read the same by all.
    const QPoint client = topLeft + QPoint(frame.left(), frame.top());
    if (handle)
        handle->setPosition(client);
    else
        window->move(topLeft);
}

// Under X11 a window's frame is known for sure only once the window manager
// has put it around the mapped window, and a window manager may place a
// window shown again where it likes, also after the program has placed it.
// So for a short while after the window manager has framed and mapped a
// dialog, each move, new frame, mapping or activation that finds it off the
// middle centres it again (a few times at most, so that a window manager that
// insists is not fought for ever). What is measured is the window system's
// own geometry and frame.
// Call from the window's event() for every event.
inline void RecenterOnceFramed(QWidget *window, QEvent *event)
{
    static const char kTries[] = "brimvaleCentreTries";
    static const char kUntil[] = "brimvaleCentreUntil";
    // How long after the frame first shows the window manager may still move a dialog.
    constexpr qint64 kWatchMs = 2000;
    const QEvent::Type type = event->type();
    if (type == QEvent::Show) {
        FixedWindow::RefuseMaximize(window);
        window->setProperty(kTries, 5);
        window->setProperty(kUntil, QVariant());
        return;
    }
    if (type == QEvent::Hide) {
        window->setProperty(kTries, 0);
        return;
    }
    if (type != QEvent::Move && type != QEvent::Expose && type != QEvent::ActivationChange
        && type != WindowFrame::FrameChanged())
        return;
    const int tries = window->property(kTries).toInt();
    QWindow *handle = window->windowHandle();
    if (tries <= 0 || !handle || !window->isVisible() || WindowFrame::Extents(handle).isNull()
        || !WindowFrame::Viewable(handle))
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QVariant until = window->property(kUntil);
    if (!until.isValid()) {
        window->setProperty(kUntil, now + kWatchMs);
    } else if (now > until.toLongLong()) {
        window->setProperty(kTries, 0);
        return;
    }
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QPoint off = WindowFrame::Outer(handle).center() - screen->availableGeometry().center();
    if (qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1)
        return;
    window->setProperty(kTries, tries - 1);
    CenterOnScreen(window);
}
}

// The base of the program's dialogs, which place themselves in one of two ways.
class PlacedDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Placement {
        // The forms the program was first made with: a fixed single border
        // with the close box only (FixedDialog::Flags), centred on the screen
        // as they show and kept there while the window manager settles
        // (FixedDialog::RecenterOnceFramed).
        CentredOnScreen,
        // The dialogs added since: modal, placed where Qt places a dialog
        // (over its owner), without a context help button.
        OverOwner,
    };
    // Whether Esc ends the dialog as Cancel does; a dialog without a cancel
    // button may keep it open.
    enum class Escape { Closes, KeepsOpen };

    PlacedDialog(QWidget *parent, Placement placement, Escape escape = Escape::Closes);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Placement m_placement;
    Escape m_escape;
};
