#pragma once

#include <QEvent>
#include <QMargins>
#include <QRect>

class QWidget;
class QWindow;

// The frame a window manager puts around a top-level window, as the window
// system has it now. Qt reads a window's frame once after each configure
// notification and keeps it; a window manager that re-frames a window (when
// it is restored from maximized, or mapped again) may announce the new frame
// after that notification, so Qt's margins can be those of the frame before.
// Under X11 these functions ask the X server each time; elsewhere they give
// Qt's own idea.
namespace WindowFrame {
// The frame's widths around window's client area; null while the window
// manager has not framed the window (or where there is no window manager).
QMargins Extents(QWindow *window);

// The frame the window manager will put around window: the one it has, or
// for a window that is not framed yet, the one the window manager says it
// would give it (under X11, where it offers to say, asked for and waited for
// a moment); null where nothing is known.
QMargins ExpectedExtents(QWindow *window);

// The window is on the screen: mapped by the window manager, under X11 as
// the X server has it now.
bool Viewable(QWindow *window);

// The window with its frame, where the window system has it now.
QRect Outer(QWindow *window);

// Posted to a top-level widget whenever the window manager frames or maps
// its window or announces new frame widths for it (under X11), so that a
// placement that counts the frame can be checked again: the window manager
// may put a window where the program asked for it without Qt seeing a move.
QEvent::Type FrameChanged();

// Puts widget's top-level window, frame included, at outer (position and
// size; where the window system lets no program place its windows only the
// size counts). False when it stood there already and nothing was asked.
bool PlaceOuter(QWidget *widget, const QRect &outer);
}
