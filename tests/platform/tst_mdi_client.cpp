/*
 * Tests of MdiClient, the client area of a main window that holds child windows. They cover which
 * child is active, where the focus goes, which children repaint, how minimized children line up,
 * which child takes over after a close or a switch, and how cascading and tiling place the
 * children. Each test builds a Frame, which shows a 900 by 700 main window with the client as its
 * central widget. It then opens children through Frame::open and checks the client's state through
 * verifyOneActive, which compares the client's active child with the active state each child
 * shows.
 */
#include "MdiClient.h"
#include "TestMain.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <array>
#include <map>
#include <vector>

namespace {
// A child shows itself as active through the Qt::WindowActive bit of its own window state. This is
// kept apart from what the client reports, so the tests can check that the two agree.
bool showsActive(const QMdiSubWindow *window) { return window->windowState() & Qt::WindowActive; }

// Counts paint events per watched object, so a test can see exactly which children repainted and
// how often.
struct PaintCounter : QObject {
    std::map<QObject *, int> counts;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[watched];
        // Returning false passes every event on to its target, so counting never changes what gets
        // painted.
        return false;
    }
};

// A frame window holding a client area whose children each carry two edits.
struct Frame {
    QMainWindow main;
    // setCentralWidget in the constructor gives the main window ownership of the client, so this
    // raw pointer is never deleted here.
    MdiClient *client = new MdiClient;

    Frame()
    {
        main.setCentralWidget(client);
        main.resize(900, 700);
        main.show();
    }

    // Each child is 300 by 150 at the given point, the client's corner by default. It holds two
    // empty line edits so that the focus can move between them. The flags give a title bar, a
    // system menu, a minimize button and a close button, but no maximize button.
    QMdiSubWindow *open(const QString &title, QPoint at = {})
    {
        auto *contents = new QWidget;
        contents->setWindowTitle(title);
        auto *layout = new QVBoxLayout(contents);
        layout->addWidget(new QLineEdit);
        layout->addWidget(new QLineEdit);
        QMdiSubWindow *window = client->addSubWindow(contents, Qt::SubWindow | Qt::WindowTitleHint
                                                                   | Qt::WindowSystemMenuHint
                                                                   | Qt::WindowMinimizeButtonHint
                                                                   | Qt::WindowCloseButtonHint);
        // Geometry is set after addSubWindow, so later checks can rely on the exact place and on
        // the 300 by 150 size that tiling and cascading must keep.
        window->setGeometry(QRect(at, QSize(300, 150)));
        window->show();
        return window;
    }

    // Three windows, opened in the order of their names.
    std::array<QMdiSubWindow *, 3> openThree()
    {
        return {open(QStringLiteral("first")), open(QStringLiteral("second")), open(QStringLiteral("third"))};
    }

    QLineEdit *edit(QMdiSubWindow *window, int index = 0) const
    {
        // Index picks one of the two edits that open adds; any other index is out of range for at.
        return window->widget()->findChildren<QLineEdit *>().at(index);
    }

    // The child window whose contents show at point of the client area.
    QMdiSubWindow *windowAt(QPoint point) const
    {
        // Starts at the deepest widget under the point and walks up through its parents until it
        // meets a child window. The result is the child visibly in front at that point, or null
        // where only the client's background shows.
        for (QWidget *widget = client->childAt(point); widget; widget = widget->parentWidget())
            if (auto *window = qobject_cast<QMdiSubWindow *>(widget))
                return window;
        return nullptr;
    }

    // The active child is the one that looks active, and the only one.
    void verifyOneActive(QMdiSubWindow *expected) const
    {
        QCOMPARE(client->activeSubWindow(), expected);
        for (QMdiSubWindow *window : client->subWindowList())
            QVERIFY2(showsActive(window) == (window == expected), qPrintable(window->windowTitle()));
    }
};
}

class TestMdiClient : public QObject
{
    Q_OBJECT
private slots:
    // Registering the pointer type lets QSignalSpy store subWindowActivated arguments in QVariants
    // and lets value() get them back.
    void initTestCase() { qRegisterMetaType<QMdiSubWindow *>(); }

