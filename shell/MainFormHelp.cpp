// The main window's help: the Help command and the tool buttons' pop-up texts.
#include "MainForm.h"

#include "Application.h"
#include "Files.h"
#include "ProjectProperties.h"
#include "Resources.h"

#include <QToolButton>

void TFormMain::MakeHelpPopup(HH_POPUP &popup, int textId, QWidget *control)
{
    const QPoint anchor(control->x() + control->width() / 2, control->y());
    const QPoint onScreen = control->parentWidget() ? control->parentWidget()->mapToGlobal(anchor) : anchor;
    popup = HH_POPUP();
    popup.pszText = Resources::LoadString(textId);
    popup.pt = onScreen;
}

void TFormMain::ShowHelpPopup(int textId, QWidget *control)
{
    HH_POPUP popup;  // owns the text until the pop-up has been made
    MakeHelpPopup(popup, textId, control);
    HtmlHelp(Application::MainForm(), QString(), HH_DISPLAY_TEXT_POPUP, reinterpret_cast<quintptr>(&popup));
}

void TFormMain::ToolButtonNewContextPopup() { ShowHelpPopup(1702, ToolButtonNew); }
void TFormMain::ToolButtonOpenContextPopup() { ShowHelpPopup(1703, ToolButtonOpen); }
void TFormMain::ToolButtonSaveContextPopup() { ShowHelpPopup(1704, ToolButtonSave); }
void TFormMain::ToolButtonOptionsContextPopup() { ShowHelpPopup(1707, ToolButtonOptions); }
void TFormMain::ToolButtonHelpContextPopup() { ShowHelpPopup(1701, ToolButtonHelp); }

void TFormMain::ActionHelpExecute()
{
    // The help file lies beside the executable; a failure here is ignored.
    Files::SetCurrentDir(Application::ExeDir());
    const TFormProjectProperties *window = ActiveProjectWindow();
    if (!window) {
        HtmlHelp(Application::MainForm(), Application::HelpFile(), HH_DISPLAY_TOC, 0);
        return;
    }
    // A page without a topic of its own shows nothing.
    if (const int context = window->HelpContext())
        HtmlHelp(Application::MainForm(), Application::HelpFile(), HH_HELP_CONTEXT, quintptr(context));
}
