#include "FileDialogs.h"

#include "Files.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

QString FileDialog::QtFilter() const
{
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        if (!description.contains(QLatin1Char('(')))
            description += QStringLiteral(" (") + patterns + QLatin1Char(')');
        filters << description;
    }
    return filters.join(QStringLiteral(";;"));
}

namespace {
QString g_lastFolder;
}

QString FileDialog::StartFolder() const
{
    if (!InitialDir.isEmpty())
        return InitialDir;
    if (!g_lastFolder.isEmpty())
        return g_lastFolder;
    const QString current = QDir::currentPath();
    if (QDir(current) == QDir(QCoreApplication::applicationDirPath()))
        return QDir::homePath();
    return current;
}

bool FileDialog::Execute(QWidget *parent)
{
    QFileDialog dialog(parent ? parent : QApplication::activeWindow(), Title);
    dialog.setObjectName(m_kind == Kind::Open ? QStringLiteral("OpenDialog") : QStringLiteral("SaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(m_kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The open dialog hands back names that do not exist; the open then fails.
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = QtFilter().split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(FilterIndex - 1, filters.constFirst()));
    }
    if (!DefaultExt.isEmpty())
        dialog.setDefaultSuffix(DefaultExt);
    dialog.setDirectory(StartFolder());
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    if (!filters.isEmpty())
        FilterIndex = qMax(1, int(filters.indexOf(dialog.selectedNameFilter())) + 1);
    g_lastFolder = QFileInfo(FileName).absolutePath();
    return true;
}