    void theNewestWindowIsActiveOnTopAndHasTheFocus()
    {
        Frame frame;
        // The frame must be the active top-level window before focus and activation checks can
        // mean anything.
        QVERIFY(QTest::qWaitForWindowActive(&frame.main));
        QSignalSpy activated(frame.client, &MdiClient::subWindowActivated);
        QMdiSubWindow *first = frame.open(QStringLiteral("first"));
        QMdiSubWindow *second = frame.open(QStringLiteral("second"));
        frame.verifyOneActive(second);
        // Each open activates once: two signals, the last one naming second.
        QCOMPARE(activated.size(), 2);
        QCOMPARE(activated.last().at(0).value<QMdiSubWindow *>(), second);
        // The client's last child is the one stacked on top, so this shows that second was raised.
        QCOMPARE(frame.client->children().last(), second);
        QVERIFY(second->isAncestorOf(QApplication::focusWidget()));
        // subWindowList keeps the order of opening, not the order of activation.
        QCOMPARE(frame.client->subWindowList(), (QList<QMdiSubWindow *>{first, second}));
    }

    void focusMovingIntoAWindowActivatesAndRaisesIt()
    {
        Frame frame;
        QVERIFY(QTest::qWaitForWindowActive(&frame.main));
        QMdiSubWindow *first = frame.open(QStringLiteral("first"));
        // Focus is put on first's second edit before second opens.
        frame.edit(first, 1)->setFocus();
        QMdiSubWindow *second = frame.open(QStringLiteral("second"));
        // Focusing into first while second is active must make first active and raise it.
        frame.edit(first, 0)->setFocus();
        frame.verifyOneActive(first);
        QCOMPARE(frame.client->children().last(), first);

        // Activated again, a window gives the focus back to where it was.
        frame.client->setActiveSubWindow(second);
        // Focusing first's second edit activates first again and records that edit. Switching away
        // to second and back must then return the focus to it.
        frame.edit(first, 1)->setFocus();
        frame.client->setActiveSubWindow(second);
        frame.client->setActiveSubWindow(first);
        frame.verifyOneActive(first);
        QCOMPARE(QApplication::focusWidget(), frame.edit(first, 1));
    }

    // Opening a window must not repaint every window that is already open.
    void activationRepaintsOnlyTheWindowsThatChange()
    {
        Frame frame;
        PaintCounter paints;
        std::vector<QMdiSubWindow *> windows;
        // Twenty children, stepped 10 pixels apart, so that each title bar is in sight and would
        // repaint if its look changed.
        for (int i = 0; i < 20; ++i) {
            windows.push_back(frame.open(QString::number(i), QPoint(10 * i, 10 * i)));  // every title bar in sight
            windows.back()->installEventFilter(&paints);
        }
        // Paints from opening are flushed first, so the count only covers what opening latest
        // causes.
        QApplication::processEvents();
        paints.counts.clear();
        // latest itself is not watched. The only watched child expected to repaint is
        // windows.back(), the previously active one, which loses its active look.
        QMdiSubWindow *latest = frame.open(QStringLiteral("latest"), QPoint(400, 400));
        QApplication::processEvents();
        frame.verifyOneActive(latest);
        // A size of 1 means exactly one watched child received any paint event at all.
        QCOMPARE(paints.counts.size(), 1u);
        QCOMPARE(paints.counts.begin()->first, windows.back());
    }

    void aWindowThatStaysHiddenHandsOnTheActivation()
    {
        Frame frame;
        QMdiSubWindow *first = frame.open(QStringLiteral("first"));
        QMdiSubWindow *second = frame.open(QStringLiteral("second"));
        // Hiding the active child must pass the activation to the shown one that remains.
        second->hide();
        // Processing events lets any handover queued by the hide run before the check.
        QApplication::processEvents();
        frame.verifyOneActive(first);
    }

