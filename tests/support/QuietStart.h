#pragma once

#include "MainForm.h"
#include "Options.h"

// Default settings without the welcome dialog and the tip of the day, stored,
// and a main window that has not been shown yet: a start that opens nothing.
inline void PrepareQuietStart()
{
    Options.SetDefaults();
    Options.ShowProjectDefinitionDialog = false;
    Options.ShowTips = false;
    Options.Save();
    FirstShow = true;
    StartupRequest = srNone;
}
