#pragma once

#include <future>

// The font work that every window with text needs, started early on another
// thread while the main thread sets up the X connection and builds windows.
// Each returned future waits for its work when it is destroyed.
namespace FontWarmUp {
// Reads the system font configuration and font caches (fontconfig), and the
// X library's tables for the locale, which it sets as the application object
// would. Call it before the application object exists.
std::future<void> LoadFontConfiguration();

// Fills Qt's font database. Start it only once the application object exists,
// and let the future go before the application object does.
std::future<void> FillFontDatabase();
}
