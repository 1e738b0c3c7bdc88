#pragma once

// The program: prepares the application, creates the long-lived windows,
// runs the message loop and destroys the windows again. Always returns 0.
int RunProgram(int argc, char **argv);

// The application-wide look: the program's style and its one dialog font.
// Call once the application object exists.
void SetUpApplicationLook();
