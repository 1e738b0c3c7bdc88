// The Licenses menu: signing keys, issuing a licence from the active project,
// the project's issued licences, checking a licence file and the verifier
// kit. Nothing here runs before its command is chosen.
#include "LicenseController.h"

#include "Application.h"
#include "ContentWidth.h"
#include "Exception.h"
#include "IssueWording.h"
#include "KeyRing.h"
#include "License.h"
#include "LicenseDialogs.h"
#include "LicenseHistory.h"
#include "LicenseIssuer.h"
#include "FileDialogs.h"
#include "LicenseReport.h"
#include "MdiClient.h"
#include "MessageBoxes.h"
#include "OutputFile.h"
#include "ProjectProperties.h"
#include "VerifierKit.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMdiSubWindow>
#include <tuple>

namespace {
const QString kLicenseFilter = QStringLiteral("License Files (*.lic)|*.lic|Any File (*.*)|*.*");

bool mayReplace(const QString &fileName)
{
    // Nothing is saved among the keys and the history, whatever the answer would be.
    if (OutputFile::InKeyFolder(QFileInfo(fileName).absolutePath(), KeyStore::DefaultFolder())) {
        MessageBoxes::ShowError(
            QStringLiteral("\"%1\" is in the folder of the signing keys, where nothing is saved. Choose another folder.")
                .arg(fileName));
        return false;
    }
    return MayReplace(fileName);
}

QString shownName(const QString &fileName) { return QFileInfo(fileName).fileName(); }
}

LicenseController::LicenseController(QWidget *owner, ProjectWindows windows)
    : QObject(owner), m_owner(owner), m_windows(std::move(windows))
{
    setObjectName(QStringLiteral("LicenseController"));
    // Each row gives the member that stores the action, its object name, its menu text and its
    // handler. A new command needs a row here and a place in MenuGroups.
    const std::tuple<QAction **, const char *, const char *, void (LicenseController::*)()> commands[] = {
        {&m_newKey, "ActionNewKey", "&New Signing Key...", &LicenseController::newKey},
        {&m_importKey, "ActionImportKey", "&Import Signing Key...", &LicenseController::importKey},
        {&m_exportKey, "ActionExportKey", "&Export Signing Key...", &LicenseController::exportKey},
        {&m_exportPublicKey, "ActionExportPublicKey", "Export &Public Key...", &LicenseController::exportPublicKey},
        {&m_changePassphrase, "ActionChangePassphrase", "&Change Passphrase...", &LicenseController::changePassphrase},
        {&m_lockKeys, "ActionLockKeys", "&Lock Signing Keys", &LicenseController::lockKeys},
        {&m_issueLicense, "ActionIssueLicense", "I&ssue License...", &LicenseController::issueLicense},
        {&m_issuedLicenses, "ActionIssuedLicenses", "Issue&d Licenses...", &LicenseController::issuedLicenses},
        {&m_verifyLicense, "ActionVerifyLicense", "&Verify License File...", &LicenseController::verifyLicense},
        {&m_exportKit, "ActionExportKit", "Export Verifier &Kit...", &LicenseController::exportKit},
    };
    for (const auto &[member, name, text, handler] : commands) {
        // The actions are children of this controller, so Qt deletes them together with it.
        auto *action = new QAction(QString::fromUtf8(text), this);
        action->setObjectName(QLatin1String(name));
        // Every handler is wrapped by Application::Guarded and bound to this object.
        connect(action, &QAction::triggered, this, Application::Guarded(this, handler));
        *member = action;
    }
    connect(m_windows.Area, &MdiClient::subWindowActivated, this,
            [this] { Application::Guard([this] { followActiveProject(); }); });
    // Sets the starting state now, since subWindowActivated is emitted only when a window is next
    // activated.
    followActiveProject();
}

// Unlocked keys are wiped here at the latest.
LicenseController::~LicenseController() = default;

