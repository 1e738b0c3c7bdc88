#include "FontWarmUp.h"

#include <QFontDatabase>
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
    return std::async(std::launch::async, [] { QFontDatabase::families(); });
}
}
