#include "FontWarmUp.h"

#include "Fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <X11/Xlib.h>
#include <clocale>
#include <fontconfig/fontconfig.h>

namespace FontWarmUp {
std::future<void> LoadFontConfiguration()
{
    // The locale the application object would set, set now so that the X
    // library loads the tables of the right one. Xlib may be called from two
    // threads from here on.
    std::setlocale(LC_ALL, "");
    XInitThreads();
    return std::async(std::launch::async, [] {
        FcInit();
        // Window titles go to the X server in the locale's encoding; the first
        // one would otherwise load the X library's locale tables on the main
        // thread while it shows the main window.
        XSupportsLocale();
    });
}

std::future<void> FillFontDatabase()
{
    // The font database is thread-safe; the main thread simply waits on its
    // lock if it needs a font before the database is filled.
    return std::async(std::launch::async, [] {
        QFontDatabase::families();
        // Resolving the dialog font here fills the database's shared cache of
        // fallback families, which the main thread then finds ready.
        QFontMetrics(Fonts::DialogFont()).height();
    });
}
}
