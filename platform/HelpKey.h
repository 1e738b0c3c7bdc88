#pragma once

class QAction;
class QString;
class QWidget;

// F1 in a dialog opens the dialog's topic (a context id of help/context_ids.h)
// in the program's help file. The main window's F1 does not reach a modal
// dialog, so each dialog with a topic has a key of its own.
void AddHelpKey(QWidget *dialog, int contextId);

// A command that opens a topic of the help file, for a context menu.
QAction *HelpCommand(QWidget *owner, const QString &text, int contextId);
