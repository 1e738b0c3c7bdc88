#pragma once

#include "KeyStore.h"
#include "SigningKey.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

class CheckedDialog;
class QLineEdit;
class QWidget;

// The signing keys unlocked in this run. Each is unlocked once, with its
// passphrase asked in a dialog that does not echo; its secret half stays in
// libsodium's guarded memory until Lock() or the end of the run.
class KeyRing
{
public:
    // Starts libsodium: the key ring is made on the first licence command, never at start-up.
    KeyRing();
    ~KeyRing();
    KeyRing(const KeyRing &) = delete;
    KeyRing &operator=(const KeyRing &) = delete;

    KeyStore &Store() { return m_store; }

    // The key name unlocked, asking for its passphrase under parent until it
    // is right or the user cancels (null then). Throws when the key file cannot be read.
    const UnlockedKey *Unlock(const QString &name, QWidget *parent);
    bool IsUnlocked(const QString &name) const { return m_unlocked.count(name) != 0; }
    bool Empty() const { return m_unlocked.empty(); }
    // Wipes every unlocked key.
    void Lock();

private:
    KeyStore m_store;
    std::map<QString, std::unique_ptr<UnlockedKey>> m_unlocked;
};

// The one passphrase loop of the windows: shows dialog, and when the user
// accepts it runs attempt (which takes the passphrases out of the dialog and
// unlocks with them) under the wait cursor. A wrong passphrase (attempt throws
// WrongPassphrase) changes nothing: the dialog says so and asks again. When
// the user stops (Cancel, Escape, the close box) clear wipes what is still
// typed and false is returned; true once attempt has succeeded. Any other
// fault attempt throws goes to the caller.
bool AskPassphraseUntilRight(CheckedDialog &dialog, const std::function<void()> &clear,
                             const std::function<void()> &attempt);

// Moves a passphrase typed into edit into guarded memory and clears the
// field; Qt's own copies are cleared as far as Qt lets us reach them.
SecretBytes TakePassphrase(QLineEdit *edit);

// Shows the wait cursor while a passphrase is stretched (Argon2id takes a moment).
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
