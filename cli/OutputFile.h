#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Where a command may write its output file (-o). One policy for every command:
//  - an existing name (a file, or a link, even one that leads nowhere) is
//    replaced only when the user said --force;
//  - nothing is ever written into the key folder or a folder below it, nor
//    over a file the command reads, not even with --force.
// Names are compared as the system finds them: links followed (the last one
// of a name and those of its folders), then by device and inode, so that a
// link, a hard link or a bind mount leads nowhere it may not.
namespace OutputFile {

struct Verdict
{
    enum Kind {
        Allowed,
        Exists,       // the name is taken, and --force was not given (a file error)
        NotAFile,     // a folder or a device is at the name
        NoFolder,     // the folder it would go in does not exist
        InKeyFolder,  // it would land in the key folder
        IsInput,      // it is a file the command reads
    };
    Kind What = Allowed;
    QString Message;  // "NAME: what is wrong", for standard error
    QString Input;    // with IsInput: the input it is
    explicit operator bool() const { return What == Allowed; }
};

// Whether fileName may be written; inputs are the files the command reads
// ("-" and empty names are skipped), keyFolder the signing keys' folder.
Verdict Check(const QString &fileName, const QStringList &inputs, const QString &keyFolder, bool replace);

// Whether folder is keyFolder or a folder below it, links followed, compared
// by device and inode (false when either does not exist).
bool InKeyFolder(const QString &folder, const QString &keyFolder);

// Writes bytes to fileName whole or not at all (DurableWrite). Without
// replace, a file that appeared at the name since Check is not replaced either.
// Throws Exception naming the file.
void Write(const QString &fileName, const QByteArray &bytes, bool replace);
}
