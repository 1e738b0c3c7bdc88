/*
 * Tests the main window of a license-managing program. Each test builds a fresh window through
 * makeMain and checks one area: menu captions and shortcuts, which controller owns each command,
 * tool bar and status bar layout, timers, dialog filters, and keyboard and screen-reader
 * behaviour. A second group drives StatusPanel on its own. shownAfterChange lays only the
 * repainted rectangles over the earlier screen image, and drawnInOneRun draws the same text whole,
 * so the two images must match. endsTheProgram runs a nested event loop that a timer ends with a
 * sentinel code, so any other exit code means the application was told to quit.
 */
#include "LicenseController.h"
#include "MainForm.h"
#include "MdiClient.h"
#include "ModalResponder.h"
#include "Options.h"
#include "ProjectsListController.h"
#include "StatusPanel.h"
#include "WindowMenuController.h"
#include "QuietStart.h"
#include "Controls.h"
#include "TestMain.h"

#include <QAccessible>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {
// Only watches: it collects the rectangle of every paint event the watched widget receives, in the
// order they arrive.
struct PaintRects : QObject {
    QList<QRect> rects;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent *>(event)->rect();
        // Returning false passes the paint event on, so the panel still draws itself while it is
        // being watched.
        return false;
    }
};

// What the screen shows after the panel's text changes: what it showed
// before, with what the change repainted laid over it.
QImage shownAfterChange(StatusPanel &panel, QImage shown, const QString &text, QList<QRect> *painted)
{
    PaintRects paints;
    // Paint events are delivered only when the event loop runs, so the filter must stay installed
    // across processEvents or the list would come back empty.
    panel.installEventFilter(&paints);
    panel.setText(text);
    QApplication::processEvents();
    panel.removeEventFilter(&paints);
    // Each repainted rectangle is rendered from the panel's new state onto the old image, clipped
    // to that rectangle. Pixels outside every rectangle keep what was shown before, so stale text
    // left behind there makes the later image comparison fail.
    for (const QRect &rect : std::as_const(paints.rects))
        panel.render(&shown, rect.topLeft(), QRegion(rect));
    *painted = paints.rects;
    return shown;
}

// The same text in a panel of the same size, drawn whole.
QImage drawnInOneRun(const StatusPanel &panel)
{
    // A separate panel with the same width argument, size and text draws everything in a single
    // paint, which gives the reference image for what the screen should show.
    StatusPanel single(panel.minimumWidth());
    single.resize(panel.size());
    single.setText(panel.text());
    // grab renders the widget whole into a pixmap without it being shown.
    return single.grab().toImage();
}

// Runs an event loop while act runs; tells whether the application was told to end.
bool endsTheProgram(const std::function<void()> &act)
{
    QEventLoop loop;
    // The zero-delay timer makes act run inside loop.exec(), so a quit it causes reaches this
    // nested loop.
    QTimer::singleShot(0, act);
    // With &loop as context, this timer is dropped once the loop object is destroyed. If act does
    // not end the program within 400 ms, the loop returns 42 and the function returns false.
    QTimer::singleShot(400, &loop, [&loop] { loop.exit(42); });
    return loop.exec() != 42;
}
}

class TestMainForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<TFormMain> makeMain()
    {
        // PrepareQuietStart runs before construction. FormMain is set to the new window, while
        // ownership stays with the returned pointer, so the window is destroyed when the test
        // function returns.
        PrepareQuietStart();
        auto main = std::make_unique<TFormMain>();
        FormMain = main.get();
        return main;
    }

