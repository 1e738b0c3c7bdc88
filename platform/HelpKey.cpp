#include "HelpKey.h"

#include "Application.h"
#include "Files.h"
#include "HtmlHelp.h"

#include <QAction>
#include <QWidget>

void AddHelpKey(QWidget *dialog, int contextId)
{
    auto *key = new QAction(dialog);
    key->setObjectName(QStringLiteral("HelpKey"));
    key->setShortcut(QKeySequence(Qt::Key_F1));
    key->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(key, &QAction::triggered, dialog, [contextId] {
        // The help file lies beside the executable, as for the main window's Help.
        Files::SetCurrentDir(Application::ExeDir());
        HtmlHelp(Application::MainForm(), Application::HelpFile(), HH_HELP_CONTEXT, quintptr(contextId));
    });
    dialog->addAction(key);
}
