/*
 * Tests the tip-of-the-day dialog: TKELTipDlg holds the tips and settings and, through Execute,
 * shows a modal TTipsForm while reading and writing the current position under a registry key.
 * Each test starts from an emptied settings store, and display drives one Execute through a
 * ModalResponder handler that records what the form showed and presses OK. Stored positions are
 * planted with storeTip and read back with storedTip. Later tests cover tips read from registry
 * values and INI files, random order, line-break markers, the bulb picture and the main window's
 * use of the dialog.
 */
#include "Exception.h"
#include "KELTDlg.h"
#include "MainForm.h"
#include "ModalResponder.h"
#include "Options.h"
#include "Raster.h"
#include "Registry.h"
#include "Resources.h"
#include "QuietStart.h"
#include "Controls.h"
#include "TestMain.h"
#include "TipFrm.h"
#include "ui_TipFrm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
// The tests keep their tips and position under this key, apart from the application's own key,
// which mainWindowTips checks separately.
const QString kKey = QStringLiteral("\\Software\\Brimvale\\Test\\Tips");

// Removes the whole folder that holds the current user's registry file, so the test begins with no
// key and no stored position.
void clearStore() { QDir(QFileInfo(RegistryFile::FilePath(RegRoot::CurrentUser)).absolutePath()).removeRecursively(); }

// The stored CurrentTip of the test key, or -100 when the key does not exist; no test stores -100,
// so a missing key is never mistaken for a position.
int storedTip()
{
    Registry reg;
    return reg.OpenKey(kKey, false) ? reg.ReadInteger(QStringLiteral("CurrentTip")) : -100;
}

// Creates the test key if needed and plants a position, for tests that begin from a given stored
// state.
void storeTip(int index)
{
    Registry reg;
    QVERIFY(reg.OpenKey(kKey, true));
    reg.WriteInteger(QStringLiteral("CurrentTip"), index);
}

// What one display of the dialog showed.
struct Shown {
    QString caption, title, tip;
    // prevVisible tells a hidden Previous button apart from one that is only disabled; checked is
    // the state of the Show tips box.
    bool nextEnabled = false, prevEnabled = false, prevVisible = false, checked = false;
};

// Runs Execute; act steps through the open dialog before it is closed with OK.
Shown display(TKELTipDlg &tips, const std::function<void(TTipsForm &)> &act = {}, bool *result = nullptr)
{
    Shown shown;
    // The responder lives only for this call, so its single queued handler answers only this
    // display's dialog.
    ModalResponder responder;
    responder.Then([&](QWidget *w) {
        auto *form = qobject_cast<TTipsForm *>(w);
        // Any other modal window is closed so that Execute can return; the recorded fields then
        // keep their defaults.
        if (!form) {
            w->close();
            return;
        }
        // act runs before the fields are read, so they show the state it left, e.g. the third tip
        // after two Next clicks.
        if (act)
            act(*form);
        shown.caption = form->windowTitle();
        shown.title = Control<QLabel>(*form, "TipTitleLbl")->text();
        shown.tip = Control<QLabel>(*form, "TipLbl")->text();
        shown.nextEnabled = Control<QPushButton>(*form, "NextBtn")->isEnabled();
        shown.prevEnabled = Control<QPushButton>(*form, "PrevBtn")->isEnabled();
        shown.prevVisible = !Control<QPushButton>(*form, "PrevBtn")->isHidden();
        shown.checked = Control<QCheckBox>(*form, "ShowChk")->isChecked();
        Control<QPushButton>(*form, "OKBtn")->click();
    });
    // Execute blocks in the dialog's modal loop; the responder's timer answers the dialog from
    // inside that loop.
    const bool r = tips.Execute();
    if (result)
        *result = r;
    return shown;
}

