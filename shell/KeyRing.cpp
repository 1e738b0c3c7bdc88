#include "KeyRing.h"

#include "LicenseDialogs.h"
#include "Sodium.h"

#include <QApplication>
#include <QLineEdit>

KeyRing::KeyRing()
{
    Sodium::Init();
}

KeyRing::~KeyRing() { Lock(); }

void KeyRing::Lock()
{
    // Each UnlockedKey wipes its secret half as it goes.
    m_unlocked.clear();
}

const UnlockedKey *KeyRing::Unlock(const QString &name, QWidget *parent)
{
    if (const auto found = m_unlocked.find(name); found != m_unlocked.end())
        return found->second.get();
    const SealedKey sealed = m_store.Read(name);
    PassphraseDialog dialog(parent, name);
    const UnlockedKey *unlocked = nullptr;
    AskPassphraseUntilRight(dialog, [&] { dialog.Clear(); }, [&] {
        std::unique_ptr<UnlockedKey> key = sealed.Unlock(dialog.TakePassphrase());
        unlocked = key.get();
        m_unlocked[name] = std::move(key);
    });
    return unlocked;
}

bool AskPassphraseUntilRight(CheckedDialog &dialog, const std::function<void()> &clear,
                             const std::function<void()> &attempt)
{
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) {
            clear();
            return false;
        }
        try {
            WaitCursor wait;
            attempt();
            return true;
        } catch (const WrongPassphrase &wrong) {
            // Nothing changes; the dialog says so and asks again.
            dialog.ShowWrongPassphrase(wrong.Message());
        }
    }
}

SecretBytes TakePassphrase(QLineEdit *edit)
{
    QString text = edit->text();
    SecretBytes secret = SecretBytes::FromUtf8(text);
    // Clearing the field drops its reference, so that the copy in hand is the
    // only one left and is overwritten in place rather than detached.
    edit->clear();
    text.fill(QChar(u'\0'));
    text.clear();
    return secret;
}

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }
