#pragma once

#include <QString>

// What the program says when a project must be saved before a licence is
// issued from it. A project is named by its file ("acme.lpj"); one never
// saved has no name yet and is called the new project, never by its
// window's caption, which names no file.
namespace IssueWording {
QString SaveFirst(const QString &projectFileName);
QString NotIssuedChangesUnsaved(const QString &projectFileName);
QString NotIssuedNotSaved(const QString &projectFileName);
}
