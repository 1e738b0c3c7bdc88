#pragma once

// The program: prepares the application, creates the long-lived windows,
// opens the projects named on the command line, runs the message loop and
// destroys the windows again. Returns 0, or after --help and --version
// without a window; 1 when the version cannot be read, 2 for an unknown option.
int RunProgram(int argc, char **argv);

// The application-wide look: the program's style and its one dialog font.
// Call once the application object exists.
void SetUpApplicationLook();
