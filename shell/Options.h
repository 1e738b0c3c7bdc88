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

    // Puts the six defaults into the fields; the next Save writes all six.
    void SetDefaults();
    // Reads the settings; any failure gives all six defaults. Never throws.
    void Load();
    // Writes the settings, creating the key; silent when it cannot be opened.
    // Writes only the values that differ from what Load read, or that the
    // store no longer holds, so that another running copy of the program keeps
    // what it stored meanwhile; all six when the key was missing or unreadable
    // at the start. A failure while writing a value
    // is thrown; earlier values stay written.
    void Save();

private:
    // The values as the store held them when they were read (flags as their
    // stored numbers, so that a flag stored as 5 is written back as 1).
    struct Stored {
        int ShowProjectDefinitionDialog = 0;
        QString LastProjectSaved;
        int BULicenses = 0;
        QString BUExt;
        int PromptDirty = 0;
        int ShowTips = 0;
    };
    Stored m_stored;
    bool m_fromStore = false;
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
