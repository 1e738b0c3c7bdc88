#pragma once

#include <QString>

// The user's six settings. One global instance, Options, read and assigned
// directly; loaded when the main window is created and saved when it is destroyed.
class TOptions
{
public:
    TOptions();

    bool ShowProjectDefinitionDialog;
    QString LastProjectSaved;
    bool BULicenses;
    QString BUExt;
    bool PromptDirty;
    bool ShowTips;

    // Puts the six defaults into the fields.
    void SetDefaults();
    // Reads the settings; any failure gives all six defaults. Never throws.
    void Load();
    // Writes the settings, creating the key; silent when it cannot be opened.
    // A failure while writing a value is thrown; earlier values stay written.
    void Save();
};

extern TOptions Options;

namespace OptionsKeys {
inline const char *const Key = "Software\\Brimvale\\LicenseManager\\Options";
inline const char *const ShowProjectDefinitionDialog = "ShowProjectDefinitionDialog";
inline const char *const LastProjectSaved = "LastProjectSaved";
inline const char *const BULicenses = "BULicenses";
inline const char *const BUExt = "BUExt";
inline const char *const PromptDirty = "PromptDirty";
inline const char *const ShowTips = "ShowTips";
}
