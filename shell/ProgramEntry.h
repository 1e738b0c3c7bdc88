#pragma once

// The program: prepares the application, creates the long-lived windows,
// opens the projects named on the command line, runs the message loop and
// destroys the windows again. Returns 0; without a window: 0 after --help and
// --version, 1 when the version cannot be read or there is no display, 2 for
// a wrong command line, and the licence commands' own exit status.
int RunProgram(int argc, char **argv);

// The application-wide look: the program's style and its one dialog font.
// Call once the application object exists.
void SetUpApplicationLook();
