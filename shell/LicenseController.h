#pragma once

#include "ProjectWindows.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>

class IssueLicenseDialog;
class KeyRing;
class LicenseIssuer;
class QAction;
class QWidget;
class UnlockedKey;

// The Licenses menu's commands: signing keys, issuing a licence from the
// active project, the project's issued licences, checking a licence file and
// the verifier kit. It holds the signing keys of the run and the one issuer
// of the windows. Its actions are cheap to make: nothing behind them loads
// before one is chosen.
class LicenseController : public QObject
{
    Q_OBJECT
public:
    // owner: the window the dialogs belong to, which also carries the actions' shortcuts.
    LicenseController(QWidget *owner, ProjectWindows windows);
    ~LicenseController() override;

    // The menu's items in groups, a separator between two groups.
    QList<QList<QAction *>> MenuGroups() const;

    // The signing keys of this run, made on the first licence command.
    KeyRing &Keys();
    // Issues every licence of the windows (the Issue License dialog, the
    // Projects list's Issue Licenses); its Issued signal says when one was.
    LicenseIssuer &Issuer();
    // The names of the signing keys; none when there are none (the user is told).
    QStringList SigningKeyNames();
    // The key last used to issue, proposed again in this run.
    QString LastIssueKey() const { return m_lastIssueKey; }
    // Runs the issue dialog and unlocks the key it names, which is proposed
    // again next time; null when the user stopped.
    const UnlockedKey *AskTermsAndUnlock(IssueLicenseDialog &dialog);

private:
    void newKey();
    void importKey();
    void exportKey();
    void exportPublicKey();
    void changePassphrase();
    void lockKeys();
    void issueLicense();
    void issuedLicenses();
    void verifyLicense();
    void exportKit();
    // Issue License and Issued Licenses follow the active project window.
    void followActiveProject();
    // The key a command works on: the only one, or the user's choice; empty
    // when there is none (the user is told) or the user cancelled.
    QString chooseKey(const QString &purpose);

    QWidget *m_owner;
    ProjectWindows m_windows;
    QAction *m_newKey = nullptr;
    QAction *m_importKey = nullptr;
    QAction *m_exportKey = nullptr;
    QAction *m_exportPublicKey = nullptr;
    QAction *m_changePassphrase = nullptr;
    QAction *m_lockKeys = nullptr;
    QAction *m_issueLicense = nullptr;
    QAction *m_issuedLicenses = nullptr;
    QAction *m_verifyLicense = nullptr;
    QAction *m_exportKit = nullptr;
    std::unique_ptr<KeyRing> m_keyRing;
    QString m_lastIssueKey;
    LicenseIssuer *m_issuer = nullptr;
};
