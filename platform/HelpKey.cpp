/*
 * Connects F1 in a dialog, and help commands for context menus, to one routine that opens a help
 * topic by its context id through HtmlHelp.
 */
#include "HelpKey.h"

#include "Application.h"
#include "Files.h"
#include "HtmlHelp.h"

#include <QAction>
#include <QWidget>

namespace {
void showTopic(int contextId)
{
    // The help file lies beside the executable, as for the main window's Help.
    Files::SetCurrentDir(Application::ExeDir());
    HtmlHelp(Application::MainForm(), Application::HelpFile(), HH_HELP_CONTEXT, quintptr(contextId));
}
}

void AddHelpKey(QWidget *dialog, int contextId)
{
    auto *key = new QAction(dialog);
    key->setObjectName(QStringLiteral("HelpKey"));
    key->setShortcut(QKeySequence(Qt::Key_F1));
    // WindowShortcut fires F1 while any widget in the dialog's window has focus.
    key->setShortcutContext(Qt::WindowShortcut);
    // The id is copied into the lambda; with dialog as context, the connection ends with the
    // dialog.
    QObject::connect(key, &QAction::triggered, dialog, [contextId] { showTopic(contextId); });
    dialog->addAction(key);
}

QAction *HelpCommand(QWidget *owner, const QString &text, int contextId)
{
    auto *command = new QAction(text, owner);
    command->setObjectName(QStringLiteral("ActionHelpTopic"));
    QObject::connect(command, &QAction::triggered, owner, [contextId] { showTopic(contextId); });
    return command;
}
