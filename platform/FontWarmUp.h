#pragma once

#include <future>

// The font work that every window with text needs, done early on another
// thread while the main thread sets up the X connection and builds windows.
namespace FontWarmUp {
// Starts the work: the X library's tables for the locale (which it sets as the
// application object would), the system font configuration and font caches
// (fontconfig), then Qt's font database as soon as the application object has
// its platform. Call it before the application object exists, and let the
// returned future, which waits for the work, go before that object does.
std::future<void> Start();
}
