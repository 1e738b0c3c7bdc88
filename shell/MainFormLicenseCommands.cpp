// The main window's Licenses menu: signing keys, issuing a licence from the
// active project, the project's issued licences, checking a licence file and
// the verifier kit. Nothing here runs before its command is chosen.
#include "MainForm.h"

#include "Application.h"
#include "ContentWidth.h"
#include "Exception.h"
#include "IssueWording.h"
#include "KeyRing.h"
#include "License.h"
#include "LicenseDialogs.h"
#include "LicenseHistory.h"
#include "LicenseIssuer.h"
#include "MessageBoxes.h"
#include "OutputFile.h"
#include "ProjectProperties.h"
#include "VerifierKit.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>

namespace {
// Each choice is a caption followed by its pattern, all separated by bars: licence files first,
// then any file. Issuing a licence and verifying one both use it.
const QString kLicenseFilter = QStringLiteral("License Files (*.lic)|*.lic|Any File (*.*)|*.*");

// True when fileName may be written. Nothing may go into the signing keys' folder. An existing
// file needs a Yes from the user. Both key exports call this after their Save dialog and stop on
// false.
bool mayReplace(const QString &fileName)
{
    // Nothing is saved among the keys and the history, whatever the answer would be.
    if (OutputFile::InKeyFolder(QFileInfo(fileName).absolutePath(), KeyStore::DefaultFolder())) {
        MessageBoxes::ShowError(
            QStringLiteral("\"%1\" is in the folder of the signing keys, where nothing is saved. Choose another folder.")
                .arg(fileName));
        return false;
    }
    // A name with no file behind it needs no question, so the Yes/No box appears only for a file
    // that already exists.
    return !QFileInfo::exists(fileName)
        || MessageBoxes::ConfirmYesNo(QStringLiteral("\"%1\" already exists.\nDo you want to replace it?").arg(fileName));
}

// Keeps only the last part of the path, e.g. "C:/work/app.lic" gives "app.lic". Save dialogs get
// their folder separately through InitialDir.
QString shownName(const QString &fileName) { return QFileInfo(fileName).fileName(); }
}

// The key ring is made on the first command that needs it and is then kept for the rest of the
// run. Keys unlocked through it stay unlocked until Lock Keys.
KeyRing &TFormMain::Keys()
{
    if (!m_keyRing)
        m_keyRing = std::make_unique<KeyRing>();
    return *m_keyRing;
}

void TFormMain::ActionLicensesUpdate()
{
    // Issue and Issued Licenses need a project window; the other Licenses commands work without
    // one.
    const bool project = ActiveProjectWindow() != nullptr;
    ActionIssueLicense->setEnabled(project);
    ActionIssuedLicenses->setEnabled(project);
}

// Returns the chosen key's name. It returns an empty string when the store has no key or the user
// cancels, and every caller stops on that. With exactly one key, e.g. "main", that name comes back
// at once with no dialog.
QString TFormMain::chooseKey(const QString &purpose)
{
    const QStringList names = Keys().Store().Names();
    if (names.isEmpty()) {
        MessageBoxes::ShowInformation(
            QStringLiteral("There is no signing key yet. Make one with Licenses, New Signing Key... or import one."));
        return {};
    }
    if (names.size() == 1)
        return names.constFirst();
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("KeyChoiceDialog"));
    dialog.setWindowTitle(purpose);
    dialog.setLabelText(QStringLiteral("&Signing key:"));
    dialog.setComboBoxItems(names);
    dialog.setComboBoxEditable(false);
    ContentWidth::FitTitle(&dialog);
    // The key last used for issuing is preselected only while the store still holds it; otherwise
    // the combo box keeps its first entry.
    if (names.contains(m_lastIssueKey))
        dialog.setTextValue(m_lastIssueKey);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

void TFormMain::ActionNewKeyExecute()
{
    KeyStore &store = Keys().Store();
    NewKeyDialog dialog(this, store.Names());
    // On cancel the dialog is cleared before it goes out of scope. On acceptance the passphrase is
    // taken out of it before the key is made.
    if (dialog.exec() != QDialog::Accepted) {
        dialog.Clear();
        return;
    }
    const QString name = dialog.KeyName();
    const SecretBytes passphrase = dialog.TakePassphrase();
    try {
        // The wait cursor lives only inside the try block, so it is gone before either message box
        // appears.
        WaitCursor wait;
        store.Create(name, passphrase);
    } catch (const Exception &e) {
        MessageBoxes::ShowError(e.Message());
        return;
    }
    MessageBoxes::ShowInformation(
        QStringLiteral("Signing key \"%1\" made. Keep a back-up of it with Licenses, Export Signing Key..., "
                       "and keep its passphrase apart from the back-up.")
            .arg(name));
}

