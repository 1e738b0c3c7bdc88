#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

class QUrl;

// The environment the program hands on. A setting the program makes for
// itself alone (how its windows' pixels reach the X server) stays with the
// program and its own helper, the help viewer; other programs it starts (a
// file manager, a browser) get the environment the program was started with.
namespace ChildEnvironment {
// Sets name to value in the program's environment unless the user set it;
// other programs started from this one will not see it. Call before the
// application object is made and before any other thread runs: the
// environment is not changed again after that.
void SetForThisProgram(const char *name, const QByteArray &value);

// The names the program (or the one that started it, for the help viewer)
// set for itself alone.
QStringList OwnNames();

// The environment for a program that is not ours: the program's own, less
// the names it set for itself.
QProcessEnvironment ForOtherPrograms();

// Opens a file, a folder or a web address with the desktop's program for it
// (xdg-open), in ForOtherPrograms()'s environment; false when it could not
// be started.
bool OpenWithDesktop(const QUrl &url);

// Sends every QDesktopServices::openUrl of the file, web and mail addresses
// through OpenWithDesktop(), so that Qt's own openings hand on the same
// environment. Call once the application object exists.
void RouteDesktopOpenings();
}
