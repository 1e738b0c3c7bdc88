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
        // The X library loads its locale tables when it first needs them: for
        // the first window title, or already while it opens the display. They
        // load first here, so that the main thread never finds itself loading
        // them while this thread is still reading the font configuration.
        XSupportsLocale();
        FcInit();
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
