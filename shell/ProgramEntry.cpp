#include "ProgramEntry.h"

#include "AboutDlg.h"
#include "Application.h"
#include "CaretBlink.h"
#include "CommandLine.h"
#include "Files.h"
#include "FontWarmUp.h"
#include "KeyboardContextMenu.h"
#include "Fonts.h"
#include "MainForm.h"
#include "OptionsDlg.h"
#include "ProgramStyle.h"
#include "ProjectDefinition.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace {
// Destroys the long-lived windows in the reverse order of their creation.
struct LongLivedWindows {
    std::unique_ptr<TFormMain> main;
    std::unique_ptr<TFormOptions> options;
    std::unique_ptr<TFormAbout> about;
    ~LongLivedWindows()
    {
        about.reset();
        FormAbout = nullptr;
        options.reset();
        FormOptions = nullptr;
        main.reset();
    }
};
}

void SetUpApplicationLook()
{
    QApplication::setStyle(new ProgramStyle);
    // One font for every window, resolved once.
    QApplication::setFont(Fonts::DialogFont());
}

namespace {
// The start-up devices can each be turned off from the environment, so that
// bench/run can measure what each of them saves.
bool turnedOff(const char *variable) { return qEnvironmentVariableIntValue(variable) == 1; }

// The arguments as the system gave them: a file name that is not UTF-8 keeps
// its bytes (Files::DecodeName), where QCoreApplication::arguments() would
// turn them into U+FFFD for good.
QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << Files::DecodeName(QByteArray(argv[i]));
    return arguments;
}

// --help and --version answer on standard output without a display. The
// version comes from the program's own version resource, as the About box's.
bool answeredWithoutWindow(const CommandLine &line, int *exitCode)
{
    if (line.What == CommandLine::Request::Help) {
        std::fputs(line.Usage().toLocal8Bit().constData(), stdout);
        *exitCode = 0;
        return true;
    }
    if (line.What != CommandLine::Request::Version)
        return false;
    try {
        TVersionInfo version;
        version.FileName = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        std::printf("%s %s\n", qPrintable(version.GetProductName()), qPrintable(version.GetFileVersion()));
        *exitCode = 0;
    } catch (const Exception &error) {
        std::fprintf(stderr, "brimvale_license_manager: %s\n", qPrintable(error.Message()));
        *exitCode = 1;
    }
    return true;
}
}

int RunProgram(int argc, char **argv)
{
    int exitCode = 0;
    if (answeredWithoutWindow(CommandLine::Parse(argumentsOf(argc, argv)), &exitCode))
        return exitCode;

    // The main menu belongs to the frame window. A desktop-wide menu bar would
    // also cost a blocking query on the session bus at every start, which
    // stalls the start for as long as the bus is slow to answer.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // The fonts load while the application connects to the display.
    WarmApplication app(argc, argv, !turnedOff("BRIMVALE_NO_FONT_WARM_UP"));
    SetUpApplicationLook();
    std::unique_ptr<CaretBlink> caretBlink;
    if (!turnedOff("BRIMVALE_NO_CARET_IDLE"))
        caretBlink = std::make_unique<CaretBlink>();
    KeyboardContextMenu keyboardContextMenu;
    // The program ends through Exit or the main window's close handling only,
    // never because a dialog shown before the main window was closed.
    QApplication::setQuitOnLastWindowClosed(false);

    // Read again without the options that the application object took for
    // itself: it takes them out of argc and argv.
    const CommandLine line = CommandLine::Parse(argumentsOf(argc, argv));
    if (line.What == CommandLine::Request::Error) {
        std::fprintf(stderr, "brimvale_license_manager: %s\n%s", qPrintable(line.Error), qPrintable(line.Usage()));
        return 2;
    }
    StartupFiles = line.Files;

    try {
        Application::SetHelpFile(QStringLiteral("Brimvale System.chm"));
        Application::SetTitle(QStringLiteral("Brimvale License Manager"));

        LongLivedWindows windows;
        windows.main = std::make_unique<TFormMain>();
        FormMain = windows.main.get();
        Application::SetMainForm(FormMain);
        windows.options = std::make_unique<TFormOptions>(FormMain);
        FormOptions = windows.options.get();
        windows.about = std::make_unique<TFormAbout>(FormMain);
        FormAbout = windows.about.get();
        // Without the dialogs built only when shown: the controls of the
        // options dialog and the About box, and a welcome dialog, made now.
        if (turnedOff("BRIMVALE_EAGER_DIALOGS")) {
            windows.options->ensurePolished();
            windows.about->ensurePolished();
            TProjectDefinitionDlg welcome;
        }

        Application::EndOnTerminationSignal();
        FormMain->showMaximized();
        QApplication::exec();
    } catch (...) {
        Application::ShowException(Exception(MessageOf(std::current_exception())));
    }
    return 0;
}
