// Saving, opening and backing up the project of one License Project window.
#include "ProjectProperties.h"

#include "ui_ProjectProperties.h"

#include "DurableWrite.h"
#include "Files.h"
#include "MessageBoxes.h"
#include "Options.h"
#include "RecentProjects.h"

#include <QFileInfo>

namespace {
const QString kProjectExt = QStringLiteral(".lpj");

// Temporary files that killed saves of the project or of its back-up left
// beside them go when the project is next opened or saved.
void clearLeftovers(const QString &project)
{
    DurableWrite::ClearLeftovers(project);
    if (!Options.BUExt.isEmpty())
        DurableWrite::ClearLeftovers(Files::ChangeFileExt(project, Options.BUExt));
}

QString pathOf(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}
}

QString TFormProjectProperties::ProposedFileName() const
{
    QString stem = Files::ExtractFileName(m_projectFileName);
    stem = stem.left(stem.size() - Files::ExtractFileExt(stem).size());
    if (stem.isEmpty())
        stem = ui->EditProductName->text().trimmed();
    stem.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (stem.trimmed().isEmpty())
        stem = QStringLiteral("License Project");
    return stem + kProjectExt;
}

QString TFormProjectProperties::ProjectFolder() const
{
    return m_projectFileName.isEmpty() ? QString() : QFileInfo(m_projectFileName).absolutePath();
}

void TFormProjectProperties::BackUpProjectFile(const QString &fileName)
{
    if (Options.BULicenses && Files::FileExists(fileName))
        Files::CopyFileReplacing(fileName, Files::ChangeFileExt(fileName, Options.BUExt));
}

bool TFormProjectProperties::MayReplace(const QString &target) const
{
    return target == m_projectFileName || ::MayReplace(target);
}

bool TFormProjectProperties::Save() { return SaveProjectToFile(m_projectFileName); }

bool TFormProjectProperties::SaveProjectToFile(const QString &fileName)
{
    QString target = fileName;
    if (!target.isEmpty()) {
        if (Files::ExtractFileExt(target) != kProjectExt)
            target = Files::ChangeFileExt(target, kProjectExt);
    } else {
        SaveDialog1.FileName = ProposedFileName();
        SaveDialog1.InitialDir = ProjectFolder();
        if (!SaveDialog1.Execute(this))
            return false;
        // The name chosen here is used as it is.
        target = SaveDialog1.FileName;
    }
    // Another file under the name that is really written is replaced only
    // when the user says so.
    if (!MayReplace(target))
        return false;
    StoreLicFile(*LicFile);
    // Saved under another name, the project is a copy: another project, which
    // gets an id of its own when it first issues a licence. The licences stay
    // with the file they were issued from.
    const bool copy = !m_projectFileName.isEmpty() && pathOf(target) != pathOf(m_projectFileName);
    const TLicFile saved = copy ? LicFile->AsCopy() : *LicFile;
    BackUpProjectFile(target);
    saved.SaveToFile(target);
    *LicFile = saved;
    clearLeftovers(target);
    SetProjectFileName(target);
    RecentProjects.Add(QFileInfo(target).absoluteFilePath());
    MessageBoxes::ShowInformation(QStringLiteral("License Project Saved"));
    SetDirty(false);
    return true;
}

void TFormProjectProperties::OpenProjectFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    LicFile->LoadFromFile(fileName);
    clearLeftovers(fileName);
    ShowLicFile(*LicFile);
    SetProjectFileName(fileName);
    RecentProjects.Add(QFileInfo(fileName).absoluteFilePath());
}

void TFormProjectProperties::BitBtnSaveClick()
{
    try {
        if (Files::FileExists(m_projectFileName)) {
            Save();
        } else {
            SaveDialog1.FileName = Files::ExtractFileName(m_projectFileName);
            SaveDialog1.InitialDir = ProjectFolder();
            if (SaveDialog1.Execute(this))
                SaveProjectToFile(SaveDialog1.FileName);
        }
    } catch (...) {
        MessageBoxes::ShowError(QStringLiteral("Save Failed"));
    }
}

// The one prompt for a changed project, whether its own window closes or the
// main window (or Window, Close All) closes them all: false when the user
// wanted the changes saved and they were not.
bool TFormProjectProperties::FormClose()
{
    if (m_dirty && Options.PromptDirty) {
        if (MessageBoxes::ConfirmYesNo(QStringLiteral("Save Changes to: ") + Caption() + QLatin1Char('?')))
            return Save();
    }
    return true;
}
