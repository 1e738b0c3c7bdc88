#pragma once

// The program: prepares the application, creates the long-lived windows,
// runs the message loop and destroys the windows again. Always returns 0.
int RunProgram(int argc, char **argv);