    void minimizedWindowsLineUpAlongTheBottom()
    {
        Frame frame;
        QVERIFY(QTest::qWaitForWindowActive(&frame.main));
        const auto [first, second, third] = frame.openThree();
        // third is minimized before first, yet first ends up leftmost. Minimized children line up
        // in opening order, not in the order they were minimized.
        third->showMinimized();
        first->showMinimized();
        QVERIFY(first->isMinimized() && third->isMinimized());
        // QRect corners are inclusive, so height - 1 puts first flush with the client's bottom
        // edge.
        QCOMPARE(first->geometry().bottomLeft(), QPoint(0, frame.client->height() - 1));
        // topRight is inclusive as well, hence the extra pixel: third starts just past first's
        // last column.
        QCOMPARE(third->geometry().topLeft(), first->geometry().topRight() + QPoint(1, 0));
        for (QMdiSubWindow *window : {first, second, third})
            QCOMPARE(showsActive(window), window == frame.client->activeSubWindow());

        // Restoring first frees the corner, and third slides left into it; second was never
        // minimized.
        first->showNormal();
        QCOMPARE(third->geometry().bottomLeft(), QPoint(0, frame.client->height() - 1));
        QVERIFY(!second->isMinimized());
    }

    void closingTheActiveWindowActivatesTheOneUsedBefore()
    {
        Frame frame;
        QVERIFY(QTest::qWaitForWindowActive(&frame.main));
        const auto [first, second, third] = frame.openThree();
        // Activating first and then third makes first the child used before third, ahead of
        // second, which was opened between them.
        frame.client->setActiveSubWindow(first);
        frame.client->setActiveSubWindow(third);
        QSignalSpy activated(frame.client, &MdiClient::subWindowActivated);

        frame.client->closeActiveSubWindow();
        // Deferred deletions are run now, so the list no longer holds the closed child when it is
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame.verifyOneActive(first);
        QCOMPARE(frame.client->subWindowList(), (QList<QMdiSubWindow *>{first, second}));

        delete first;  // destroyed without closing, as when its owner goes
        // With first destroyed, second is the only child left and must take the activation.
        frame.verifyOneActive(second);

        frame.client->closeActiveSubWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frame.client->subWindowList().isEmpty());
        QCOMPARE(frame.client->activeSubWindow(), nullptr);
        // Once no child is left, the client signals activation of null.
        QCOMPARE(activated.last().at(0).value<QMdiSubWindow *>(), nullptr);
    }

    void nextWindowFollowsTheOrderOfOpening()
    {
        Frame frame;
        const auto [first, second, third] = frame.openThree();
        frame.client->setActiveSubWindow(second);
        // Next goes in opening order and wraps from the last child to the first; previous goes
        // back the same way.
        frame.client->activateNextSubWindow();
        frame.verifyOneActive(third);
        frame.client->activateNextSubWindow();
        frame.verifyOneActive(first);
        frame.client->activatePreviousSubWindow();
        frame.verifyOneActive(third);
        frame.client->activatePreviousSubWindow();
        frame.verifyOneActive(second);
        // A minimized window is still a window to switch to; a hidden one is not.
        first->showMinimized();
        third->hide();
        frame.client->setActiveSubWindow(second);
        // From second, previous reaches the minimized first. From first it wraps past the hidden
        // third and lands on second.
        frame.client->activatePreviousSubWindow();
        frame.verifyOneActive(first);
        frame.client->activatePreviousSubWindow();
        frame.verifyOneActive(second);
    }

    // Cascading moves the shown, unminimized windows a title bar apart, the
    // active one last and in front; nothing is resized and the active window
    // stays active.
    void cascadeStepsTheWindowsWithTheActiveOneInFront()
    {
        Frame frame;
        const auto [first, second, third] = frame.openThree();
        // A fourth child, minimized, whose place must survive the cascade untouched.
        QMdiSubWindow *minimized = frame.open(QStringLiteral("minimized"), QPoint(5, 5));
        minimized->showMinimized();
        const QPoint minimizedAt = minimized->pos();
        frame.client->setActiveSubWindow(first);
        frame.client->cascadeSubWindows();
        // The step is read from where third lands rather than fixed, and it must be at least 16
        // pixels.
        const int step = third->pos().x();
        QVERIFY2(step >= 16, qPrintable(QString::number(step)));
        // The order is the opening order with the active first moved to the end: second at 0,0,
        // third one step on, first two steps on.
        QCOMPARE(second->pos(), QPoint(0, 0));
        QCOMPARE(third->pos(), QPoint(step, step));
        QCOMPARE(first->pos(), QPoint(2 * step, 2 * step));
        for (QMdiSubWindow *window : {first, second, third})
            QCOMPARE(window->size(), QSize(300, 150));
        QCOMPARE(minimized->pos(), minimizedAt);
        frame.verifyOneActive(first);
        // A point just inside first's corner shows first, so first is in front of the children it
        // overlaps.
        QCOMPARE(frame.windowAt(QPoint(2 * step + 10, 2 * step + 10)), first);
    }

    // Tiling moves the windows into a grid, never resizing them: side by side
    // where they fit, overlapping evenly inside the client area where not.
    void tileArrangesByMovingOnly_data()
    {
        QTest::addColumn<int>("windows");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<bool>("fit");
        // Two by two cells of 300 by 150 need 600 by 300, which fits in 900 by 700.
        QTest::newRow("four fit in two by two") << 4 << QSize(900, 700) << true;
        QTest::newRow("three fit, one cell free") << 3 << QSize(900, 700) << true;
        // Three across need 900 pixels, more than 700, so the cells must overlap.
        QTest::newRow("nine overlap in three by three") << 9 << QSize(700, 400) << false;
        QTest::newRow("one goes to the corner") << 1 << QSize(900, 700) << true;
    }
    void tileArrangesByMovingOnly()
    {
        QFETCH(int, windows);
        QFETCH(QSize, area);
        QFETCH(bool, fit);
        Frame frame;
        std::vector<QMdiSubWindow *> opened;
        for (int i = 0; i < windows; ++i)
            opened.push_back(frame.open(QString::number(i), QPoint(7 * i, 11 * i)));
        // A fixed size makes the client area exactly the row's area, whatever the frame's own
        // size.
        frame.client->setFixedSize(area);
        QMdiSubWindow *active = opened.front();
        frame.client->setActiveSubWindow(active);
        frame.client->tileSubWindows();
        const QRect client(QPoint(0, 0), area);
        for (size_t i = 0; i < opened.size(); ++i) {
            QMdiSubWindow *window = opened[i];
            QCOMPARE(window->size(), QSize(300, 150));
            QVERIFY2(client.contains(window->geometry()), qPrintable(window->windowTitle()));
            if (fit)
                for (size_t j = 0; j < i; ++j)
                    QVERIFY(!window->geometry().intersects(opened[j]->geometry()));
            // Each title bar can be reached: no two windows share a top-left corner.
            for (size_t j = 0; j < i; ++j)
                QVERIFY(window->pos() != opened[j]->pos());
        }
        // The first opened child, which is also the active one, takes the top-left cell.
        QCOMPARE(opened.front()->pos(), QPoint(0, 0));
        if (!fit)  // the overlapping grid spreads to the far corner
            QCOMPARE(opened.back()->geometry().bottomRight(), client.bottomRight());
        frame.verifyOneActive(active);
    }
    // The frame window losing and regaining the focus leaves the active child
    // as it is; the children must not take the frame's activation for theirs.
    void theFrameWindowsActivationLeavesTheActiveChild()
    {
        Frame frame;
        frame.open(QStringLiteral("first"));
        QMdiSubWindow *second = frame.open(QStringLiteral("second"));
        frame.open(QStringLiteral("third"));
        frame.client->setActiveSubWindow(second);
        for (QEvent::Type type : {QEvent::WindowDeactivate, QEvent::WindowActivate}) {
            // The events go straight to the main window, so the test acts out losing and regaining
            // the focus without the window system.
            QEvent event(type);
            QCoreApplication::sendEvent(&frame.main, &event);
            frame.verifyOneActive(second);
        }
    }
};

BRIMVALE_TEST_MAIN(TestMdiClient)
#include "tst_mdi_client.moc"
