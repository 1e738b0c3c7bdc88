#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// A file dialog component: set it up, Execute() it, read FileName.
// Neither kind asks before replacing a file, and the open dialog also
// returns names of files that do not exist.
class FileDialog
{
public:
    // Folder: chooses an existing folder (Filter and DefaultExt do not apply).
    enum class Kind { Open, Save, Folder };
    explicit FileDialog(Kind kind) : m_kind(kind) {}

    QString Title;
    QString FileName;
    // "Description|pattern|Description|pattern", as the file dialogs take it.
    QString Filter;
    QString DefaultExt;
    // The folder to start in; empty: the folder used last in this run.
    QString InitialDir;
    // Which of Filter's filters is shown first, counting from 1; after
    // Execute, the one the user left chosen.
    int FilterIndex = 1;

    // Shows the dialog modally; true when the user confirmed a name.
    bool Execute(QWidget *parent = nullptr);

    // The filter in Qt's notation: "Description (pattern);;...", the
    // description as given (with its patterns when it names none) and then
    // the patterns that Qt matches.
    QString QtFilter() const;
    // Sets dialog up as Execute shows it.
    void Configure(QFileDialog &dialog) const;
    // Where the dialog starts: InitialDir, else the folder of the last name
    // confirmed in any file dialog of this run, else the current folder, but
    // never the program's own folder (the help commands make that current).
    QString StartFolder() const;

private:
    Kind m_kind;
};

// The one "replace?" question, which the file dialogs leave to whoever writes
// to the name chosen: true when nothing but a folder is at fileName, or when
// the user agrees to replace what is there. A link is something at the name,
// a link to nowhere too; a folder is not asked about (writing to it fails,
// saying so).
bool MayReplace(const QString &fileName);