private slots:
    // Each row gives an action's object name, its exact text including the '&' mnemonic markers,
    // and its shortcut. An empty QKeySequence means the action must have no shortcut at all.
    void menuItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("New") << "ActionNew" << "New License Project  ... " << QKeySequence("Ctrl+N");
        QTest::newRow("Open") << "ActionOpen" << "&Open License Project..." << QKeySequence("Ctrl+O");
        QTest::newRow("Save") << "ActionSaveProject" << "Save License Project" << QKeySequence("Ctrl+S");
        QTest::newRow("Save As") << "ActionSaveProjectAs" << "Save License Project As..." << QKeySequence();
        QTest::newRow("Options") << "ActionOptions" << "Options..." << QKeySequence();
        QTest::newRow("Exit") << "Exit2" << "E&xit" << QKeySequence("Ctrl+X");
        QTest::newRow("Contents") << "ActionHelp" << "&Contents" << QKeySequence("F1");
        QTest::newRow("Tips") << "ActionTips" << "Tips..." << QKeySequence();
        QTest::newRow("About") << "About1" << "&About..." << QKeySequence();
        QTest::newRow("Cascade") << "ActionCascade" << "&Cascade" << QKeySequence();
        QTest::newRow("Tile") << "ActionTile" << "&Tile" << QKeySequence();
        QTest::newRow("Next") << "ActionNextWindow" << "Ne&xt" << QKeySequence("Ctrl+F6");
        QTest::newRow("Previous") << "ActionPreviousWindow" << "Pre&vious" << QKeySequence("Ctrl+Shift+F6");
        QTest::newRow("Close All") << "ActionCloseAll" << "Close &All" << QKeySequence();
    }
    void menuItems()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        auto main = makeMain();
        // findChild searches all descendants by object name, so it finds an action whichever menu
        // or controller parents it. QVERIFY stops the test before a null pointer is used.
        auto *item = main->findChild<QAction *>(name);
        QVERIFY(item);
        QCOMPARE(item->text(), caption);
        QCOMPARE(item->shortcut(), shortcut);
    }

    void menuStructure()
    {
        auto main = makeMain();
        // Only top-level menu actions are counted, so the File, Licenses, Window, Help order and
        // the count of four are both pinned.
        const QList<QAction *> menus = main->menuBar()->actions();
        // The Licenses menu sits between them (its items: tst_licence_dialogs).
        QCOMPARE(menus.size(), 4);
        QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
        QCOMPARE(menus[1]->text(), QStringLiteral("&Licenses"));
        QCOMPARE(menus[2]->text(), QStringLiteral("&Window"));
        QCOMPARE(menus[3]->text(), QStringLiteral("&Help"));
        QStringList file;
        // The recent projects' items stay hidden while the list is empty.
        for (QAction *a : Control<QMenu>(*main, "File2")->actions())
            if (a->isVisible())
                file << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        QCOMPARE(file, QStringList({"ActionNew", "ActionOpen", "-", "ActionSaveProject", "ActionSaveProjectAs", "-", "ActionOptions", "-", "Exit2"}));
        QStringList help;
        // Unlike the File menu, every Help action is counted, hidden or not, so the Help menu must
        // hold exactly these four entries.
        for (QAction *a : Control<QMenu>(*main, "Help1")->actions())
            help << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        QCOMPARE(help, QStringList({"ActionHelp", "ActionTips", "-", "About1"}));
    }

    // The Licenses menu, the Projects list and the Window menu each own their
    // commands; the main window places them, in the order and with the
    // separators the menus have always had.
    void controllersOwnTheirCommandsAndTheMainWindowPlacesThem()
    {
        auto main = makeMain();
        // Each pair names the object that must be the QObject parent of the listed actions.
        const std::pair<const QObject *, QStringList> owners[] = {
            {&main->Licenses(),
             {"ActionNewKey", "ActionImportKey", "ActionExportKey", "ActionExportPublicKey", "ActionChangePassphrase",
              "ActionLockKeys", "ActionIssueLicense", "ActionIssuedLicenses", "ActionVerifyLicense", "ActionExportKit"}},
            {&main->ProjectsListCommands(), {"ActionProjectsList"}},
            {&main->WindowMenu(),
             {"ActionCascade", "ActionTile", "ActionNextWindow", "ActionPreviousWindow", "ActionCloseAll"}},
        };
        for (const auto &[owner, names] : owners)
            for (const QString &name : names)
                QVERIFY2(Control<QAction>(*main, qPrintable(name))->parent() == owner, qPrintable(name));
        const auto items = [&](const char *menu) {
            QStringList names;
            for (QAction *a : Control<QMenu>(*main, menu)->actions())
                names << (a->isSeparator() ? QStringLiteral("-") + a->objectName() : a->objectName());
            return names;
        };
        QCOMPARE(items("Licenses1"),
                 QStringList({"ActionNewKey", "ActionImportKey", "ActionExportKey", "ActionExportPublicKey",
                              "ActionChangePassphrase", "ActionLockKeys", "-N8", "ActionIssueLicense",
                              "ActionIssuedLicenses", "ActionVerifyLicense", "-N9", "ActionExportKit"}));
        // ActionProjectsList is owned by the projects list controller, yet it must be placed last
        // in the Window menu, after separator N12.
        QCOMPARE(items("Window1"), QStringList({"ActionCascade", "ActionTile", "-N10", "ActionNextWindow",
                                                "ActionPreviousWindow", "-N11", "ActionCloseAll", "-N12",
                                                "ActionProjectsList"}));
    }

    void toolBarAndStatusBar()
    {
        auto main = makeMain();
        // Exact pixel sizes are expected: a 45-pixel bar with 32-pixel icons, and 39 by 38 buttons
        // below.
        QCOMPARE(Control<QToolBar>(*main, "ToolBar1")->height(), 45);
        QCOMPARE(Control<QToolBar>(*main, "ToolBar1")->iconSize(), QSize(32, 32));
        const QList<QToolButton *> buttons{Control<QToolButton>(*main, "ToolButtonNew"), Control<QToolButton>(*main, "ToolButtonOpen"), Control<QToolButton>(*main, "ToolButtonSave"),
                                           Control<QToolButton>(*main, "ToolButtonOptions"), Control<QToolButton>(*main, "ToolButtonHelp")};
        // The tips line up with the buttons by index. The Options and Help buttons must have empty
        // tooltips.
        const QStringList tips{"New Project File", "Open a Project File", "Save License Project", "", ""};
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons[i]->size(), QSize(39, 38));
            QCOMPARE(buttons[i]->toolTip(), tips[i]);
            QVERIFY(!buttons[i]->icon().isNull());
            // Asking for a 32 by 32 pixmap checks that the icon really yields an image at tool bar
            // size, not just that an icon object is set.
            QVERIFY(!buttons[i]->icon().pixmap(32, 32).isNull());
        }
        QStringList order;
        for (QAction *a : Control<QToolBar>(*main, "ToolBar1")->actions())
            order << (a->isSeparator() ? QStringLiteral("-") : Control<QToolBar>(*main, "ToolBar1")->widgetForAction(a)->objectName());
        QCOMPARE(order, QStringList({"ToolButtonNew", "-", "ToolButtonOpen", "ToolButtonSave", "-", "ToolButtonOptions",
                                     "ToolButtonHelp", "-"}));
        // The clock panel is 500 pixels wide and the second panel 50. The clock stays empty until
        // its first tick.
        QCOMPARE(Control<StatusPanel>(*main, "StatusPanel0")->width(), 500);
        QCOMPARE(Control<StatusPanel>(*main, "StatusPanel1")->width(), 50);
        QCOMPARE(Control<StatusPanel>(*main, "StatusPanel0")->text(), QString());
        QVERIFY(!main->windowIcon().isNull());
    }

    // What a keyboard or screen-reader user meets: F10 takes the keyboard to
    // the menu bar, the tool bar has a name, the clock reads as its text.
    void keyboardAndAccessibleNames()
    {
        auto main = makeMain();
        main->show();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        QTest::keyClick(main.get(), Qt::Key_F10);
        // The menu opens through events after the key press, so QTRY_VERIFY polls until it is
        // visible.
        QTRY_VERIFY(Control<QMenu>(*main, "File2")->isVisible());
        QCOMPARE(main->menuBar()->activeAction(), Control<QMenu>(*main, "File2")->menuAction());
        // Closing the popup keeps the open menu out of the accessibility checks that follow.
        Control<QMenu>(*main, "File2")->close();

        QCOMPARE(QAccessible::queryAccessibleInterface(Control<QToolBar>(*main, "ToolBar1"))->text(QAccessible::Name),
                 QStringLiteral("Tool Bar"));
        // Calling the tick slot directly fills the clock now, instead of waiting up to a second
        // for the timer.
        main->TimerStatusNowTimer();
        QAccessibleInterface *clock = QAccessible::queryAccessibleInterface(Control<StatusPanel>(*main, "StatusPanel0"));
        // The accessible name must be the very text the panel shows.
        QCOMPARE(clock->text(QAccessible::Name), Control<StatusPanel>(*main, "StatusPanel0")->text());
        QVERIFY(clock->text(QAccessible::Name).startsWith(QLatin1String("Your Systems Current Date And Time: ")));
    }

    void actionsTimersAndDialogs()
    {
        auto main = makeMain();
        QVERIFY(Control<QAction>(*main, "ActionNew")->isEnabled());
        QVERIFY(Control<QAction>(*main, "ActionOpen")->isEnabled());
        QVERIFY(Control<QAction>(*main, "ActionOpenLast")->isEnabled());
        // With no project loaded, saving is disabled through both the menu action and its tool
        // button.
        QVERIFY(!Control<QAction>(*main, "ActionSaveProject")->isEnabled());
        QVERIFY(!Control<QToolButton>(*main, "ToolButtonSave")->isEnabled());
        QVERIFY(Control<QAction>(*main, "ActionOptions")->isEnabled());
        QVERIFY(Control<QAction>(*main, "ActionHelp")->isEnabled());
        QVERIFY(Control<QAction>(*main, "ActionTips")->isEnabled());
        QCOMPARE(Control<QAction>(*main, "ActionOptions")->text(), QStringLiteral("Options..."));
        QCOMPARE(Control<QAction>(*main, "ActionTips")->text(), QStringLiteral("Tips..."));

        // The tip timer is set to 250 ms but idle until the first show, while the 1000 ms clock
        // timer already runs after construction.
        QCOMPARE(Control<QTimer>(*main, "TipTimer")->interval(), 250);
        QVERIFY(!Control<QTimer>(*main, "TipTimer")->isActive());
        QCOMPARE(Control<QTimer>(*main, "TimerStatusNow")->interval(), 1000);
        QVERIFY(Control<QTimer>(*main, "TimerStatusNow")->isActive());

        // The filters are pairs of description and pattern, separated by '|'.
        QCOMPARE(main->OpenDialog1.Filter, QStringLiteral("License Projects (*.lpj)|*.lpj|Any File (*.*)|*.*"));
        QCOMPARE(main->SaveDialog1.Filter, QStringLiteral("Any File (*.*)|*.*"));
        QCOMPARE(main->SaveDialog1.DefaultExt, QStringLiteral("ini"));
        QCOMPARE(main->windowTitle(), QStringLiteral("Brimvale License Manager"));
    }

    void clockTicksBehindAModalDialog()
    {
        auto main = makeMain();
        main->show();
        QString seen;
        ModalResponder responder;
        // The callback gets the box that the message call below opens.
        responder.Then([&](QWidget *box) {
            // Parented to the box, the 2500 ms timer fires inside the box's modal loop, after more
            // than two 1000 ms clock periods. It records the clock, then accepts the box so
            // information() returns.
            QTimer::singleShot(2500, box, [&, box] {
                seen = Control<StatusPanel>(*main, "StatusPanel0")->text();
                qobject_cast<QDialog *>(box)->accept();
            });
        });
        QMessageBox::information(main.get(), QStringLiteral("t"), QStringLiteral("wait"));
        // The clock starts empty, so text here proves the clock timer fired while the modal box
        // was open.
        QVERIFY2(seen.startsWith(QLatin1String("Your Systems Current Date And Time: ")), qPrintable(seen));
        // The fixed prefix is 36 characters, so more than 40 means at least five characters of
        // time follow it.
        QVERIFY(seen.size() > 40);
    }

    // A tick of the clock redraws the time, not the whole line nor the empty
    // panel after it, and the screen then shows what a panel drawn in one run
    // shows: also when the time got shorter or longer.
    void statusPanelRedrawsOnlyTheChangedWords()
    {
        const QString prefix = QStringLiteral("Your Systems Current Date And Time: 13/12/2026 ");
        StatusPanel ticking(500);
        ticking.resize(500, 20);
        ticking.setText(prefix + QStringLiteral("9:59:57"));
        ticking.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ticking));
        // The first tick finds the words to keep; the next ones keep them.
        ticking.setText(prefix + QStringLiteral("9:59:58"));
        QApplication::processEvents();
        QImage shown = ticking.grab().toImage();
        const QFontMetrics metrics(ticking.font());
        // The times cover the text growing ("9:59:59" to "10:00:00"), shrinking ("10:00:00" to
        // "1:00:00") and keeping its length ("1:00:00" to "1:00:01").
        for (const char *time : {"9:59:59", "10:00:00", "1:00:00", "1:00:01"}) {
            // The width before the change is kept because a shorter new text must still erase the
            // old tail.
            const int before = metrics.horizontalAdvance(ticking.text());
            QList<QRect> painted;
            shown = shownAfterChange(ticking, shown, prefix + QLatin1String(time), &painted);
            QCOMPARE(shown, drawnInOneRun(ticking));
            QCOMPARE(painted.size(), 1);
            const int end = qMax(before, metrics.horizontalAdvance(ticking.text()));
            // The single repaint must start at or after the prefix's width and end before the
            // wider of the old and new texts plus one line height. For example, going from
            // "10:00:00" to "1:00:00", the old, wider text sets that end.
            QVERIFY2(painted.first().left() >= metrics.horizontalAdvance(prefix) && painted.first().right() < end + metrics.height(),
                     qPrintable(QStringLiteral("%1 painted %2..%3").arg(QLatin1String(time)).arg(painted.first().left()).arg(painted.first().right())));
        }

        // A change further in front moves the split back.
        QList<QRect> painted;
        // A change in the date moves the first changed word forward. Only the resulting image is
        // checked, not where the repaint began.
        shown = shownAfterChange(ticking, shown, QStringLiteral("Your Systems Current Date And Time: 14/12/2026 0:00:00"), &painted);
        QCOMPARE(shown, drawnInOneRun(ticking));
        // Not a blank panel that trivially matches a blank one.
        QVERIFY(shown != StatusPanel(500).grab(QRect(QPoint(), ticking.size())).toImage());
    }

    // Right-to-left text in the clock reads as a label would show it, also
    // on the screen after a tick that changed only its end: what the tick
    // repainted is laid over the line shown before.
    void statusPanelDrawsRightToLeftTextAsALabel()
    {
        const QString prefix = QStringLiteral("Your Systems Current Date And Time: \u0661\u0664\u200f/\u0661\u0662\u200f/\u0662\u0660\u0662\u0666 ");
        StatusPanel panel(500);
        panel.resize(500, 20);
        panel.setText(prefix + QStringLiteral("\u0662:\u0661\u0667:\u0661\u0662 \u0645"));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Two ticks: the second one finds the same words kept as the first.
        panel.setText(prefix + QStringLiteral("\u0662:\u0661\u0667:\u0661\u0663 \u0645"));
        QApplication::processEvents();
        QList<QRect> painted;
        // The earlier screen is the grab taken after the second tick, and only the last tick's
        // repaint is laid over it.
        const QImage onScreen = shownAfterChange(panel, panel.grab().toImage(),
                                                 prefix + QStringLiteral("\u0662:\u0661\u0667:\u0661\u0664 \u0645"), &painted);
        QVERIFY(!painted.isEmpty());

        // The label is set up like the panel: plain text, 2-pixel side margins, filled background,
        // and the same font, palette and size. Matching its image means the panel lays out the
        // mixed-direction line just as QLabel does.
        QLabel label(panel.text());
        label.setTextFormat(Qt::PlainText);
        label.setContentsMargins(2, 0, 2, 0);
        label.setAutoFillBackground(true);
        label.setFont(panel.font());
        label.setPalette(panel.palette());
        label.resize(panel.size());
        QCOMPARE(onScreen, label.grab().toImage());
        // Not a blank panel that trivially matches a blank label.
        QVERIFY(onScreen != StatusPanel(500).grab(QRect(QPoint(), panel.size())).toImage());
    }

    // A desktop whose status bar font is large: the panel grows to keep the
    // clock whole, and keeps its given width as the least.
    void statusPanelGrowsWithItsFont()
    {
        auto main = makeMain();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        auto *clock = Control<StatusPanel>(*main, "StatusPanel0");
        // This first tick fills the clock at the default font, before the font grows.
        main->TimerStatusNowTimer();
        QFont large = main->statusBar()->font();
        large.setPixelSize(22);
        // The font is set on the status bar, not on the panel, so the panel must pick it up from
        // its parent.
        main->statusBar()->setFont(large);
        main->TimerStatusNowTimer();
        // The resize arrives through events, hence the polling. The 4 extra pixels match the
        // 2-pixel margins on each side used in the label comparison.
        QTRY_VERIFY2(clock->width() >= QFontMetrics(large).horizontalAdvance(clock->text()) + 4,
                     qPrintable(QString::number(clock->width())));
        QTRY_VERIFY(clock->height() >= QFontMetrics(large).height());
        QFont small = large;
        small.setPixelSize(8);
        main->statusBar()->setFont(small);
        // With a small font, the clock falls back to its given width of 500 rather than shrinking
        // below it.
        QTRY_COMPARE(clock->width(), 500);
    }

    void firstShowStartsTheTipTimerOnce()
    {
        auto main = makeMain();
        // ShowTips is set after construction but before the first show, which is when it is read.
        Options.ShowTips = true;
        main->show();
        // The first showing's work waits until the window is on the screen.
        QVERIFY(FirstShow);
        // FirstShow is still true right after show() and turns false only once the deferred
        // first-show work has run.
        QTRY_VERIFY(!FirstShow);
        QVERIFY(Control<QTimer>(*main, "TipTimer")->isActive());
        Control<QTimer>(*main, "TipTimer")->stop();
        main->hide();
        // Showing again after a hide does not restart the stopped timer, because FirstShow stays
        // false.
        main->show();
        QVERIFY(!Control<QTimer>(*main, "TipTimer")->isActive());
    }

    void noTipTimerWhenTipsAreOff()
    {
        auto main = makeMain();
        main->show();
        // Waiting for FirstShow to clear ensures the check below runs after the first-show work
        // had its chance to start the timer.
        QTRY_VERIFY(!FirstShow);
        QVERIFY(!Control<QTimer>(*main, "TipTimer")->isActive());
    }

    void ctrlXCutsInsideAnEditAndExitsElsewhere()
    {
        auto main = makeMain();
        auto *edit = new QLineEdit(QStringLiteral("some text"));
        Control<MdiClient>(*main, "MdiArea")->addSubWindow(edit)->show();
        main->show();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        edit->setFocus();
        edit->selectAll();
        // With the line edit focused, Ctrl+X cuts the selected text, emptying the edit, and the
        // program keeps running.
        QVERIFY(!endsTheProgram([&] { QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier); }));
        QCOMPARE(edit->text(), QString());

        Control<MdiClient>(*main, "MdiArea")->setFocus();
        // Once focus is on the MDI area, the same keys reach Exit2's Ctrl+X shortcut and end the
        // program.
        QVERIFY(endsTheProgram([&] { QTest::keyClick(main.get(), Qt::Key_X, Qt::ControlModifier); }));
    }

    void exitWritesTheSettings()
    {
        auto main = makeMain();
        // This value is set only in memory, so it can return after the reload below only if
        // exiting saved it.
        Options.BUExt = QStringLiteral(".ZZ");
        QVERIFY(endsTheProgram([&] { Control<QAction>(*main, "Exit2")->trigger(); }));
        main.reset();  // what the program entry does once the loop has ended
        // SetDefaults first replaces the in-memory value, so only Load, reading what was written,
        // can bring ".ZZ" back.
        Options.SetDefaults();
        Options.Load();
        QCOMPARE(Options.BUExt, QStringLiteral(".ZZ"));
    }
};

// TestMainForm is declared in this .cpp, so its Q_OBJECT meta-object code comes from the generated
// moc file included after this line.
BRIMVALE_TEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