QList<QList<QAction *>> LicenseController::MenuGroups() const
{
    // Three groups: the key commands, the licence commands and the kit; the order inside a group
    // is the menu order.
    return {
        {m_newKey, m_importKey, m_exportKey, m_exportPublicKey, m_changePassphrase, m_lockKeys},
        {m_issueLicense, m_issuedLicenses, m_verifyLicense},
        {m_exportKit},
    };
}

KeyRing &LicenseController::Keys()
{
    // The key ring is made on the first call and kept until the controller goes, so commands never
    // reached leave it unmade.
    if (!m_keyRing)
        m_keyRing = std::make_unique<KeyRing>();
    return *m_keyRing;
}

void LicenseController::followActiveProject()
{
    // Both commands are enabled exactly while a project window is active. Each of them still
    // checks again and throws when there is none.
    const bool project = m_windows.Active() != nullptr;
    m_issueLicense->setEnabled(project);
    m_issuedLicenses->setEnabled(project);
}

QString LicenseController::chooseKey(const QString &purpose)
{
    const QStringList names = Keys().Store().Names();
    // Callers treat an empty result as "stop without another message", because the user has
    // already been told here.
    if (names.isEmpty()) {
        MessageBoxes::ShowInformation(
            QStringLiteral("There is no signing key yet. Make one with Licenses, New Signing Key... or import one."));
        return {};
    }
    // A single key is used without asking, so no dialog opens.
    if (names.size() == 1)
        return names.constFirst();
    QInputDialog dialog(m_owner);
    dialog.setObjectName(QStringLiteral("KeyChoiceDialog"));
    dialog.setWindowTitle(purpose);
    dialog.setLabelText(QStringLiteral("&Signing key:"));
    dialog.setComboBoxItems(names);
    dialog.setComboBoxEditable(false);
    ContentWidth::FitTitle(&dialog);
    // The key last used to issue is proposed when it still exists; otherwise the combo box starts
    // on its first name.
    if (names.contains(m_lastIssueKey))
        dialog.setTextValue(m_lastIssueKey);
    // Cancelling returns the same empty result as having no key.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

void LicenseController::newKey()
{
    KeyStore &store = Keys().Store();
    NewKeyDialog dialog(m_owner, store.Names());
    if (dialog.exec() != QDialog::Accepted) {
        // The passphrase fields are emptied even when no key is made.
        dialog.Clear();
        return;
    }
    const QString name = dialog.KeyName();
    // The passphrase is taken out of the fields, which leaves them empty before the key is
    // created.
    const SecretBytes passphrase = dialog.TakePassphrase();
    try {
        // The wait cursor shows only while the key is being made. A thrown Exception is shown as
        // an error, and the success message is skipped.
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

void LicenseController::importKey()
{
    FileDialog open(FileDialog::Kind::Open);
    open.Title = QStringLiteral("Import Signing Key");
    open.Filter = QStringLiteral("Signing Keys (*.key)|*.key|Any File (*.*)|*.*");
    if (!open.Execute(m_owner))
        return;
    KeyStore &store = Keys().Store();
    // Empty on the first round. After a refusal, it holds the name the user typed, which is also
    // offered again in the next prompt.
    QString asName;
    // Repeats until an import succeeds or the user stops; each new round shows the latest fault
    // message.
    for (;;) {
        try {
            const QString name = store.Import(open.FileName, asName);
            MessageBoxes::ShowInformation(QStringLiteral("Signing key \"%1\" imported.").arg(name));
            return;
        } catch (const Exception &e) {
            // A name that is taken may be given another; any other fault ends here.
            if (!asName.isEmpty() || !store.Names().isEmpty()) {
                bool ok = false;
                QInputDialog ask(m_owner);
                ask.setObjectName(QStringLiteral("ImportNameDialog"));
                ask.setWindowTitle(QStringLiteral("Import Signing Key"));
                ask.setLabelText(e.Message() + QStringLiteral("\n\nImport it under another &name, or cancel:"));
                ask.setTextValue(asName);
                ok = ask.exec() == QDialog::Accepted;
                // Cancelling or giving an empty name ends the command silently.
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

void LicenseController::exportKey()
{
    const QString name = chooseKey(QStringLiteral("Export Signing Key"));
    if (name.isEmpty())
        return;
    FileDialog save(FileDialog::Kind::Save);
    save.Title = QStringLiteral("Export Signing Key");
    save.Filter = QStringLiteral("Signing Keys (*.key)|*.key|Any File (*.*)|*.*");
    save.DefaultExt = QStringLiteral("key");
    save.FileName = name + QStringLiteral(".key");
    // Both answers stop the export: a cancelled dialog, and a refused target, which includes any
    // file in the signing-key folder.
    if (!save.Execute(m_owner) || !mayReplace(save.FileName))
        return;
    Keys().Store().Export(name, save.FileName);
    MessageBoxes::ShowInformation(
        QStringLiteral("Signing key \"%1\" exported to \"%2\". It stays sealed under its passphrase: "
                       "importing it needs the same passphrase.")
            .arg(name, save.FileName));
}

void LicenseController::exportPublicKey()
{
    const QString name = chooseKey(QStringLiteral("Export Public Key"));
    if (name.isEmpty())
        return;
    // Only the Public part of what Read returns is kept for the export.
    const PublicKey key = Keys().Store().Read(name).Public;
    FileDialog save(FileDialog::Kind::Save);
    save.Title = QStringLiteral("Export Public Key");
    save.Filter = QStringLiteral("PEM Public Key (*.pem)|*.pem|Raw Public Key in Base64 (*.txt)|*.txt");
    save.DefaultExt = QStringLiteral("pem");
    save.FileName = name + QStringLiteral(".pem");
    if (!save.Execute(m_owner) || !mayReplace(save.FileName))
        return;
    // FilterIndex counts the filters from 1 in the order of the Filter string. Index 1 writes the
    // PEM text; index 2 writes the raw Base64 as one line ended by a newline.
    const bool raw = save.FilterIndex == 2;
    WriteKitFile(save.FileName, raw ? key.Base64() + '\n' : key.Pem());
    MessageBoxes::ShowInformation(QStringLiteral("The public key of \"%1\" (key id %2) is saved in \"%3\".")
                                      .arg(name, key.KeyId(), save.FileName));
}

void LicenseController::changePassphrase()
{
    const QString name = chooseKey(QStringLiteral("Change Passphrase"));
    if (name.isEmpty())
        return;
    KeyStore &store = Keys().Store();
    ChangePassphraseDialog dialog(m_owner, name);
    // AskPassphraseUntilRight gets two steps: one that empties the dialog's fields and one that
    // tries the change. changed is false when the user stopped.
    const bool changed = AskPassphraseUntilRight(dialog, [&] { dialog.Clear(); }, [&] {
        // Both passphrases are taken inside the attempt, so the fields are emptied on every try.
        const SecretBytes oldPassphrase = dialog.TakeOldPassphrase();
        const SecretBytes newPassphrase = dialog.TakeNewPassphrase();
        store.ChangePassphrase(name, oldPassphrase, newPassphrase);
    });
    if (!changed)
        return;
    MessageBoxes::ShowInformation(QStringLiteral("The passphrase of \"%1\" is changed.").arg(name));
}

void LicenseController::lockKeys()
{
    // Locking keys never unlocked must not start libsodium just to do nothing.
    if (m_keyRing)
        m_keyRing->Lock();
    // The message is shown even when no key ring was ever made.
    MessageBoxes::ShowInformation(QStringLiteral("The signing keys are locked. Each asks for its passphrase again when next used."));
}

QStringList LicenseController::SigningKeyNames()
{
    const QStringList names = Keys().Store().Names();
    // This is the same message chooseKey gives; callers stop on the empty list.
    if (names.isEmpty())
        MessageBoxes::ShowInformation(
            QStringLiteral("There is no signing key yet. Make one with Licenses, New Signing Key... or import one."));
    return names;
}

const UnlockedKey *LicenseController::AskTermsAndUnlock(IssueLicenseDialog &dialog)
{
    // Cancelling the dialog returns null before any key is unlocked.
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    const UnlockedKey *key = Keys().Unlock(dialog.KeyName(), m_owner);
    // The key name is remembered only when the unlock succeeds, so a failed or cancelled unlock
    // keeps the earlier proposal.
    if (key)
        m_lastIssueKey = dialog.KeyName();
    return key;
}

void LicenseController::issueLicense()
{
    TFormProjectProperties *window = m_windows.Active();
    if (!window)
        throw Exception(QStringLiteral("No License Project is open."));
    // The licence is made from the file, so the window must match it first.
    if (window->Dirty() || window->ProjectFileName().isEmpty()) {
        // A project that was never saved has an empty name here; the wording functions get the
        // name as it is.
        const QString file = window->ProjectFileName();
        if (!MessageBoxes::ConfirmYesNo(IssueWording::SaveFirst(file))) {
            MessageBoxes::ShowInformation(IssueWording::NotIssuedChangesUnsaved(file));
            return;
        }
        m_windows.SaveActive();
        // Checked again because SaveActive may leave the project unsaved or unnamed; only a clean,
        // named project goes on.
        if (window->Dirty() || window->ProjectFileName().isEmpty()) {
            MessageBoxes::ShowInformation(IssueWording::NotIssuedNotSaved(file));
            return;
        }
    }
    // A project that cannot be issued from says so before any terms or passphrase are asked.
    {
        // The check reads the file from disk in its own scope, so what it judges is the saved
        // project and not the window's copy.
        TLicFile saved;
        saved.LoadFromFile(window->ProjectFileName());
        const QString refusal = LicenseIssuer::Refusal(saved, window->ProjectFileName());
        if (!refusal.isEmpty()) {
            MessageBoxes::ShowError(refusal);
            return;
        }
    }
    KeyRing &keys = Keys();
    // The user has already been told when there is no key, so an empty list simply stops.
    const QStringList names = SigningKeyNames();
    if (names.isEmpty())
        return;
    IssueLicenseDialog dialog(m_owner, window->LicFile->HostProductName(), names, m_lastIssueKey);
    const UnlockedKey *key = AskTermsAndUnlock(dialog);
    if (!key)
        return;

    // Named after its project, with a number when that name is taken.
    FileDialog save(FileDialog::Kind::Save);
    save.Title = QStringLiteral("Save License File");
    save.Filter = kLicenseFilter;
    save.DefaultExt = QStringLiteral("lic");
    // The proposed name is the licence file that belongs to the project file, passed through
    // FreeName and shown without its folder. InitialDir supplies the project's folder.
    save.FileName = shownName(LicenseIssuer::FreeName(LicenseIssuer::LicenseFileFor(window->ProjectFileName())));
    save.InitialDir = window->ProjectFolder();
    if (!save.Execute(m_owner))
        return;
    // exists follows a link, so a link whose target is gone counts as not existing. isSymLink
    // still counts such a link, which means the user is asked first and the write goes as Replace.
    const bool replace = QFileInfo(save.FileName).isSymLink() || QFileInfo::exists(save.FileName);
    if (replace && !MayReplace(save.FileName))
        return;

    // The history file comes from the key store, and Issue is handed the history along with the
    // rest.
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
    // The project id is taken before this check, so an outcome that did not issue still passes its
    // id to the window.
    if (issued.What != IssueOutcome::Issued) {
        MessageBoxes::ShowError(issued.Message);
        return;
    }
    MessageBoxes::ShowInformation(QStringLiteral("License %1 issued and saved in \"%2\".")
                                      .arg(issued.Content.LicenseId, issued.LicenseFile));
}

LicenseIssuer &LicenseController::Issuer()
{
    // Made once, with this as its parent, so the same issuer serves every caller and is deleted
    // with the controller.
    if (!m_issuer)
        m_issuer = new LicenseIssuer(this);
    return *m_issuer;
}

void LicenseController::issuedLicenses()
{
    TFormProjectProperties *window = m_windows.Active();
    if (!window)
        throw Exception(QStringLiteral("No License Project is open."));
    KeyStore &store = Keys().Store();
    // The history is read with the store's public keys; the result carries both the entries and
    // the faults that the dialog shows.
    const LicenseHistory::ReadResult read = LicenseHistory(store.HistoryFile()).Read(store.PublicKeys());
    const QString projectId = window->LicFile->ProjectId();
    // A project without an id gets an empty list, and the history is not searched.
    const QVector<HistoryEntry> entries =
        projectId.isEmpty() ? QVector<HistoryEntry>() : LicenseHistory::ForProject(read.Entries, projectId);
    // Save Again proposes a name: for an unsaved project the document's proposed name, otherwise
    // the name of the licence file that belongs to the project file.
    IssuedLicensesDialog dialog(m_owner, window->windowTitle(), entries, read,
                                window->ProjectFileName().isEmpty()
                                    ? License::ProposedFileName(*window->LicFile)
                                    : shownName(LicenseIssuer::LicenseFileFor(window->ProjectFileName())));
    dialog.exec();
}

void LicenseController::verifyLicense()
{
    FileDialog open(FileDialog::Kind::Open);
    open.Title = QStringLiteral("Verify License File");
    open.Filter = kLicenseFilter;
    if (!open.Execute(m_owner))
        return;
    const QString fileName = open.FileName;
    // Unreadable, oversized and damaged files get a message naming the file and the fault.
    // Any product: the program checks for the publisher, who sees the product instead.
    const Verification verification = LicenseReport::Check(fileName, Keys().Store().PublicKeys(), QString(), QString(),
                                                           QDateTime::currentDateTimeUtc(), LicenseReport::Form::Window);
    LicenseReportDialog report(m_owner, fileName, verification);
    report.exec();
}

void LicenseController::exportKit()
{
    const QString name = chooseKey(QStringLiteral("Export Verifier Kit"));
    if (name.isEmpty())
        return;
    QFileDialog chooser(m_owner, QStringLiteral("Export Verifier Kit to Folder"));
    chooser.setObjectName(QStringLiteral("KitFolderDialog"));
    // Qt's own dialog is used instead of the platform's, with only folders shown and only a folder
    // to choose.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    // Stops when the dialog is cancelled or returns no folder.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString folder = chooser.selectedFiles().constFirst();
    const QStringList taken = VerifierKit::ExistingFiles(folder);
    // At most three file names are named: with five kit files found, the first three are listed,
    // joined by ", ".
    if (!taken.isEmpty()
        && !MessageBoxes::ConfirmYesNo(QStringLiteral("\"%1\" already holds files of a verifier kit (%2).\nReplace them?")
                                           .arg(folder, taken.mid(0, 3).join(QStringLiteral(", ")))))
        return;
    // The test licences are signed with the key itself.
    const UnlockedKey *key = Keys().Unlock(name, m_owner);
    // No kit is written when the key was not unlocked.
    if (!key)
        return;
    const QStringList written = VerifierKit::Write(folder, *key, QDateTime::currentDateTimeUtc());
    // The count is the number of paths that VerifierKit::Write returned.
    MessageBoxes::ShowInformation(QStringLiteral("The verifier kit for key \"%1\" (%2 files) is in \"%3\". "
                                                 "test-licenses/expected.txt says what each test license must get.")
                                      .arg(name)
                                      .arg(written.size())
                                      .arg(folder));
}
