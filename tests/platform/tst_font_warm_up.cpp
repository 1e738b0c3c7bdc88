#include "FontWarmUp.h"
#include "TestMain.h"

#include <QFontDatabase>
#include <chrono>

namespace {
// Started before the application object exists, as the program does.
std::future<void> fontsStartedFirst;

bool FinishesSoon(std::future<void> &work)
{
    return work.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}
}

class TestFontWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void startedBeforeTheApplication_fillsTheFontDatabaseOnceItExists()
    {
        QVERIFY(FinishesSoon(fontsStartedFirst));
        fontsStartedFirst.get();
        QVERIFY(!QFontDatabase::families().isEmpty());
    }

    void startedWhileTheApplicationExists_doesNotWaitForAnother()
    {
        std::future<void> again = FontWarmUp::Start();
        QVERIFY(FinishesSoon(again));
        again.get();
    }
};

int main(int argc, char **argv)
{
    fontsStartedFirst = FontWarmUp::Start();
    TestFontWarmUp test;
    return RunIsolatedTest(argc, argv, &test);
}
#include "tst_font_warm_up.moc"
