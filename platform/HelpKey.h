#pragma once

class QWidget;

// F1 in a dialog opens the dialog's topic (a context id of help/context_ids.h)
// in the program's help file. The main window's F1 does not reach a modal
// dialog, so each dialog with a topic has a key of its own.
void AddHelpKey(QWidget *dialog, int contextId);