// Import first tries the file with asName empty. After a failure the loop can retry under a name
// the user types. It ends on success, on cancel, on an empty name, or when the error is shown.
void TFormMain::ActionImportKeyExecute()
{
    FileDialog open(FileDialog::Kind::Open);
    open.Title = QStringLiteral("Import Signing Key");
    open.Filter = QStringLiteral("Signing Keys (*.key)|*.key|Any File (*.*)|*.*");
    if (!open.Execute(this))
        return;
    KeyStore &store = Keys().Store();
    QString asName;
    for (;;) {
        try {
            const QString name = store.Import(open.FileName, asName);
            MessageBoxes::ShowInformation(QStringLiteral("Signing key \"%1\" imported.").arg(name));
            return;
        } catch (const Exception &e) {
            // A name that is taken may be given another; any other fault ends here.
            if (!asName.isEmpty() || !store.Names().isEmpty()) {
                bool ok = false;
                QInputDialog ask(this);
                ask.setObjectName(QStringLiteral("ImportNameDialog"));
                ask.setWindowTitle(QStringLiteral("Import Signing Key"));
                ask.setLabelText(e.Message() + QStringLiteral("\n\nImport it under another &name, or cancel:"));
                ask.setTextValue(asName);
                ok = ask.exec() == QDialog::Accepted;
                if (!ok || ask.textValue().isEmpty())
                    return;
                asName = ask.textValue();
                continue;
            }
            MessageBoxes::ShowError(e.Message());
            return;
        }
    }
}

// For key "main" the dialog proposes "main.key". The exported file stays sealed under the key's
// passphrase, so no passphrase is asked here.
void TFormMain::ActionExportKeyExecute()
{
    const QString name = chooseKey(QStringLiteral("Export Signing Key"));
    if (name.isEmpty())
        return;
    FileDialog save(FileDialog::Kind::Save);
    save.Title = QStringLiteral("Export Signing Key");
    save.Filter = QStringLiteral("Signing Keys (*.key)|*.key|Any File (*.*)|*.*");
    save.DefaultExt = QStringLiteral("key");
    save.FileName = name + QStringLiteral(".key");
    if (!save.Execute(this) || !mayReplace(save.FileName))
        return;
    Keys().Store().Export(name, save.FileName);
    MessageBoxes::ShowInformation(
        QStringLiteral("Signing key \"%1\" exported to \"%2\". It stays sealed under its passphrase: "
                       "importing it needs the same passphrase.")
            .arg(name, save.FileName));
}

void TFormMain::ActionExportPublicKeyExecute()
{
    const QString name = chooseKey(QStringLiteral("Export Public Key"));
    if (name.isEmpty())
        return;
    // Only the public half is read. Its key id is repeated in the closing message so the user can
    // match the file to the key.
    const PublicKey key = Keys().Store().Read(name).Public;
    FileDialog save(FileDialog::Kind::Save);
    save.Title = QStringLiteral("Export Public Key");
    save.Filter = QStringLiteral("PEM Public Key (*.pem)|*.pem|Raw Public Key in Base64 (*.txt)|*.txt");
    save.DefaultExt = QStringLiteral("pem");
    save.FileName = name + QStringLiteral(".pem");
    if (!save.Execute(this) || !mayReplace(save.FileName))
        return;
    // FilterIndex counts the filter's choices from 1, so 2 is "Raw Public Key in Base64". That
    // choice writes the Base64 text and a newline; any other choice writes PEM.
    const bool raw = save.FilterIndex == 2;
    WriteKitFile(save.FileName, raw ? key.Base64() + '\n' : key.Pem());
    MessageBoxes::ShowInformation(QStringLiteral("The public key of \"%1\" (key id %2) is saved in \"%3\".")
                                      .arg(name, key.KeyId(), save.FileName));
}

void TFormMain::ActionChangePassphraseExecute()
{
    const QString name = chooseKey(QStringLiteral("Change Passphrase"));
    if (name.isEmpty())
        return;
    KeyStore &store = Keys().Store();
    ChangePassphraseDialog dialog(this, name);
    // The same dialog is shown again after a wrong old passphrase, with the reason given by
    // ShowWrongOldPassphrase. Only WrongPassphrase is caught here; any other exception leaves the
    // method. Each try takes fresh passphrases out of the dialog.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) {
            dialog.Clear();
            return;
        }
        const SecretBytes oldPassphrase = dialog.TakeOldPassphrase();
        const SecretBytes newPassphrase = dialog.TakeNewPassphrase();
        try {
            WaitCursor wait;
            store.ChangePassphrase(name, oldPassphrase, newPassphrase);
            break;
        } catch (const WrongPassphrase &wrong) {
            dialog.ShowWrongOldPassphrase(wrong.Message());
        }
    }
    MessageBoxes::ShowInformation(QStringLiteral("The passphrase of \"%1\" is changed.").arg(name));
}

