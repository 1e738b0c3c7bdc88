#include "Options.h"

#include "Registry.h"

TOptions Options;

TOptions::TOptions() { SetDefaults(); }

void TOptions::SetDefaults()
{
    ShowProjectDefinitionDialog = true;
    LastProjectSaved = QStringLiteral(" ");
    BULicenses = false;
    BUExt = QStringLiteral(".BAK");
    PromptDirty = true;
    ShowTips = true;
}

void TOptions::Load()
{
    using namespace OptionsKeys;
    try {
        Registry registry(RegRoot::CurrentUser, Registry::Access::Full);
        if (!registry.OpenKey(QLatin1String(Key), false)) {
            SetDefaults();
            return;
        }
        ShowProjectDefinitionDialog = registry.ReadBool(QLatin1String(OptionsKeys::ShowProjectDefinitionDialog));
        LastProjectSaved = registry.ReadString(QLatin1String(OptionsKeys::LastProjectSaved));
        BULicenses = registry.ReadBool(QLatin1String(OptionsKeys::BULicenses));
        BUExt = registry.ReadString(QLatin1String(OptionsKeys::BUExt));
        PromptDirty = registry.ReadBool(QLatin1String(OptionsKeys::PromptDirty));
        ShowTips = registry.ReadBool(QLatin1String(OptionsKeys::ShowTips));
        registry.CloseKey();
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
    registry.WriteBool(QLatin1String(OptionsKeys::ShowProjectDefinitionDialog), ShowProjectDefinitionDialog);
    registry.WriteString(QLatin1String(OptionsKeys::LastProjectSaved), LastProjectSaved);
    registry.WriteBool(QLatin1String(OptionsKeys::BULicenses), BULicenses);
    registry.WriteString(QLatin1String(OptionsKeys::BUExt), BUExt);
    registry.WriteBool(QLatin1String(OptionsKeys::PromptDirty), PromptDirty);
    registry.WriteBool(QLatin1String(OptionsKeys::ShowTips), ShowTips);
    registry.CloseKey();
}
