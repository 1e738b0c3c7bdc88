/*
 * Keeps the user's settings in one global object and moves them to and from one key under the
 * current user's registry root. Load reads every value into a Stored copy before touching the
 * fields, then keeps that copy in m_stored and sets m_fromStore. Save compares each field with
 * m_stored and writes only what differs or is missing, updating m_stored as it goes, so a second
 * Save in the same run writes only what changed after the first. Until a Load succeeds or a Save
 * finishes, m_fromStore is false and Save writes all six values.
 */
#include "Options.h"

#include "Registry.h"

TOptions Options;

// Defaults from construction keep the global usable before Load runs.
TOptions::TOptions() { SetDefaults(); }

void TOptions::SetDefaults()
{
    ShowProjectDefinitionDialog = true;
    LastProjectSaved = QStringLiteral(" ");
    BULicenses = false;
    BUExt = QStringLiteral(".BAK");
    PromptDirty = true;
    ShowTips = true;
    // Clearing m_fromStore makes the next Save write every value, since m_stored no longer
    // describes the store.
    m_fromStore = false;
}

void TOptions::Load()
{
    using namespace OptionsKeys;
    try {
        Registry registry(RegRoot::CurrentUser, Registry::Access::Full);
        // false opens without creating: a missing key gives defaults and is created only by Save.
        if (!registry.OpenKey(QLatin1String(Key), false)) {
            SetDefaults();
            return;
        }
        Stored stored;
        stored.ShowProjectDefinitionDialog = registry.ReadInteger(QLatin1String(OptionsKeys::ShowProjectDefinitionDialog));
        stored.LastProjectSaved = registry.ReadString(QLatin1String(OptionsKeys::LastProjectSaved));
        stored.BULicenses = registry.ReadInteger(QLatin1String(OptionsKeys::BULicenses));
        stored.BUExt = registry.ReadString(QLatin1String(OptionsKeys::BUExt));
        stored.PromptDirty = registry.ReadInteger(QLatin1String(OptionsKeys::PromptDirty));
        stored.ShowTips = registry.ReadInteger(QLatin1String(OptionsKeys::ShowTips));
        registry.CloseKey();
        // Any nonzero number reads as true.
        ShowProjectDefinitionDialog = stored.ShowProjectDefinitionDialog != 0;
        LastProjectSaved = stored.LastProjectSaved;
        BULicenses = stored.BULicenses != 0;
        BUExt = stored.BUExt;
        PromptDirty = stored.PromptDirty != 0;
        ShowTips = stored.ShowTips != 0;
        m_stored = stored;
        m_fromStore = true;
    } catch (...) {
        SetDefaults();
    }
}

void TOptions::Save()
{
    using namespace OptionsKeys;
    Registry registry(RegRoot::CurrentUser, Registry::Access::Full);
    if (!registry.OpenKey(QLatin1String(Key), true))
        return;
    // Without a successful read, every value is written.
    const bool all = !m_fromStore;
    // A value is written when this run changed it, or when the store no
    // longer holds it.
    auto flag = [&](const char *name, bool value, int &stored) {
        // A value deleted from the store since it was read is written again even when this run
        // left it unchanged.
        if (all || stored != int(value) || !registry.ValueExists(QLatin1String(name))) {
            registry.WriteBool(QLatin1String(name), value);
            // m_stored follows each write, so a later Save in the same run skips this value unless
            // it changes again.
            stored = int(value);
        }
    };
    auto text = [&](const char *name, const QString &value, QString &stored) {
        if (all || stored != value || !registry.ValueExists(QLatin1String(name))) {
            registry.WriteString(QLatin1String(name), value);
            stored = value;
        }
    };
    flag(OptionsKeys::ShowProjectDefinitionDialog, ShowProjectDefinitionDialog, m_stored.ShowProjectDefinitionDialog);
    text(OptionsKeys::LastProjectSaved, LastProjectSaved, m_stored.LastProjectSaved);
    flag(OptionsKeys::BULicenses, BULicenses, m_stored.BULicenses);
    text(OptionsKeys::BUExt, BUExt, m_stored.BUExt);
    flag(OptionsKeys::PromptDirty, PromptDirty, m_stored.PromptDirty);
    flag(OptionsKeys::ShowTips, ShowTips, m_stored.ShowTips);
    registry.CloseKey();
    // After a complete save m_stored matches the store, and later saves compare against it.
    m_fromStore = true;
}