void TFormMain::ActionLockKeysExecute()
{
    // Locking keys never unlocked must not start libsodium just to do nothing.
    if (m_keyRing)
        m_keyRing->Lock();
    MessageBoxes::ShowInformation(QStringLiteral("The signing keys are locked. Each asks for its passphrase again when next used."));
}

// Returns the store's key names. When there are none the user is told, and the caller stops on the
// empty list.
QStringList TFormMain::signingKeyNames()
{
    const QStringList names = Keys().Store().Names();
    if (names.isEmpty())
        MessageBoxes::ShowInformation(
            QStringLiteral("There is no signing key yet. Make one with Licenses, New Signing Key... or import one."));
    return names;
}

// Returns the unlocked key, or null when the terms dialog is cancelled or Unlock gives null. The
// key name is remembered only after a successful unlock, so chooseKey and the next issue preselect
// it.
const UnlockedKey *TFormMain::askTermsAndUnlock(IssueLicenseDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    const UnlockedKey *key = Keys().Unlock(dialog.KeyName(), this);
    if (key)
        m_lastIssueKey = dialog.KeyName();
    return key;
}

// Checks come before anything is asked. First the open window, then an unsaved or never-saved
// project, then the issuer's refusal, then the key names. Only then come the terms and passphrase,
// the target file, and the issue itself.
void TFormMain::ActionIssueLicenseExecute()
{
    TFormProjectProperties *window = ActiveProjectWindow();
    if (!window)
        throw Exception(QStringLiteral("No License Project is open."));
    // The licence is made from the file, so the window must match it first.
    if (window->Dirty() || window->ProjectFileName().isEmpty()) {
        const QString file = window->ProjectFileName();
        if (!MessageBoxes::ConfirmYesNo(IssueWording::SaveFirst(file))) {
            MessageBoxes::ShowInformation(IssueWording::NotIssuedChangesUnsaved(file));
            return;
        }
        // Save may open Save As, be cancelled, or fail with its own message. The window is
        // therefore checked again after it.
        ActionSaveProjectExecute();
        if (window->Dirty() || window->ProjectFileName().isEmpty()) {
            MessageBoxes::ShowInformation(IssueWording::NotIssuedNotSaved(file));
            return;
        }
    }
    // A project that cannot be issued from says so before any terms or passphrase are asked.
    {
        // The saved file is read into a separate TLicFile. The refusal is judged on what will be
        // issued, not on the window's document.
        TLicFile saved;
        saved.LoadFromFile(window->ProjectFileName());
        const QString refusal = LicenseIssuer::Refusal(saved, window->ProjectFileName());
        if (!refusal.isEmpty()) {
            MessageBoxes::ShowError(refusal);
            return;
        }
    }
    KeyRing &keys = Keys();
    const QStringList names = signingKeyNames();
    if (names.isEmpty())
        return;
    IssueLicenseDialog dialog(this, window->LicFile->HostProductName(), names, m_lastIssueKey);
    const UnlockedKey *key = askTermsAndUnlock(dialog);
    if (!key)
        return;

    // Named after its project, with a number when that name is taken.
    FileDialog save(FileDialog::Kind::Save);
    save.Title = QStringLiteral("Save License File");
    save.Filter = kLicenseFilter;
    save.DefaultExt = QStringLiteral("lic");
    // The proposed name comes from the project file's name. FreeName supplies a variant when that
    // name is taken. Only the bare name goes in FileName, because InitialDir supplies the
    // project's folder.
    save.FileName = shownName(LicenseIssuer::FreeName(LicenseIssuer::LicenseFileFor(window->ProjectFileName())));
    save.InitialDir = window->ProjectFolder();
    if (!save.Execute(this))
        return;
    // QFileInfo::exists follows links, so a dangling link is false there but true for isSymLink.
    // Either makes replace true, which selects LicenseTarget::Replace below.
    const bool replace = QFileInfo(save.FileName).isSymLink() || QFileInfo::exists(save.FileName);
    // A link that leads nowhere is something at the name too: it is asked about like a file.
    if (replace
        && !MessageBoxes::ConfirmYesNo(
            QStringLiteral("\"%1\" already exists.\nDo you want to replace it?").arg(save.FileName)))
        return;

    // The history file comes from the key store. Issue receives it along with the key and the
    // dialog's terms.
    LicenseHistory history(keys.Store().HistoryFile());
    IssueOutcome issued;
    {
        WaitCursor wait;
        issued = Issuer().Issue(window->ProjectFileName(), save.FileName,
                                replace ? LicenseTarget::Replace : LicenseTarget::New, *key, dialog.Terms(), history);
    }
    // The file may have got its id; the window's document takes it so that its next save keeps it.
    if (!issued.ProjectId.isEmpty())
        window->LicFile->SetProjectId(issued.ProjectId);
    if (issued.What != IssueOutcome::Issued) {
        MessageBoxes::ShowError(issued.Message);
        return;
    }
    MessageBoxes::ShowInformation(QStringLiteral("License %1 issued and saved in \"%2\".")
                                      .arg(issued.Content.LicenseId, issued.LicenseFile));
}

LicenseIssuer &TFormMain::Issuer()
{
    // The issuer is made on first use and kept for later issues.
    if (!m_issuer)
        m_issuer = new LicenseIssuer(this);
    return *m_issuer;
}

void TFormMain::ActionIssuedLicensesExecute()
{
    TFormProjectProperties *window = ActiveProjectWindow();
    if (!window)
        throw Exception(QStringLiteral("No License Project is open."));
    KeyStore &store = Keys().Store();
    // The history is read against the store's public keys. A project without an id shows an empty
    // list, with no search of the entries.
    const LicenseHistory::ReadResult read = LicenseHistory(store.HistoryFile()).Read(store.PublicKeys());
    const QString projectId = window->LicFile->ProjectId();
    const QVector<HistoryEntry> entries =
        projectId.isEmpty() ? QVector<HistoryEntry>() : LicenseHistory::ForProject(read.Entries, projectId);
    // A saved project shows the name of its licence file. An unsaved one shows the name proposed
    // from its document.
    IssuedLicensesDialog dialog(this, window->windowTitle(), entries, read,
                                window->ProjectFileName().isEmpty()
                                    ? License::ProposedFileName(*window->LicFile)
                                    : shownName(LicenseIssuer::LicenseFileFor(window->ProjectFileName())));
    dialog.exec();
}

void TFormMain::ActionVerifyLicenseExecute()
{
    FileDialog open(FileDialog::Kind::Open);
    open.Title = QStringLiteral("Verify License File");
    open.Filter = kLicenseFilter;
    if (!open.Execute(this))
        return;
    const QString fileName = open.FileName;
    // Unreadable, oversized and damaged files get a message naming the file and the fault.
    const QByteArray text = ReadLicenseFile(fileName);
    License::Parse(text, fileName);
    // Any product: the program checks for the publisher, who sees the product instead.
    const Verification verification = License::Verify(text, Keys().Store().PublicKeys(), QString(), QString(),
                                                       QDateTime::currentDateTimeUtc());
    LicenseReportDialog report(this, fileName, verification);
    report.exec();
}

void TFormMain::ActionExportKitExecute()
{
    const QString name = chooseKey(QStringLiteral("Export Verifier Kit"));
    if (name.isEmpty())
        return;
    // A non-native dialog that shows and accepts folders only. It ends the command when cancelled
    // or when nothing is selected.
    QFileDialog chooser(this, QStringLiteral("Export Verifier Kit to Folder"));
    chooser.setObjectName(QStringLiteral("KitFolderDialog"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString folder = chooser.selectedFiles().constFirst();
    const QStringList taken = VerifierKit::ExistingFiles(folder);
    // At most three of the existing kit files are named. E.g. with five found, the question lists
    // the first three.
    if (!taken.isEmpty()
        && !MessageBoxes::ConfirmYesNo(QStringLiteral("\"%1\" already holds files of a verifier kit (%2).\nReplace them?")
                                           .arg(folder, taken.mid(0, 3).join(QStringLiteral(", ")))))
        return;
    // The test licences are signed with the key itself.
    const UnlockedKey *key = Keys().Unlock(name, this);
    if (!key)
        return;
    // Write returns the files it wrote, and the closing message gives their count.
    const QStringList written = VerifierKit::Write(folder, *key, QDateTime::currentDateTimeUtc());
    MessageBoxes::ShowInformation(QStringLiteral("The verifier kit for key \"%1\" (%2 files) is in \"%3\". "
                                                 "test-licenses/expected.txt says what each test license must get.")
                                      .arg(name)
                                      .arg(written.size())
                                      .arg(folder));
}
