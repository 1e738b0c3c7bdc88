#include "FontWarmUp.h"

#include "Fonts.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>

#include <X11/Xlib.h>
#include <clocale>
#include <fontconfig/fontconfig.h>

namespace {
// Kept by the application object's start-up routine, which runs once the
// platform (and with it the font database's backend) exists, while the rest
// of the application object is still being set up. Both run on the main
// thread, as does the warm-up's destructor, which gives up the wait when no
// application object came.
std::promise<bool> platformReady;
bool waitingForPlatform = false;

void ReportPlatform(bool ready)
{
    if (!waitingForPlatform)
        return;
    waitingForPlatform = false;
    platformReady.set_value(ready);
}

void ReportPlatformReady() { ReportPlatform(true); }

std::future<bool> WhenPlatformReady()
{
    platformReady = std::promise<bool>();
    waitingForPlatform = true;
    static const bool registered = (qAddPreRoutine(ReportPlatformReady), true);
    Q_UNUSED(registered);
    // An application object that exists already has its platform.
    if (QCoreApplication::instance())
        ReportPlatformReady();
    return platformReady.get_future();
}
}

FontWarmUp::FontWarmUp(bool start)
{
    if (!start)
        return;
    // The locale the application object would set, set now so that the X
    // library loads the tables of the right one. Xlib may be called from two
    // threads from here on.
    std::setlocale(LC_ALL, "");
    XInitThreads();
    std::future<bool> platform = WhenPlatformReady();
    m_work = std::async(std::launch::async, [platform = std::move(platform)]() mutable {
        // The X library loads its locale tables when it first needs them: for
        // the first window title, or already while it opens the display. They
        // load first here, so that the main thread never finds itself loading
        // them while this thread is still reading the font configuration.
        XSupportsLocale();
        FcInit();
        if (!platform.get())
            return;
        // The font database is thread-safe; the main thread simply waits on
        // its lock if it needs a font before the database is filled.
        QFontDatabase::families();
        // Resolving the dialog font here fills the database's shared cache of
        // fallback families, which the main thread then finds ready.
        QFontMetrics(Fonts::DialogFont()).height();
    });
}

FontWarmUp::~FontWarmUp()
{
    if (!m_work.valid())
        return;
    ReportPlatform(false);
    m_work.wait();
}

bool FontWarmUp::Done(std::chrono::milliseconds timeout) const
{
    return !m_work.valid() || m_work.wait_for(timeout) == std::future_status::ready;
}

void FontWarmUp::Wait()
{
    if (m_work.valid())
        m_work.wait();
}

WarmApplication::WarmApplication(int &argc, char **argv, bool warmUp)
    : FontWarmUp(warmUp), QApplication(argc, argv)
{
}

WarmApplication::~WarmApplication() { Wait(); }
