/*
 * Builds the three messages shown when a licence must wait for its project to be saved. Each names
 * the project by its file name alone, without folders, or calls it the new project when the name
 * is empty. named differs from subject only by adding "which has no file yet," for SaveFirst's
 * question.
 */
#include "IssueWording.h"

#include <QFileInfo>

namespace {
QString named(const QString &projectFileName)
{
    return projectFileName.isEmpty() ? QStringLiteral("the new project, which has no file yet,")
                                     : QStringLiteral("\"%1\"").arg(QFileInfo(projectFileName).fileName());
}

QString subject(const QString &projectFileName)
{
    return projectFileName.isEmpty() ? QStringLiteral("the new project")
                                     : QStringLiteral("\"%1\"").arg(QFileInfo(projectFileName).fileName());
}
}

namespace IssueWording {
QString SaveFirst(const QString &projectFileName)
{
    return QStringLiteral("A license is made from the project as saved. Save %1 first?").arg(named(projectFileName));
}

QString NotIssuedChangesUnsaved(const QString &projectFileName)
{
    return QStringLiteral("No license was issued: %1 has changes that are not saved.").arg(subject(projectFileName));
}

QString NotIssuedNotSaved(const QString &projectFileName)
{
    return QStringLiteral("No license was issued: %1 was not saved.").arg(subject(projectFileName));
}
}
