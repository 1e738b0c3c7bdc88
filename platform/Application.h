#pragma once

#include "Exception.h"

#include <QString>
#include <functional>

class QWidget;

// The application object: title, help file, where the executable lives,
// the main form, termination and the standard exception display.
class Application
{
public:
    static QString Title();
    static void SetTitle(const QString &title);

    // Bare help file name; help commands resolve it against the current folder.
    static QString HelpFile();
    static void SetHelpFile(const QString &fileName);

    // Full path of the running executable and its folder (no trailing slash).
    static QString ExeName();
    static QString ExeDir();

    // Where a file of the program's own that it expects beside its executable
    // really is: there when it is there (a build folder), else where an
    // installation puts it, a helper program under libexec and data under
    // share, each in the package's folder, found from the executable's folder.
    // Given the path beside the executable; any other path comes back as it is.
    // When neither exists, the installed place if its folder does, else the
    // path given, so that a message names where the file was expected.
    enum class OwnFile { Program, Data };
    static QString LocateOwnFile(const QString &path, OwnFile kind);
    static QString LocateOwnFile(const QString &exeDir, const QString &path, OwnFile kind);

    // The first form created; the owner of application-wide windows.
    static QWidget *MainForm();
    static void SetMainForm(QWidget *form);

    // Ends the event loop at once: no window receives a close event.
    static void Terminate();
    // From now on SIGTERM ends the event loop as Terminate does.
    static void EndOnTerminationSignal();

    // Makes the last active pop-up of the application the foreground window.
    static void BringToFront();

    // The standard exception display: an error box with the message under the title.
    static void ShowException(const Exception &error);

    // Runs a handler that Qt called; nothing it throws may reach Qt's event loop.
    static void Guard(const std::function<void()> &handler);

    // A slot that runs object's handler under Guard.
    template <class Object> static std::function<void()> Guarded(Object *object, void (Object::*handler)())
    {
        return [object, handler] { Guard([object, handler] { (object->*handler)(); }); };
    }
};
