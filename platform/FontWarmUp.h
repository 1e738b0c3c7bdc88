#pragma once

// Starts reading the system's font configuration on a thread of its own, so
// that it overlaps the rest of start-up instead of holding up the first text
// the main window lays out. Call once, before the application object exists.
void StartFontWarmUp();
