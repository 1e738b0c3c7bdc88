#include "FontWarmUp.h"
#include "TestMain.h"

#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {
// Started before the application object exists, as the program does.
std::unique_ptr<FontWarmUp> fontsStartedFirst;
const std::thread::id mainThread = std::this_thread::get_id();
std::atomic<int> fontListsOnMainThread{0};
std::atomic<int> fontListsOnOtherThreads{0};
}

// Qt fills its font database from fontconfig's list of the fonts. This
// definition comes before fontconfig's own (a program's symbols are found
// first), counts the lists by the thread that asks, and hands the call on.
extern "C" FcFontSet *FcFontList(FcConfig *config, FcPattern *pattern, FcObjectSet *objects)
{
    using List = FcFontSet *(*)(FcConfig *, FcPattern *, FcObjectSet *);
    static const auto fontconfigList = reinterpret_cast<List>(dlsym(RTLD_NEXT, "FcFontList"));
    ++(std::this_thread::get_id() == mainThread ? fontListsOnMainThread : fontListsOnOtherThreads);
    return fontconfigList(config, pattern, objects);
}

namespace {
// Whether the process has a file mapped whose path matches pattern.
bool mapped(const QRegularExpression &pattern)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && pattern.match(QString::fromLocal8Bit(line.mid(path))).hasMatch())
            return true;
    }
    return false;
}

// fontconfig maps its caches when it loads the font configuration.
const QRegularExpression kFontconfigCache(QStringLiteral("fontconfig/.*\\.cache-\\d+$"));
}

class TestFontWarmUp : public QObject
{
    Q_OBJECT

private slots:
    // Nothing here asks for a font before these checks: what is loaded, the
    // warm-up's thread loaded.
    void startedBeforeTheApplication_loadsTheFontsOnItsOwn()
    {
        QVERIFY(fontsStartedFirst->Done(30s));
        QVERIFY2(mapped(kFontconfigCache), "the font configuration was not loaded");
        QVERIFY2(fontListsOnOtherThreads > 0, "Qt's font database was not filled");
        QCOMPARE(fontListsOnMainThread.load(), 0);
    }

    void startedWhileTheApplicationExists_doesNotWaitForAnother()
    {
        FontWarmUp again;
        QVERIFY(again.Done(30s));
    }
};

int main(int argc, char **argv)
{
    TestFontWarmUp test;
    return RunIsolatedTest(argc, argv, &test, [] { fontsStartedFirst = std::make_unique<FontWarmUp>(); });
}
#include "tst_font_warm_up.moc"
