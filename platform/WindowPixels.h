#pragma once

// How the windows' pixels reach an X server.
//
// By default Qt shares a window's pixels with the server through shared memory
// (MIT-SHM), and before it paints again where it painted last it waits for
// the server to say it has read them: a round trip, and a second wake-up of
// the program, at every tick of the status bar's clock, which repaints the
// same few words each second. Sent over the connection instead, a small change
// costs one write and no answer; Qt then keeps a copy of each window in the
// server, so a window that is uncovered is redrawn without the program.
//
// Call before the application object is made and before any other thread
// runs: it sets QT_XCB_NO_MITSHM, which the help viewer inherits and other
// programs started from this one do not (ChildEnvironment). A user's own
// setting of it is left alone; on other platforms it changes nothing.
void SendWindowPixelsOverConnection();
