/*
 * Tests the startup welcome dialog (TProjectDefinitionDlg): its layout and accessibility, what
 * each answer leaves in StartupRequest and Options.ShowProjectDefinitionDialog, and how the main
 * window acts on that answer. start() resets the shared globals and queues a handler on the
 * ModalResponder before building TFormMain. Because the dialog's handler has already run when
 * TFormMain's constructor returns, each test reads the answer right after construction. The file
 * dialog and the tip timer only come into play after show(), so tests wait with QTRY_VERIFY until
 * FirstShow is cleared.
 */
#include "MainForm.h"
#include "MdiClient.h"
#include "ModalResponder.h"
#include "Options.h"
#include "OptionsDlg.h"
#include "ProjectDefinition.h"
#include "ProjectProperties.h"
#include "Controls.h"
#include "TestMain.h"
#include "ui_ProjectDefinition.h"

#include <QAccessible>
#include <QFileDialog>
#include <QTimer>

enum class Close { Ok, Cancel, Escape, CloseBox };
// QFETCH and QTest::addColumn can only carry a type registered as a metatype, so the Close column
// needs this.
Q_DECLARE_METATYPE(Close)

class TestWelcome : public QObject
{
    Q_OBJECT

    // Starts the main window with the welcome dialog on; answer closes the dialog.
    std::unique_ptr<TFormMain> start(const ModalResponder::Handler &answer, ModalResponder &responder)
    {
        // The defaults are saved, not just set, so TFormMain reads a fresh welcome setting. Tips
        // are switched off so the tip timer plays no part in these tests.
        Options.SetDefaults();
        Options.ShowTips = false;
        Options.Save();
        // These are globals that earlier tests or rows may have changed; the welcome dialog only
        // runs when FirstShow is true.
        FirstShow = true;
        StartupRequest = srNone;
        // The handler must be queued before TFormMain is built, because the dialog opens while it
        // is being constructed.
        responder.Then(answer);
        auto main = std::make_unique<TFormMain>();
        // Tests reach the window through the global FormMain, but the caller's unique_ptr owns it.
        // The global is never cleared here.
        FormMain = main.get();
        return main;
    }

private slots:
    void layout()
    {
        TProjectDefinitionDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Welcome To Brimvale License Manager"));
        QCOMPARE(dialog.size(), QSize(423, 211));
        QVERIFY(Control<QRadioButton>(dialog, "RadioButtonCreateBlank")->isChecked());
        QVERIFY(!Control<QRadioButton>(dialog, "RadioButtonOpenExisting")->isChecked() && !Control<QRadioButton>(dialog, "RadioButtonOpenLast")->isChecked());
        QVERIFY(!Control<QCheckBox>(dialog, "CheckBoxDontAskProjectAgain")->isChecked());
        QCOMPARE(Control<QCheckBox>(dialog, "CheckBoxDontAskProjectAgain")->text(), QStringLiteral("Don't ask me this again"));
        for (QLabel *image : {Control<QLabel>(dialog, "Image1"), Control<QLabel>(dialog, "Image2"), Control<QLabel>(dialog, "Image4")})
            QCOMPARE(image->pixmap().size(), QSize(32, 32));
        // A screen reader reads each choice once: from its radio button, not
        // again from its picture.
        for (const char *name : {"Image1", "Image2", "Image4"}) {
            QAccessibleInterface *picture = QAccessible::queryAccessibleInterface(Control<QLabel>(dialog, name));
            QVERIFY(picture->text(QAccessible::Name).isEmpty());
            QVERIFY(picture->state().invisible);
        }
        for (const char *name : {"RadioButtonOpenExisting", "RadioButtonOpenLast", "RadioButtonCreateBlank"}) {
            QAccessibleInterface *choice = QAccessible::queryAccessibleInterface(Control<QRadioButton>(dialog, name));
            // The accessible name drops the '&' mnemonic marker, so a label "&Open" is read as
            // "Open".
            QCOMPARE(choice->text(QAccessible::Name), Control<QRadioButton>(dialog, name)->text().remove(QLatin1Char('&')));
        }
        dialog.show();
        QVERIFY(!Control<QPushButton>(dialog, "ButtonOK")->isDefault() && !Control<QPushButton>(dialog, "ButtonCancel")->isDefault());
        // With an offscreen or inactive window QApplication::focusWidget() can be null, so the
        // dialog's own focus widget is used instead.
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.focusWidget(),
                 static_cast<QWidget *>(Control<QRadioButton>(dialog, "RadioButtonCreateBlank")));
        Control<QRadioButton>(dialog, "RadioButtonOpenLast")->setChecked(true);
        // The three radio buttons are exclusive: checking "open last" unchecks the default "create
        // blank".
        QVERIFY(!Control<QRadioButton>(dialog, "RadioButtonCreateBlank")->isChecked());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<Close>("close");
        QTest::addColumn<bool>("dontAsk");
        QTest::addColumn<int>("request");
        // An empty choice keeps the default "create blank", which maps to srNewProject. Any row
        // with dontAsk true must store ShowProjectDefinitionDialog as false, even Cancel, Esc or
        // the close box.
        QTest::newRow("OK untouched") << "" << Close::Ok << false << int(srNewProject);
        QTest::newRow("OK open existing") << "RadioButtonOpenExisting" << Close::Ok << false << int(srOpenProject);
        QTest::newRow("OK open last, don't ask") << "RadioButtonOpenLast" << Close::Ok << true << int(srOpenLastProject);
        QTest::newRow("Cancel") << "RadioButtonOpenExisting" << Close::Cancel << false << int(srNone);
        QTest::newRow("Cancel, don't ask") << "" << Close::Cancel << true << int(srNone);
        QTest::newRow("Esc") << "" << Close::Escape << false << int(srNone);
        QTest::newRow("close box, don't ask") << "" << Close::CloseBox << true << int(srNone);
    }
    void answers()
    {
        QFETCH(QString, choice);
        QFETCH(Close, close);
        QFETCH(bool, dontAsk);
        QFETCH(int, request);
        ModalResponder responder;
        bool startedUnchecked = false;
        bool stayedOpen = false;
        auto main = start(
            [&](QWidget *w) {
                auto *d = qobject_cast<TProjectDefinitionDlg *>(w);
                // This is read before the handler changes the box, to show the box always opens
                // unchecked.
                startedUnchecked = !Control<QCheckBox>(*d, "CheckBoxDontAskProjectAgain")->isChecked();
                if (!choice.isEmpty())
                    d->findChild<QRadioButton *>(choice)->setChecked(true);
                Control<QCheckBox>(*d, "CheckBoxDontAskProjectAgain")->setChecked(dontAsk);
                switch (close) {
                case Close::Ok: Control<QPushButton>(*d, "ButtonOK")->click(); break;
                case Close::Cancel: Control<QPushButton>(*d, "ButtonCancel")->click(); break;
                case Close::Escape: QTest::keyClick(d, Qt::Key_Escape); break;
                case Close::CloseBox: d->close(); break;
                }
                // A dead key or button leaves the dialog open: close it so
                // that the test goes on, and fail below.
                stayedOpen = d->isVisible();
                if (stayedOpen)
                    d->reject();
            },
            responder);
        // A count of 0 proves the handler ran while TFormMain was being constructed.
        QCOMPARE(responder.Pending(), 0);
        QVERIFY2(!stayedOpen, "the dialog did not close");
        QVERIFY(startedUnchecked);
        QCOMPARE(int(StartupRequest), request);
        QCOMPARE(Options.ShowProjectDefinitionDialog, !dontAsk);
        if (request == srNewProject) {
            main->show();
            // The startup request is carried out only after the window has been shown and the
            // event loop has run, so this waits for FirstShow to clear.
            QTRY_VERIFY(!FirstShow);
            QCOMPARE(Control<MdiClient>(*main, "MdiArea")->subWindowList().size(), 1);
            // The new blank project opens clean; it must not count as changed.
            QVERIFY(!main->ActiveProjectWindow()->Dirty());
        }
        if (request == srNone) {
            main->show();
            QTRY_VERIFY(!FirstShow);
            // Every way of closing without Ok leaves the MDI area empty.
            QCOMPARE(Control<MdiClient>(*main, "MdiArea")->subWindowList().size(), 0);
        }
        // This resets the global so the next data row starts from srNone.
        StartupRequest = srNone;
    }

    void switchedOffUntilTheOptionsDialogSwitchesItOn()
    {
        ModalResponder responder;
        auto main = start([](QWidget *w) {
            auto *d = qobject_cast<TProjectDefinitionDlg *>(w);
            Control<QCheckBox>(*d, "CheckBoxDontAskProjectAgain")->setChecked(true);
            Control<QPushButton>(*d, "ButtonCancel")->click();
        }, responder);
        // Destroying the window writes ShowProjectDefinitionDialog as false, so the next TFormMain
        // reads it.
        main.reset();  // exit writes the settings

        // Whichever dialog comes next is answered: a welcome dialog is counted
        // and cancelled, the options dialog gets its box ticked and Ok.
        int welcomes = 0;
        const auto answer = [&welcomes](QWidget *w) {
            if (auto *options = qobject_cast<TFormOptions *>(w)) {
                options->findChild<QCheckBox *>(QStringLiteral("CheckBoxShowProjectWelcomeDialog"))->click();
                options->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
                return;
            }
            ++welcomes;
            qobject_cast<QDialog *>(w)->reject();
        };

        // Next start: no dialog.
        responder.Then(answer);
        main = std::make_unique<TFormMain>();
        // With the setting off, no welcome dialog comes up while the window is built.
        QCOMPARE(welcomes, 0);
        // The options dialog turns it back on...
        TFormOptions options;  // no owner: it outlives this main window
        // ActionOptions uses the global FormOptions. It points at this stack dialog and is cleared
        // again before the dialog goes out of scope.
        FormOptions = &options;
        Control<QAction>(*main, "ActionOptions")->trigger();
        FormOptions = nullptr;
        QCOMPARE(responder.Pending(), 0);
        // Clicking the box toggles it from off to on, and Button1 keeps the change.
        QVERIFY(Options.ShowProjectDefinitionDialog);
        main.reset();  // ...which takes effect at the next start, not in this run

        responder.Then(answer);
        main = std::make_unique<TFormMain>();
        // With the setting saved as on again, exactly one welcome dialog shows up at this start.
        QCOMPARE(welcomes, 1);
    }

    void tipsStartOnlyAfterTheFileOpenDialogHasClosed()
    {
        ModalResponder responder;
        Options.SetDefaults();
        // Unlike start(), this leaves tips on.
        Options.Save();  // welcome dialog and tips both on
        FirstShow = true;
        StartupRequest = srNone;
        responder.Then([](QWidget *w) {
            auto *d = qobject_cast<TProjectDefinitionDlg *>(w);
            Control<QRadioButton>(*d, "RadioButtonOpenExisting")->setChecked(true);
            Control<QPushButton>(*d, "ButtonOK")->click();
        });
        auto main = std::make_unique<TFormMain>();
        FormMain = main.get();
        // This starts as true so that the check below fails if the file-dialog handler never runs.
        bool timerRunningDuringOpen = true;
        QString openTitle;
        responder.Then([&](QWidget *w) {
            // The check runs while the "Open Project File" dialog is modal, so the timer must not
            // be running yet.
            timerRunningDuringOpen = Control<QTimer>(*main, "TipTimer")->isActive();
            openTitle = w->windowTitle();
            qobject_cast<QDialog *>(w)->reject();
        });
        main->show();
        QTRY_VERIFY(!FirstShow);
        QCOMPARE(openTitle, QStringLiteral("Open Project File"));
        QVERIFY(!timerRunningDuringOpen);
        // Once the file dialog has been cancelled, the tip timer starts.
        QVERIFY(Control<QTimer>(*main, "TipTimer")->isActive());
        // The timer is stopped so that no tip pops up during later tests.
        Control<QTimer>(*main, "TipTimer")->stop();
        StartupRequest = srNone;
    }
};

BRIMVALE_TEST_MAIN(TestWelcome)
#include "tst_welcome.moc"
