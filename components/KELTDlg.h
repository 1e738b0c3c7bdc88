#pragma once

#include "RegistryFile.h"

#include <QColor>
#include <QPixmap>
#include <QFont>
#include <QStringList>

enum TKELShowPos { posScreenCenter = 0, posFormCenter = 1 };
enum TTipLocation { locEmbeded = 0, locRegistry = 1, locINIFile = 2 };
// The tip dialog's names for the registry roots.
using TRegRoot = RegRoot;
constexpr TRegRoot CURRENT_USER = RegRoot::CurrentUser;
constexpr TRegRoot LOCAL_MACHINE = RegRoot::LocalMachine;
constexpr TRegRoot CURRENT_CONFIG = RegRoot::CurrentConfig;

// The tip of the day: shows one tip at a time from its own list, a registry
// key or an INI file section, goes on from the tip shown last (kept in the
// registry value "CurrentTip") and reports its "Show tips at startup" box.
class TKELTipDlg
{
public:
    TKELTipDlg();
    ~TKELTipDlg();

    QString DlgCaption;         // empty: "Tip of the day"
    QString TipTitle;           // empty: "Did you know..."
    TRegRoot RegistryRoot = CURRENT_USER;
    QString RegistryKey;        // holds "CurrentTip", and the tips in registry mode
    QString INIFile;
    QString INISection;
    TTipLocation TipsLocation = locEmbeded;
    QColor PanelColor = QColor(255, 255, 225);
    QString CRLFSubstitute;     // marker that stands for a line break in a tip
    bool RandomTips = false;
    bool ShowAtStartup = true;  // the check box when opening; after Execute, as left
    TKELShowPos Position = posScreenCenter;

    const QStringList &Tips() const { return m_tips; }
    // Copy the given contents into the component's own objects.
    void SetTipValues(const QStringList &tips);
    void SetTitleFont(const QFont &font);
    void SetTipFont(const QFont &font);

    // Shows the dialog modally; returns (and keeps in ShowAtStartup) the state
    // of its check box. Registry errors while restoring the position throw.
    bool Execute();
    // Appends the key's REG_SZ values to Tips; false when the key does not
    // exist, otherwise whether Tips holds a line.
    bool ReadFromRegistry();
    // Appends the section's values to Tips; false, reading nothing, without a
    // file, a section name or an existing file.
    bool ReadFromINIFile();

    // The light bulb drawn over the panel's colour, in pixels for a screen of
    // that pixel ratio.
    static QPixmap Picture(const QColor &panelColor, qreal devicePixelRatio);

private:
    QStringList m_tips;
    QFont m_titleFont;
    QFont m_tipFont;
};
