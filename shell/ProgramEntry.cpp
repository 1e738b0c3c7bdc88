#include "ProgramEntry.h"

#include "AboutDlg.h"
#include "Application.h"
#include "CaretBlink.h"
#include "FontWarmUp.h"
#include "KeyboardContextMenu.h"
#include "Fonts.h"
#include "MainForm.h"
#include "OptionsDlg.h"
#include "ProgramStyle.h"

#include <QApplication>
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

int RunProgram(int argc, char **argv)
{
    // The main menu belongs to the frame window. A desktop-wide menu bar would
    // also cost a blocking query on the session bus at every start, which
    // stalls the start for as long as the bus is slow to answer.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // The fonts load while the application connects to the display.
    std::future<void> fontsLoading = FontWarmUp::Start();
    QApplication app(argc, argv);
    // Declared after the application object, so that it waits for any font
    // work still running before that object goes.
    std::future<void> fonts = std::move(fontsLoading);
    SetUpApplicationLook();
    CaretBlink caretBlink;
    KeyboardContextMenu keyboardContextMenu;
    // The program ends through Exit or the main window's close handling only,
    // never because a dialog shown before the main window was closed.
    QApplication::setQuitOnLastWindowClosed(false);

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

        Application::EndOnTerminationSignal();
        FormMain->showMaximized();
        QApplication::exec();
    } catch (...) {
        Application::ShowException(Exception(MessageOf(std::current_exception())));
    }
    return 0;
}
