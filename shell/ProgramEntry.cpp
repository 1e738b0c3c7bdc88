#include "ProgramEntry.h"

#include "AboutDlg.h"
#include "Application.h"
#include "CaretBlink.h"
#include "CommandLine.h"
#include "CommandOutput.h"
#include "Files.h"
#include "FontWarmUp.h"
#include "KeyboardContextMenu.h"
#include "CsvCommands.h"
#include "LicenceCommands.h"
#include "Fonts.h"
#include "MainForm.h"
#include "OptionsDlg.h"
#include "ProgramStyle.h"
#include "ChildEnvironment.h"
#include "ProjectDefinition.h"
#include "SecretFields.h"
#include "VersionInfo.h"
#include "WindowPixels.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <vector>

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

// --help, --version, a wrong command line and the licence and spreadsheet commands answer on
// the standard streams without a display. The version comes from the
// program's own version resource, as the About box's.
bool answeredWithoutWindow(const CommandLine &line, int *exitCode)
{
    switch (line.What) {
    case CommandLine::Request::Run:
        return false;
    case CommandLine::Request::Help:
        std::fputs(line.Usage().toLocal8Bit().constData(), stdout);
        *exitCode = 0;
        return true;
    case CommandLine::Request::Error:
        // The message quotes the argument, which may hold anything a terminal would act on.
        CommandOutput::Print(stderr, QStringLiteral("brimvale_license_manager: %1 (see --help)\n").arg(line.Error));
        *exitCode = 2;
        return true;
    case CommandLine::Request::Version:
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
    case CommandLine::Request::ExportCsv:
    case CommandLine::Request::ImportCsv:
        *exitCode = CsvCommands::Run(line);
        return true;
    default:
        *exitCode = LicenceCommands::Run(line);
        return true;
    }
}

bool environmentNames(const char *variable) { return !qEnvironmentVariableIsEmpty(variable); }

// Without any display to show on, Qt would end in its own platform-plugin
// message and an abort.
bool displayGiven(const CommandLine &line)
{
    return line.QtPlatformGiven || environmentNames("DISPLAY") || environmentNames("WAYLAND_DISPLAY")
        || environmentNames("QT_QPA_PLATFORM");
}
}

int RunProgram(int argc, char **argv)
{
    // Every option is read here, once, before anything needs a display.
    const CommandLine line = CommandLine::Parse(argumentsOf(argc, argv));
    int exitCode = 0;
    if (answeredWithoutWindow(line, &exitCode))
        return exitCode;
    if (!displayGiven(line)) {
        std::fputs("brimvale_license_manager: there is no display to show the window on "
                   "(set DISPLAY or WAYLAND_DISPLAY, or give -platform)\n",
                   stderr);
        return 1;
    }
    // The application object gets Qt's own options from before "--" and
    // nothing else, so that no file name is taken for one of them.
    std::vector<char *> qtArguments{argv[0]};
    for (const int index : line.QtArguments)
        qtArguments.push_back(argv[index + 1]);
    qtArguments.push_back(nullptr);
    int qtArgumentCount = int(qtArguments.size()) - 1;

    // The main menu belongs to the frame window. A desktop-wide menu bar would
    // also cost a blocking query on the session bus at every start, which
    // stalls the start for as long as the bus is slow to answer.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // Before the application connects to the accessibility bus, which asks
    // for the application's name.
    Application::SetTitle(QStringLiteral("Brimvale License Manager"));
    if (!turnedOff("BRIMVALE_X_SHARED_MEMORY"))
        SendWindowPixelsOverConnection();
    // The fonts load while the application connects to the display.
    WarmApplication app(qtArgumentCount, qtArguments.data(), !turnedOff("BRIMVALE_NO_FONT_WARM_UP"));
    // The desktop entry's name: a Wayland desktop finds the icon and groups
    // the windows with the launcher by it (the help viewer's too).
    QGuiApplication::setDesktopFileName(QStringLiteral("brimvale-license-manager"));
    SetUpApplicationLook();
    // Passphrase fields send no text over the accessibility bus.
    SecretFields::InstallAccessibility();
    // A file manager or browser opened from here gets the environment the program got.
    ChildEnvironment::RouteDesktopOpenings();
    std::unique_ptr<CaretBlink> caretBlink;
    if (!turnedOff("BRIMVALE_NO_CARET_IDLE"))
        caretBlink = std::make_unique<CaretBlink>();
    KeyboardContextMenu keyboardContextMenu;
    // The program ends through Exit or the main window's close handling only,
    // never because a dialog shown before the main window was closed.
    QApplication::setQuitOnLastWindowClosed(false);

    StartupFiles = line.Files;

    try {
        Application::SetHelpFile(QStringLiteral("Brimvale System.chm"));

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
