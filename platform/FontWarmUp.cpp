#include "FontWarmUp.h"

#include "Fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <fontconfig/fontconfig.h>

namespace FontWarmUp {
std::future<void> LoadFontConfiguration()
{
    return std::async(std::launch::async, [] { FcInit(); });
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
