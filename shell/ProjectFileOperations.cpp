// Saving, opening and backing up the project of one License Project window.
#include "ProjectProperties.h"

#include "ui_ProjectProperties.h"

#include "Files.h"
#include "MessageBoxes.h"
#include "Options.h"

namespace {
const QString kProjectExt = QStringLiteral(".lpj");
}

QString TFormProjectProperties::ProposedFileName() const
{
    QString stem = Files::ExtractFileName(ProjectFileName);
    stem = stem.left(stem.size() - Files::ExtractFileExt(stem).size());
    if (stem.isEmpty())
        stem = ui->EditProductName->text().trimmed();
    stem.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (stem.trimmed().isEmpty())
        stem = QStringLiteral("License Project");
    return stem + kProjectExt;
}

void TFormProjectProperties::BackUpProjectFile(const QString &fileName)
{
    if (Options.BULicenses && Files::FileExists(fileName))
        Files::CopyFileReplacing(fileName, Files::ChangeFileExt(fileName, Options.BUExt));
}

bool TFormProjectProperties::SaveProjectToFile(const QString &fileName)
{
    if (!fileName.isEmpty()) {
        StoreLicFile(*LicFile);
        QString target = fileName;
        if (Files::ExtractFileExt(target) != kProjectExt)
            target = Files::ChangeFileExt(target, kProjectExt);
        BackUpProjectFile(target);
        LicFile->SaveToFile(target);
        SetProjectFileName(target);
    } else {
        SaveDialog1.FileName = ProposedFileName();
        if (!SaveDialog1.Execute(this))
            return false;
        const QString chosen = SaveDialog1.FileName;
        StoreLicFile(*LicFile);
        BackUpProjectFile(chosen);
        LicFile->SaveToFile(chosen);
        SetProjectFileName(chosen);
    }
    MessageBoxes::ShowInformation(QStringLiteral("License Project Saved"));
    Dirty = false;
    return true;
}

void TFormProjectProperties::OpenProjectFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    LicFile->LoadFromFile(fileName);
    ShowLicFile(*LicFile);
    SetProjectFileName(fileName);
}

void TFormProjectProperties::BitBtnSaveClick()
{
    try {
        if (Files::FileExists(ProjectFileName)) {
            SaveProjectToFile(ProjectFileName);
        } else {
            SaveDialog1.FileName = Files::ExtractFileName(ProjectFileName);
            if (SaveDialog1.Execute(this))
                SaveProjectToFile(SaveDialog1.FileName);
        }
    } catch (...) {
        MessageBoxes::ShowError(QStringLiteral("Save Failed"));
    }
}

bool TFormProjectProperties::FormClose()
{
    if (Dirty && Options.PromptDirty) {
        if (MessageBoxes::ConfirmYesNo(QStringLiteral("Save Changes to: ") + windowTitle() + QLatin1Char('?')))
            return SaveProjectToFile(ProjectFileName);
    }
    return true;
}
