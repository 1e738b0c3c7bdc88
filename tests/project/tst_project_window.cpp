/*
 * Drives the project properties form the way a user would, through its named child controls, and
 * checks its layout, tab order, dirty tracking, the field character rule, copying to and from the
 * license document, the caption and the page buttons. Each test builds the form as a local child
 * of a local parent widget, so both go away when the test returns. The edits helper lists the ten
 * line edits in one fixed order, and several tests walk that list by index.
 */
#include "ProjectProperties.h"
#include "Controls.h"
#include "ModalResponder.h"
#include "TestMain.h"
#include "ui_ProjectProperties.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>

class TestProjectWindow : public QObject
{
    Q_OBJECT

    QList<QLineEdit *> edits(TFormProjectProperties &w)
    {
        // Order matters: fieldsKeepTheFieldRule pairs each entry with a label by index, and
        // tabOrder expects this same sequence right after the tab widget.
        return {Control<QLineEdit>(w, "EditProductName"), Control<QLineEdit>(w, "EditDescription"), Control<QLineEdit>(w, "EditTextSN"), Control<QLineEdit>(w, "EditCoName"),
                Control<QLineEdit>(w, "EditUserName"), Control<QLineEdit>(w, "EditUserAddress1"), Control<QLineEdit>(w, "EditUserAddress2"), Control<QLineEdit>(w, "EditUserAddress3"),
                Control<QLineEdit>(w, "EditUserPhone"), Control<QLineEdit>(w, "EditUserEMail")};
    }

private slots:
    void aNewWindow()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        // A form with no file name yet shows the generic caption; fileNameAndCaption covers the
        // caption once a name is set.
        QCOMPARE(w.windowTitle(), QStringLiteral("License File Properties"));
        QCOMPARE(w.ProjectFileName(), QString());
        QVERIFY(!w.Dirty());
        QCOMPARE(Control<QTabWidget>(w, "PageControlPropertiesTabs")->currentWidget(), Control<QWidget>(w, "TabSheetGeneral"));
        QCOMPARE(Control<QTabWidget>(w, "PageControlPropertiesTabs")->tabText(0), QStringLiteral("General"));
        QCOMPARE(Control<QTabWidget>(w, "PageControlPropertiesTabs")->size(), QSize(648, 467));
        // Both page buttons start enabled; the navigation tests show that each is only turned off
        // once a step finds no page further on.
        QVERIFY(Control<QPushButton>(w, "ButtonBack")->isEnabled() && Control<QPushButton>(w, "ButtonNext")->isEnabled());
        for (QLineEdit *e : edits(w)) {
            QCOMPARE(e->text(), QString());
            // 1 << 24 is 16,777,216, far above QLineEdit's default maxLength of 32767, so the form
            // must raise every limit; cutting to document lengths happens on storing, as
            // copyingBetweenFieldsAndDocument shows.
            QVERIFY(e->maxLength() > 1 << 24);  // no length limit
        }
        QCOMPARE(Control<QPushButton>(w, "ButtonBack")->text(), QStringLiteral("<< Back"));
        QCOMPARE(Control<QPushButton>(w, "ButtonNext")->text(), QStringLiteral("Next >>"));
        QCOMPARE(Control<QPushButton>(w, "BitBtnAbortChanges")->text(), QStringLiteral("Abort Changes"));
        QCOMPARE(Control<QPushButton>(w, "BitBtnSave")->text(), QStringLiteral("&Save License"));
        QCOMPARE(Control<QPushButton>(w, "ButtonPropertiesHelp")->text(), QStringLiteral("&Help"));
        // Only the two bitmap buttons are required to carry an icon.
        QVERIFY(!Control<QPushButton>(w, "BitBtnAbortChanges")->icon().isNull() && !Control<QPushButton>(w, "BitBtnSave")->icon().isNull());
        const int buttonTops[] = {Control<QPushButton>(w, "ButtonBack")->y(), Control<QPushButton>(w, "ButtonNext")->y(), Control<QPushButton>(w, "BitBtnAbortChanges")->y(),
                                  Control<QPushButton>(w, "BitBtnSave")->y(), Control<QPushButton>(w, "ButtonPropertiesHelp")->y()};
        // All five buttons share one row, 491 pixels from the top of their parent.
        for (int top : buttonTops)
            QCOMPARE(top, 491);
    }

    void tabOrder()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        QStringList order;
        // The walk starts at the tab widget and records sixteen stops, the tab widget itself being
        // the first.
        QWidget *at = Control<QTabWidget>(w, "PageControlPropertiesTabs");
        for (int i = 0; i < 16; ++i) {
            order << at->objectName();
            at = at->nextInFocusChain();
            // Widgets whose names lack these prefixes, such as the tab pages, are passed over; the
            // focus chain is circular, so the walk always comes back round to a named control.
            static const QRegularExpression ours(QStringLiteral("^(Edit|Button|BitBtn|PageControl)"));
            while (!ours.match(at->objectName()).hasMatch())
                at = at->nextInFocusChain();
        }
        QCOMPARE(order, QStringList({"PageControlPropertiesTabs", "EditProductName", "EditDescription", "EditTextSN",
                                     "EditCoName", "EditUserName", "EditUserAddress1", "EditUserAddress2",
                                     "EditUserAddress3", "EditUserPhone", "EditUserEMail", "ButtonPropertiesHelp",
                                     "ButtonBack", "ButtonNext", "BitBtnSave", "BitBtnAbortChanges"}));
    }

    void everyEditMarksTheProjectChanged()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        for (QLineEdit *e : edits(w)) {
            // Resetting before each field lets every field prove on its own that it sets the flag.
            w.SetDirty(false);
            // Setting a field to the text it already holds must leave Dirty false.
            e->setText(e->text());  // the same text is no change
            QVERIFY(!w.Dirty());
            e->setText(QStringLiteral("x"));
            QVERIFY2(w.Dirty(), qPrintable(e->objectName()));
            w.SetDirty(false);
            // The form does not compare against the text at the last reset: after SetDirty(false)
            // with x in the field, Backspace empties it again, and that edit alone still has to
            // set Dirty.
            QTest::keyClick(e, Qt::Key_Backspace);  // typing, and taking it back, still changes
            QVERIFY(w.Dirty());
        }
    }

    // The signal fires on each flip of Dirty, and only then.
    // Characters no field may hold, pasted or dropped in, are left out, and
    // the user is told which field and what; a project read from a file keeps
    // them, so that the file is not changed behind the user's back.
    void fieldsKeepTheFieldRule()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        const QStringList labels = {"Host Product", "Description", "Serial Number", "Company Name", "User Name",
                                    "Address1", "Address2", "Address3", "Phone", "email"};
        const QList<QLineEdit *> all = edits(w);
        for (int i = 0; i < all.size(); ++i) {
            QLineEdit *e = all[i];
            e->setText(QStringLiteral("ab"));
            // With the cursor between a and b, the insert lands in the middle, so the test sees
            // both what is dropped and where the cursor ends up.
            e->setCursorPosition(1);
            // The responder presses Ok on the message box the refused characters bring up, so the
            // modal box cannot stall the test.
            ModalResponder responder;
            responder.ThenPress(QMessageBox::Ok);
            e->insert(QStringLiteral("x\ty") + QChar(0) + QChar(0xDC00));
            // The tab, the NUL and the lone low surrogate U+DC00 are dropped and x and y kept, so
            // a + xy + b gives axyb, with the cursor after the three characters a, x, y, at 3.
            QCOMPARE(e->text(), QStringLiteral("axyb"));
            QCOMPARE(e->cursorPosition(), 3);
            // The box may come up after insert returns, so the check waits until the responder has
            // nothing left to press.
            QTRY_COMPARE(responder.Pending(), 0);
            // Three characters were left out, but the message names only the first one, the tab at
            // U+0009.
            QCOMPARE(responder.Texts.value(0),
                     QStringLiteral("The %1 field cannot hold a control character (U+0009): it was left out.").arg(labels[i]));
            // Text that keeps the rule is taken as it is, without a word.
            e->insert(QString::fromUtf8("\xF0\x9F\x94\x91 \xE2\x80\xAE"));
            QCOMPARE(e->text(), QString::fromUtf8("axy\xF0\x9F\x94\x91 \xE2\x80\xAE" "b"));
        }
        TLicFile held;
        held.SetCoName(QStringLiteral("Acme") + QChar(0) + QStringLiteral("Ltd"));
        // A document whose company name holds a NUL is shown as it is: the rule covers what is
        // typed, pasted or dropped into a field, not what ShowLicFile puts there.
        w.ShowLicFile(held);
        QCOMPARE(Control<QLineEdit>(w, "EditCoName")->text(), held.CoName());
        TLicFile back;
        // Storing straight back gives the same name, NUL included, so opening and saving leaves
        // such a file as it was.
        w.StoreLicFile(back);
        QCOMPARE(back.CoName(), held.CoName());
    }

    void dirtyTellsWhenItFlips()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        // The spy records each DirtyChanged emission, with the new value as its only argument.
        QSignalSpy flips(&w, &TFormProjectProperties::DirtyChanged);
        Control<QLineEdit>(w, "EditCoName")->setText(QStringLiteral("a"));
        // The second edit finds Dirty already true and must not signal again; the second
        // SetDirty(false) below is likewise silent.
        Control<QLineEdit>(w, "EditCoName")->setText(QStringLiteral("ab"));
        w.SetDirty(false);
        w.SetDirty(false);
        // Two flips in all: false to true on the first edit, and true to false on the first reset.
        QCOMPARE(flips.size(), 2);
        QCOMPARE(flips[0][0].toBool(), true);
        QCOMPARE(flips[1][0].toBool(), false);
    }

    void copyingBetweenFieldsAndDocument()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        const QString sixty(60, QLatin1Char('z'));
        // Each edit gets its own object name plus sixty z's, so every stored value can be traced
        // to its field; EditCoName becomes 10 + 60 = 70 characters.
        for (QLineEdit *e : edits(w))
            e->setText(e->objectName() + sixty);
        // LicFile is the form's own document, and storing into it applies the document's length
        // limits.
        w.StoreLicFile(*w.LicFile);
        QCOMPARE(w.LicFile->HostProductName(), QStringLiteral("EditProductName") + sixty);
        // The company name keeps only its first 50 of 70 characters, while the product name keeps
        // all 75 and the e-mail all 73.
        QCOMPARE(w.LicFile->CoName(), (QStringLiteral("EditCoName") + sixty).left(50));
        QCOMPARE(w.LicFile->UserEMail(), QStringLiteral("EditUserEMail") + sixty);
        // The edit keeps showing all it was given until the document is shown again.
        QCOMPARE(Control<QLineEdit>(w, "EditCoName")->text().size(), 70);
        // Showing the document again replaces the 70 typed characters with the 50 it kept.
        w.ShowLicFile(*w.LicFile);
        QCOMPARE(Control<QLineEdit>(w, "EditCoName")->text().size(), 50);
        // Address 3 (16 + 60 = 76 characters) is cut to 50 like the company name, while the serial
        // number keeps all of its 70.
        QCOMPARE(Control<QLineEdit>(w, "EditUserAddress3")->text(), (QStringLiteral("EditUserAddress3") + sixty).left(50));
        QCOMPARE(Control<QLineEdit>(w, "EditTextSN")->text(), QStringLiteral("EditTextSN") + sixty);
    }

    void fileNameAndCaption()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        // The caption is the part after the last slash followed by License Project; the dots in
        // the folder name split nothing.
        w.SetProjectFileName(QStringLiteral("/home/pub/v1.2/Acme Corp.lpj"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Acme Corp.lpj License Project"));
        QCOMPARE(w.ProjectFileName(), QStringLiteral("/home/pub/v1.2/Acme Corp.lpj"));
        // Overwriting the caption first shows whether an equal name sets it again.
        w.setWindowTitle(QStringLiteral("marker"));
        w.SetProjectFileName(QStringLiteral("/home/pub/v1.2/Acme Corp.lpj"));  // equal: nothing changes
        QCOMPARE(w.windowTitle(), QStringLiteral("marker"));
        // Names that differ only in case count as different, so the caption changes.
        w.SetProjectFileName(QStringLiteral("/home/pub/v1.2/acme corp.lpj"));  // case counts
        QCOMPARE(w.windowTitle(), QStringLiteral("acme corp.lpj License Project"));
        // Only a forward slash splits the path: the backslash and colon stay in the shown name.
        w.SetProjectFileName(QStringLiteral("/p/back\\slash:name.lpj"));
        QCOMPARE(w.windowTitle(), QStringLiteral("back\\slash:name.lpj License Project"));
    }

    void pageNavigationWithOnlyGeneral()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        // With General the only page, Next finds no page after it: the index stays 0 and Next
        // turns itself off.
        Control<QPushButton>(w, "ButtonNext")->click();
        QCOMPARE(Control<QTabWidget>(w, "PageControlPropertiesTabs")->currentIndex(), 0);
        QVERIFY(!Control<QPushButton>(w, "ButtonNext")->isEnabled());
        QVERIFY(Control<QPushButton>(w, "ButtonBack")->isEnabled());
        // Back likewise finds nothing before page 0, turns itself off and turns Next back on.
        Control<QPushButton>(w, "ButtonBack")->click();
        QCOMPARE(Control<QTabWidget>(w, "PageControlPropertiesTabs")->currentIndex(), 0);
        QVERIFY(!Control<QPushButton>(w, "ButtonBack")->isEnabled());
        QVERIFY(Control<QPushButton>(w, "ButtonNext")->isEnabled());
    }

    void pageNavigationPassesOverHiddenPages()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        QTabWidget *pages = Control<QTabWidget>(w, "PageControlPropertiesTabs");
        // Two blank pages are added and the middle one is hidden, leaving pages 0 and 2 visible.
        pages->addTab(new QWidget, QStringLiteral("Hidden"));
        pages->addTab(new QWidget, QStringLiteral("Last"));
        pages->setTabVisible(1, false);
        // Forward steps over the hidden page 1 straight to 2, the last visible page, so Next goes
        // off.
        w.PageChangeControl(TFormProjectProperties::Direction::Forward);
        QCOMPARE(pages->currentIndex(), 2);
        QVERIFY(!Control<QPushButton>(w, "ButtonNext")->isEnabled());
        // Backward also steps over page 1 back to 0, where Back goes off and Next comes on.
        w.PageChangeControl(TFormProjectProperties::Direction::Backward);
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(!Control<QPushButton>(w, "ButtonBack")->isEnabled());
        QVERIFY(Control<QPushButton>(w, "ButtonNext")->isEnabled());
        // Choosing a page by its tab leaves the buttons alone.
        pages->setCurrentIndex(2);
        // Back was turned off by the step to page 0 and stays off, even though page 2 has pages
        // before it.
        QVERIFY(!Control<QPushButton>(w, "ButtonBack")->isEnabled());
    }
};

// Expands to this test program's entry point for the class; the moc file included after it holds
// the code Q_OBJECT needs.
BRIMVALE_TEST_MAIN(TestProjectWindow)
#include "tst_project_window.moc"
