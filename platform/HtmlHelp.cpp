#include "HtmlHelp.h"

#include "HelpPopup.h"
#include "HelpViewer.h"

void HtmlHelp(QWidget *owner, const QString &file, int command, quintptr data)
{
    Q_UNUSED(owner);
    switch (command) {
    case HH_DISPLAY_TOC:
        HelpViewer::Instance()->ShowContents(file);
        break;
    case HH_HELP_CONTEXT:
        HelpViewer::Instance()->ShowContext(file, quint32(data));
        break;
    case HH_DISPLAY_TEXT_POPUP:
        if (const auto *popup = reinterpret_cast<const HH_POPUP *>(data)) {
            auto *window = new HelpPopup(*popup);
            window->show();
            window->setFocus();
        }
        break;
    default:
        break;
    }
}
