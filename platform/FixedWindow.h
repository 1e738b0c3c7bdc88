#pragma once

class QWidget;

namespace FixedWindow {
// A window of fixed size offers no maximize, and a request to maximize it (or
// to make it fill the screen) changes nothing: the window is put back as it
// was. Wayland compositors take the request from the title bar that Qt draws
// itself (which has a maximize button on every window) and then demand a
// surface of the maximized size: a fixed window that kept its size was ended
// with a protocol error, and the whole program with it. There the window
// follows the compositor while it is maximized and is asked back at once, and
// its fixed size is restored when the compositor has let it go.
// Call once, before the window is first shown; again does nothing.
void RefuseMaximize(QWidget *window);
}
