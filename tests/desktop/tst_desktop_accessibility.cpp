// What a screen reader is told: the events the windows send, captured as the
// accessibility bridge would get them. Run on a virtual X server with the
// accessibility bus up (with_accessibility_bus.sh), where Qt's accessibility
// is active and sends its events at all.
#include "Controls.h"
#include "LicenseDialogs.h"
#include "MainForm.h"
#include "ProjectsDock.h"
#include "QuietStart.h"
#include "StatusPanel.h"
#include "TestMain.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

namespace {
struct Heard
{
    QPointer<QObject> Object;
    QAccessible::Event Type;
};
QList<Heard> heard;

void capture(QAccessibleEvent *event) { heard.append({event->object(), event->type()}); }

bool heardFrom(const QObject *object, QAccessible::Event type)
{
    for (const Heard &h : std::as_const(heard))
        if (h.Object == object && h.Type == type)
            return true;
    return false;
}
}

class TestDesktopAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TFormMain> main;

private slots:
    void initTestCase()
    {
        QAccessible::installUpdateHandler(capture);
        // The bridge comes up once the application has met the bus.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        PrepareQuietStart();
        main = std::make_unique<TFormMain>();
        FormMain = main.get();
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        heard.clear();
    }
    void cleanup()
    {
        main.reset();
        FormMain = nullptr;
    }

    // The clock changes every second: readable when asked, never announced.
    void clockIsReadNotAnnounced()
    {
        auto *clock = Control<StatusPanel>(*main, "StatusPanel0");
        QTRY_VERIFY_WITH_TIMEOUT(!clock->text().isEmpty(), 5000);
        const QString first = clock->text();
        heard.clear();
        QTRY_VERIFY_WITH_TIMEOUT(clock->text() != first, 5000);
        QVERIFY(!heardFrom(clock, QAccessible::NameChanged));
        QCOMPARE(QAccessible::queryAccessibleInterface(clock)->text(QAccessible::Name), clock->text());
    }

    // A problem line that appears while the focus stays put is announced.
    void problemIsAnnounced()
    {
        NewKeyDialog dialog(main.get(), {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        heard.clear();
        Control<QPushButton>(dialog, "ButtonOk")->click();
        auto *problem = Control<QLabel>(dialog, "LabelProblem");
        QVERIFY(problem->isVisible());
        QVERIFY(heardFrom(problem, QAccessible::Alert));
        dialog.reject();
    }

    // A search that leaves one row: the reader's focus stays in the search field.
    void searchLeavingOneRowKeepsTheFocusInTheSearchField()
    {
        const QString folder = dir->filePath(QStringLiteral("projects"));
        QVERIFY(QDir().mkpath(folder));
        const struct { const char *file, *product, *company; } samples[] = {
            {"acme.lpj", "Widget Pro", "Acme Ltd"}, {"bolt.lpj", "Widget Pro", "Bolt GmbH"}, {"cask.lpj", "Gadget", "Cask & Co"}};
        for (const auto &s : samples) {
            TLicFile lic;
            lic.SetHostProductName(QLatin1String(s.product));
            lic.SetCoName(QLatin1String(s.company));
            lic.SaveToFile(folder + QLatin1Char('/') + QLatin1String(s.file));
        }
        Control<QAction>(*main, "ActionProjectsList")->trigger();
        auto *dock = main->findChild<ProjectsDock *>(QStringLiteral("ProjectsDock"));
        QVERIFY(dock);
        dock->AddFolder(folder);
        auto *view = Control<QTableView>(*dock, "ProjectsView");
        QTRY_COMPARE(view->model()->rowCount(), 3);
        QTRY_VERIFY(!Control<QProgressBar>(*dock, "ProgressReading")->isVisible());
        // The list was used before: its first row is the current one.
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 0));
        auto *search = Control<QLineEdit>(*dock, "EditSearch");
        search->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), search);
        heard.clear();
        QTest::keyClicks(search, QStringLiteral("bolt"));
        QTRY_COMPARE(view->model()->rowCount(), 1);
        QCOMPARE(QApplication::focusWidget(), search);
        QVERIFY2(!heardFrom(view, QAccessible::Focus), "the table claimed the focus");
        QCOMPARE(search->text(), QStringLiteral("bolt"));
    }
};

BRIMVALE_TEST_MAIN(TestDesktopAccessibility)
#include "tst_desktop_accessibility.moc"
