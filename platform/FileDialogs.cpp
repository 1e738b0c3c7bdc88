#include "FileDialogs.h"

#include "Files.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <sys/stat.h>

QString FileDialog::QtFilter() const
{
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns)
            pattern = pattern.trimmed();
        if (!description.contains(QLatin1Char('(')))
            description += QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        // "*.*" means every file, a name without a period too; Qt's "*.*"
        // wants a period. The dialog shows the description only (its
        // HideNameFilterDetails), and matches the patterns in the last brackets.
        for (QString &pattern : patterns)
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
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

void FileDialog::Configure(QFileDialog &dialog) const
{
    dialog.setWindowTitle(Title);
    dialog.setObjectName(m_kind == Kind::Open   ? QStringLiteral("OpenDialog")
                         : m_kind == Kind::Save ? QStringLiteral("SaveDialog")
                                                : QStringLiteral("FolderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(m_kind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (m_kind == Kind::Folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setDirectory(FileName.isEmpty() ? StartFolder() : FileName);
        return;
    }
    // The open dialog hands back names that do not exist; the open then fails.
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = QtFilter().split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // With the details hidden, selectNameFilter looks the filter's patterns
        // up among the shown descriptions and finds none: choose it in the
        // list of file types instead, as a user does.
        const int index = FilterIndex >= 1 && FilterIndex <= filters.size() ? FilterIndex - 1 : 0;
        if (auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
            types->setCurrentIndex(index);
            emit types->activated(index);
        }
    }
    if (!DefaultExt.isEmpty())
        dialog.setDefaultSuffix(DefaultExt);
    dialog.setDirectory(StartFolder());
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
}

bool FileDialog::Execute(QWidget *parent)
{
    QFileDialog dialog(parent ? parent : QApplication::activeWindow());
    Configure(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    // The file type left chosen, by its place in the list: with the details
    // hidden, the dialog names it by its shown description alone.
    const auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    if (types && types->currentIndex() >= 0 && !dialog.nameFilters().isEmpty())
        FilterIndex = types->currentIndex() + 1;
    g_lastFolder = m_kind == Kind::Folder ? FileName : QFileInfo(FileName).absolutePath();
    return true;
}

bool MayReplace(const QString &fileName)
{
    struct stat st;
    const QByteArray name = QFile::encodeName(fileName);
    if (fileName.isEmpty() || ::lstat(name.constData(), &st) != 0)
        return true;
    if (S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode)))
        return true;
    return MessageBoxes::ConfirmYesNo(QStringLiteral("\"%1\" already exists.\nDo you want to replace it?").arg(fileName));
}
