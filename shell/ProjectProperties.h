#pragma once

#include "FileDialogs.h"
#include "LicFile.h"

#include <QWidget>
#include <memory>

class QLineEdit;
namespace Ui { class TFormProjectProperties; }

// The License Project window: one MDI child per open project. The General
// page's fields and LicFile are two copies of the project: typing changes the
// fields, StoreLicFile and ShowLicFile copy between them.
class TFormProjectProperties : public QWidget
{
    Q_OBJECT
public:
    // owner is the main window; the pop-up help shows only under it.
    explicit TFormProjectProperties(QWidget *owner);
    ~TFormProjectProperties() override;

    std::unique_ptr<TLicFile> LicFile;
    FileDialog SaveDialog1{FileDialog::Kind::Save};

    // The project's file; empty for a project never saved.
    const QString &ProjectFileName() const { return m_projectFileName; }
    // The caption as the user reads it (windowTitle() holds it escaped for Qt).
    const QString &Caption() const { return m_caption; }
    // A field changed since creation, open or save; DirtyChanged tells when that flips.
    bool Dirty() const { return m_dirty; }
    void SetDirty(bool dirty);
    // The help topic of the page on display; 0 for a page without one.
    int HelpContext() const;

    enum class Direction { Forward, Backward };

    // Copies the document's ten properties into the edits.
    void ShowLicFile(const TLicFile &licFile);
    // Copies the edits into the document through its setters.
    void StoreLicFile(TLicFile &licFile) const;
    // A new name becomes the project's file name and its caption.
    void SetProjectFileName(const QString &fileName);
    void PageChangeControl(Direction direction);

    // Saves the project under its own file name, or through SaveDialog1 when it
    // was never saved. False when the user cancelled that dialog; throws on failure.
    bool Save();
    // Saves the project to fileName (".lpj" forced), or through SaveDialog1 when
    // fileName is empty. False when the user cancelled that dialog; throws on failure.
    bool SaveProjectToFile(const QString &fileName);
    // Loads fileName into the window; nothing happens for an empty name. Throws on failure.
    void OpenProjectFile(const QString &fileName);
    // Copies an existing project file to its back-up name when back-ups are on.
    static void BackUpProjectFile(const QString &fileName);
    // True when target may be written: it is this window's own file, it does
    // not exist, or the user agrees to replace it.
    bool MayReplace(const QString &target) const;
    // A bare file name with the extension ".lpj" to propose in save dialogs.
    QString ProposedFileName() const;
    // The folder of the project's file, where its save dialogs start; empty
    // for a project never saved.
    QString ProjectFolder() const;

    void ButtonNextClick();
    void ButtonBackClick();
    void BitBtnSaveClick();
    void BitBtnAbortChangesClick();
    void ButtonPropertiesHelpClick();
    // Pop-up texts of the General page's groups; only under the main window.
    void GroupBox14ContextPopup();
    void GroupBox1ContextPopup();
    void GroupBox8ContextPopup();
    // The close prompt: true when the window may close.
    bool FormClose();

signals:
    void DirtyChanged(bool dirty);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showHelpPopup(int textId, QWidget *control);
    // A field's text with characters no field may hold (TLicFile's rule) loses
    // them, and the user is told which field and what.
    void keepFieldRule(QLineEdit *edit, const QString &label, const QString &text);

    std::unique_ptr<Ui::TFormProjectProperties> ui;
    QWidget *m_owner;
    QString m_projectFileName;
    QString m_caption;
    bool m_dirty = false;
};