void threeTips(TKELTipDlg &tips)
{
    tips.RegistryKey = kKey;
    tips.SetTipValues({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
}
}

class TestTips : public QObject
{
    Q_OBJECT

private slots:
    void init() { clearStore(); }

    void initialValues()
    {
        TKELTipDlg tips;
        QCOMPARE(tips.DlgCaption, QString());
        QCOMPARE(tips.TipTitle, QString());
        QVERIFY(tips.Tips().isEmpty());
        QCOMPARE(int(tips.RegistryRoot), 0);
        QCOMPARE(int(tips.TipsLocation), 0);
        QCOMPARE(tips.PanelColor, QColor(255, 255, 225));
        QCOMPARE(tips.PanelColor.rgb() & 0xffffff, 0xffffe1u);
        QVERIFY(!tips.RandomTips);
        QVERIFY(tips.ShowAtStartup);
        QCOMPARE(int(tips.Position), 0);
        QCOMPARE(int(posFormCenter), 1);
        QCOMPARE(int(locRegistry), 1);
        QCOMPARE(int(locINIFile), 2);
        QCOMPARE(int(LOCAL_MACHINE), 1);
        QCOMPARE(int(CURRENT_CONFIG), 2);
    }

    void formLayout()
    {
        TTipsForm form;
        QCOMPARE(form.size(), QSize(432, 222));
        QCOMPARE(Control<QCheckBox>(form, "ShowChk")->text(), QStringLiteral(" &Show tips at startup"));
        QCOMPARE(Control<QLabel>(form, "TipLbl")->size(), QSize(252, 127));
        QVERIFY(Control<QLabel>(form, "TipLbl")->wordWrap());
        QCOMPARE(Control<QPushButton>(form, "OKBtn")->text(), QStringLiteral("&OK"));
        QCOMPARE(Control<QPushButton>(form, "NextBtn")->text(), QStringLiteral("&Next Tip"));
        QCOMPARE(Control<QPushButton>(form, "PrevBtn")->text(), QStringLiteral("&Previous Tip"));
        QVERIFY(!Control<QPushButton>(form, "OKBtn")->isDefault() && !Control<QPushButton>(form, "NextBtn")->isDefault());
        QCOMPARE(form.TipIndex, 0);
    }

    void sequentialAcrossDisplaysAndRuns()
    {
        TKELTipDlg tips;
        threeTips(tips);
        // Each display moves on by one tip and stores the index of the tip shown: "one" stores 0,
        // then "two" stores 1.
        QCOMPARE(display(tips).tip, QStringLiteral("one"));
        QCOMPARE(storedTip(), 0);
        QCOMPARE(display(tips).tip, QStringLiteral("two"));
        TKELTipDlg nextRun;  // a new run goes on from the stored position
        threeTips(nextRun);
        // nextRun reads the stored 1 and shows index 2; the following display wraps from 2 to 0
        // and stores 0.
        QCOMPARE(display(nextRun).tip, QStringLiteral("three"));
        QCOMPARE(display(nextRun).tip, QStringLiteral("one"));
        QCOMPARE(storedTip(), 0);
    }

    void steppingMovesTheStoredPosition()
    {
        TKELTipDlg tips;
        threeTips(tips);
        // From "one", two Next clicks reach index 2, and the stored position follows the steps,
        // not the tip first shown.
        const Shown shown = display(tips, [](TTipsForm &f) {
            Control<QPushButton>(f, "NextBtn")->click();
            Control<QPushButton>(f, "NextBtn")->click();
        });
        QCOMPARE(shown.tip, QStringLiteral("three"));
        QCOMPARE(storedTip(), 2);
        // Previous on the first tip shows the last.
        QCOMPARE(display(tips, [](TTipsForm &f) { Control<QPushButton>(f, "PrevBtn")->click(); }).tip, QStringLiteral("three"));
    }

    // The dialog shows the tip after the stored index: 2 steps to 3 and 7 steps to 8, both past
    // the three tips, and -1 steps to 0, so this row, like the -50 row, expects "one".
    void aStoredPositionAtOrPastTheEndStartsAgain_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("first");
        QTest::newRow("last index") << 2 << "one";
        QTest::newRow("past the end") << 7 << "one";
        QTest::newRow("before the first") << -1 << "one";
        QTest::newRow("outside edit, far below") << -50 << "one";
    }
    void aStoredPositionAtOrPastTheEndStartsAgain()
    {
        QFETCH(int, stored);
        QFETCH(QString, first);
        storeTip(stored);
        TKELTipDlg tips;
        threeTips(tips);
        QCOMPARE(display(tips).tip, first);
    }

    void captionTitleAndCheckBox()
    {
        TKELTipDlg tips;
        threeTips(tips);
        Shown shown = display(tips);
        // With DlgCaption and TipTitle empty, the form shows its own default caption and title.
        QCOMPARE(shown.caption, QStringLiteral("Tip of the day"));
        QCOMPARE(shown.title, QStringLiteral("Did you know..."));
        QVERIFY(shown.checked);
        tips.DlgCaption = QStringLiteral("Caption");
        tips.TipTitle = QStringLiteral("Title");
        bool result = true;
        // Unticking the box makes Execute return false and sets ShowAtStartup to false.
        shown = display(tips, [](TTipsForm &f) { Control<QCheckBox>(f, "ShowChk")->setChecked(false); }, &result);
        QCOMPARE(shown.caption, QStringLiteral("Caption"));
        QCOMPARE(shown.title, QStringLiteral("Title"));
        QVERIFY(!result);
        QVERIFY(!tips.ShowAtStartup);
        // The next display opens as the user left it; the close box counts as OK.
        ModalResponder responder;
        bool openedChecked = true;
        // This handler closes the window instead of pressing OK, and reads the box as it was when
        // the window opened.
        responder.Then([&](QWidget *w) {
            openedChecked = Control<QCheckBox>(*w, "ShowChk")->isChecked();
            w->close();
        });
        QVERIFY(!tips.Execute());
        QVERIFY(!openedChecked);
    }

    void randomOrder()
    {
        // Checks RandomPick for each current index of five tips, and for -1 (no current tip), over
        // 200 seeds each.
        for (int current = -1; current < 5; ++current)
            for (unsigned seed = 0; seed < 200; ++seed) {
                const int pick = TTipsForm::RandomPick(5, current, seed);
                QVERIFY(pick >= 0 && pick < 5);
                QVERIFY(pick != current);
                // The last tip comes only as a step up from the last but one.
                if (pick == 4)
                    QCOMPARE(current, 3);
            }
        // With one tip the only pick is 0, even though it equals current; with two tips and seed
        // 1, the pick is the other tip.
        QCOMPARE(TTipsForm::RandomPick(1, 0, 12345), 0);
        QCOMPARE(TTipsForm::RandomPick(2, 0, 1), 1);
        QCOMPARE(TTipsForm::RandomPick(2, 1, 1), 0);

        TKELTipDlg tips;
        tips.RegistryKey = kKey;
        tips.RandomTips = true;
        tips.SetTipValues({QStringLiteral("only")});
        const Shown shown = display(tips, [](TTipsForm &f) { Control<QPushButton>(f, "NextBtn")->click(); });
        QCOMPARE(shown.tip, QStringLiteral("only"));
        QVERIFY(!shown.prevVisible);

        tips.SetTipValues({QStringLiteral("a"), QStringLiteral("b")});
        QStringList seen;
        display(tips, [&](TTipsForm &f) {
            for (int i = 0; i < 4; ++i) {
                seen << Control<QLabel>(f, "TipLbl")->text();
                Control<QPushButton>(f, "NextBtn")->click();
            }
        });
        // The starting tip depends on the random pick, so either alternating order is accepted.
        const QStringList alternating = seen.value(0) == QLatin1String("a") ? QStringList({"a", "b", "a", "b"})
                                                                            : QStringList({"b", "a", "b", "a"});
        QCOMPARE(seen, alternating);
    }

    // SubstituteLineBreaks turns each marker into a line break, scanning left to right; an empty
    // marker leaves the text as it is.
    void lineBreakMarker_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("result");
        QTest::newRow("none") << "a nl; b" << "" << "a nl; b";
        QTest::newRow("heading, blank line, sentence") << "Headnl;nl;Sentence." << "nl;" << "Head\n\nSentence.";
        QTest::newRow("at the start") << "nl;x" << "nl;" << "\nx";
        QTest::newRow("at the end") << "xnl;" << "nl;" << "x\n";
        // For "aaa" with the marker "aa", the first two letters match and become a break, leaving
        // a single "a", which is too short to match again.
        QTest::newRow("overlapping counts once") << "aaa" << "aa" << "\na";
        QTest::newRow("case counts") << "NL;x" << "nl;" << "NL;x";
        QTest::newRow("inserted breaks not searched") << "a\n" << "\n" << "a\n";
    }
    void lineBreakMarker()
    {
        QFETCH(QString, text);
        QFETCH(QString, marker);
        QFETCH(QString, result);
        QCOMPARE(TTipsForm::SubstituteLineBreaks(text, marker), result);
    }

    void registryModeReadsStringValuesInOrder()
    {
        {
            // Zed is written before Alpha, and the expected list follows that write order, not
            // name order; the integer, expandable-string and binary values never become tips.
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, true));
            reg.WriteString(QStringLiteral("Zed"), QStringLiteral("first"));
            reg.WriteInteger(QStringLiteral("CurrentTip"), -1);
            reg.WriteExpandString(QStringLiteral("Expand"), QStringLiteral("skipped"));
            reg.WriteBinaryData(QStringLiteral("Raw"), "skipped");
            reg.WriteString(QStringLiteral("Alpha"), QStringLiteral("second"));
        }
        TKELTipDlg tips;
        tips.RegistryKey = kKey;
        tips.SetTipValues({QStringLiteral("kept")});
        // ReadFromRegistry appends to the tips already set, so "kept" stays first; a key that does
        // not exist makes it return false.
        QVERIFY(tips.ReadFromRegistry());
        QCOMPARE(tips.Tips(), QStringList({"kept", "first", "second"}));
        tips.RegistryKey = QStringLiteral("\\Software\\Nothing");
        QVERIFY(!tips.ReadFromRegistry());

        tips.RegistryKey = kKey;
        // With the location set to the registry, Execute reads the list itself, and the stored -1
        // makes the first tip show.
        tips.TipsLocation = locRegistry;
        QCOMPARE(display(tips).tip, QStringLiteral("first"));  // Execute replaces the list
        QCOMPARE(tips.Tips(), QStringList({"first", "second"}));
    }

    void registryModeWithOnlyThePosition()
    {
        storeTip(5);
        TKELTipDlg tips;
        tips.RegistryKey = kKey;
        tips.TipsLocation = locRegistry;
        // Only a position is stored and there are no tips, so the form shows empty text with both
        // step buttons disabled.
        const Shown shown = display(tips);
        QCOMPARE(shown.tip, QString());
        QVERIFY(!shown.nextEnabled && !shown.prevEnabled);
        QCOMPARE(storedTip(), 5);  // read, not applied, written back

        clearStore();
        TKELTipDlg fresh;
        fresh.RegistryKey = kKey;
        display(fresh);
        QCOMPARE(storedTip(), 0);
    }

    void iniMode()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("tips.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("; tips\n[Other]\nx=no\n[Tips]\nb=Second first\n a = \"quoted\" \nempty=\nnot an entry\n[More]\ny=no\n");
        f.close();

        TKELTipDlg tips;
        tips.INIFile = ini;
        tips.INISection = QStringLiteral("tips");
        // The file names the section "Tips" but it is looked up as "tips", so the match ignores
        // case. Keys and values are trimmed, quotes are dropped, an empty value is kept as an
        // empty tip, a line without "=" is skipped and other sections are ignored; entries come in
        // file order.
        QVERIFY(tips.ReadFromINIFile());
        QCOMPARE(tips.Tips(), QStringList({"Second first", "quoted", ""}));

        TKELTipDlg missingSection;
        missingSection.INIFile = ini;
        missingSection.INISection = QStringLiteral("Absent");
        // A file without the section still counts as read, with no tips.
        QVERIFY(missingSection.ReadFromINIFile());
        QVERIFY(missingSection.Tips().isEmpty());

        // A missing file, an empty file name or an empty section name each make reading fail and
        // leave the list empty.
        for (const auto &[file, section] : {std::pair{dir.filePath(QStringLiteral("none.ini")), QStringLiteral("Tips")},
                                            std::pair{QString(), QStringLiteral("Tips")}, std::pair{ini, QString()}}) {
            TKELTipDlg t;
            t.INIFile = file;
            t.INISection = section;
            QVERIFY(!t.ReadFromINIFile());
            QVERIFY(t.Tips().isEmpty());
        }

        tips.TipsLocation = locINIFile;
        tips.RegistryKey = kKey;
        // In INI mode Execute reads the file itself and, because the store was cleared, shows the
        // file's first entry.
        QCOMPARE(display(tips).tip, QStringLiteral("Second first"));
    }

    void aBadStoredPositionCountsAsNone_data()
    {
        QTest::addColumn<bool>("asText");
        QTest::newRow("not an integer") << true;
        QTest::newRow("missing") << false;
    }
    void aBadStoredPositionCountsAsNone()
    {
        QFETCH(bool, asText);
        {
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, true));
            if (asText)
                reg.WriteString(QStringLiteral("CurrentTip"), QStringLiteral("1"));
        }
        TKELTipDlg tips;
        threeTips(tips);
        QString error;
        Shown shown;
        // An Exception escaping Execute is caught, so the comparison below reports its message
        // instead of ending the test.
        try {
            shown = display(tips);
        } catch (const Exception &e) {
            error = e.Message();
        }
        QCOMPARE(error, QString());
        QCOMPARE(shown.tip, QStringLiteral("one"));
        QCOMPARE(storedTip(), 0);
    }

    void escapeLeavesTheDialogOpenAndTheFocusStartsOnTheCheckBox()
    {
        TKELTipDlg tips;
        threeTips(tips);
        bool openAfterEscape = false;
        QString focused;
        // The focus is read when the form first opens, before Escape is sent.
        display(tips, [&](TTipsForm &form) {
            focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            // Escape must not close the form; afterwards display reads the fields and closes the
            // form with OK.
            QTest::keyClick(&form, Qt::Key_Escape);
            openAfterEscape = form.isVisible();
        });
        QVERIFY(openAfterEscape);
        QCOMPARE(focused, QStringLiteral("ShowChk"));
    }

    void thePictureIsDrawnOverThePanelColour()
    {
        // The bitmap's bottom-left pixel serves as the transparent colour; the loop below treats
        // pure red as that colour, so the check holds only while that pixel is pure red.
        const QImage bulb = Resources::LoadBitmap(QStringLiteral("TIPBMP"));
        QVERIFY(!bulb.isNull());
        const QColor panel(12, 34, 56);
        QImage picture(bulb.size(), QImage::Format_RGB32);
        picture.fill(panel);
        Raster::DrawTransparent(picture, QPoint(0, 0), bulb, bulb.pixel(0, bulb.height() - 1));
        int transparent = 0;
        for (int y = 0; y < bulb.height(); ++y)
            for (int x = 0; x < bulb.width(); ++x) {
                if (bulb.pixelColor(x, y) == QColor(255, 0, 0)) {
                    QCOMPARE(picture.pixelColor(x, y), panel);
                    ++transparent;
                } else {
                    QCOMPARE(picture.pixelColor(x, y), bulb.pixelColor(x, y));
                }
            }
        QVERIFY(transparent > 300);

        // Drawn at an offset, the rest of the destination stays untouched.
        QImage wide(50, 50, QImage::Format_RGB32);
        wide.fill(panel);
        Raster::DrawTransparent(wide, QPoint(10, 5), bulb, qRgb(255, 0, 0));
        QCOMPARE(wide.pixelColor(5, 5), panel);
        // Bulb pixel (15, 11) lands at (25, 16) when the bulb is drawn at (10, 5); pixel (5, 5)
        // lies left of the bulb and keeps the panel colour.
        QCOMPARE(wide.pixelColor(10 + 15, 5 + 11), bulb.pixelColor(15, 11));
    }

    // On a screen of twice the density the bulb has twice the pixels, each
    // one a block of the original's colour rather than a blur.
    void thePictureIsSharpOnADenseScreen()
    {
        const QColor panel(12, 34, 56);
        const QImage single = TKELTipDlg::Picture(panel, 1).toImage();
        const QPixmap dense = TKELTipDlg::Picture(panel, 2);
        // A pixel ratio of 2 makes the dense pixmap's size in device-independent units equal to
        // the single-density picture's size.
        QCOMPARE(dense.devicePixelRatio(), 2.0);
        QCOMPARE(dense.deviceIndependentSize().toSize(), single.size());
        const QImage pixels = dense.toImage();
        QCOMPARE(pixels.size(), single.size() * 2);
        // Dense pixels (4, 2), (5, 2), (4, 3) and (5, 3) must all equal single pixel (2, 1).
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                QCOMPARE(pixels.pixel(x, y), single.pixel(x / 2, y / 2));
    }

    void mainWindowTips()
    {
        // PrepareQuietStart stores ShowTips as false, so the main window opens no dialog on its
        // own.
        PrepareQuietStart();
        TFormMain main;
        QCOMPARE(main.KELTipDlg1.DlgCaption, QStringLiteral("Brimvale License Manager Tips"));
        QCOMPARE(main.KELTipDlg1.RegistryKey, QStringLiteral("\\Software\\Brimvale\\LicenseManager\\Tips"));
        QCOMPARE(main.KELTipDlg1.CRLFSubstitute, QStringLiteral("nl;"));
        QCOMPARE(main.KELTipDlg1.Tips().size(), 3);
        QCOMPARE(main.KELTipDlg1.Tips()[2], QStringLiteral("NEVER deploy License Project Files (.lpj) to your customers."));

        // Help, "Tips...": the box shows the setting as it is at that moment,
        // also after the options dialog has changed it, and OK keeps it.
        Shown shown;
        ModalResponder responder;
        auto answer = [&](QWidget *w) {
            auto *f = qobject_cast<TTipsForm *>(w);
            shown.checked = Control<QCheckBox>(*f, "ShowChk")->isChecked();
            shown.tip = Control<QLabel>(*f, "TipLbl")->text();
            Control<QPushButton>(*f, "OKBtn")->click();
        };
        responder.Then(answer);
        Control<QAction>(main, "ActionTips")->trigger();
        QVERIFY(!shown.checked);
        QCOMPARE(shown.tip, main.KELTipDlg1.Tips()[0]);
        QVERIFY(!Options.ShowTips);
        Options.ShowTips = true;  // ticked in the options dialog
        responder.Then(answer);
        Control<QAction>(main, "ActionTips")->trigger();
        QVERIFY(shown.checked);
        QVERIFY(Options.ShowTips);

        // The timer stops itself before the dialog opens, and stores the result.
        bool timerStopped = false;
        // The handler unticks the box and closes the form through the close box; the timer's
        // display must then save ShowTips as false.
        responder.Then([&](QWidget *w) {
            auto *f = qobject_cast<TTipsForm *>(w);
            timerStopped = !Control<QTimer>(main, "TipTimer")->isActive();
            Control<QCheckBox>(*f, "ShowChk")->setChecked(false);
            f->close();
        });
        Control<QTimer>(main, "TipTimer")->start();
        // QTRY_VERIFY keeps the event loop running until the timer has fired and the handler has
        // answered the dialog.
        QTRY_VERIFY(!Options.ShowTips);
        QVERIFY(timerStopped);
        QCOMPARE(storedTip(), -100);  // the test key was not touched
        Registry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brimvale\\LicenseManager\\Tips"), false));
        // After three displays in a row, two from the menu and one from the timer, the main
        // window's key holds position 2.
        QCOMPARE(reg.ReadInteger(QStringLiteral("CurrentTip")), 2);

        // A bad stored position is no position: the first tip shows, no error.
        reg.WriteString(QStringLiteral("CurrentTip"), QStringLiteral("x"));
        responder.Then(answer);
        Control<QTimer>(main, "TipTimer")->start();
        // Waits until the timer's display has used up the queued handler.
        QTRY_COMPARE(responder.Pending(), 0);
        QCOMPARE(shown.tip, main.KELTipDlg1.Tips()[0]);
        QVERIFY(responder.Texts.isEmpty());
    }
};

BRIMVALE_TEST_MAIN(TestTips)
#include "tst_tips.moc"
