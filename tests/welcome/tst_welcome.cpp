#include "MainForm.h"
#include "MdiClient.h"
#include "ModalResponder.h"
#include "Options.h"
#include "OptionsDlg.h"
#include "ProjectDefinition.h"
#include "ProjectProperties.h"
#include "TestMain.h"
#include "ui_ProjectDefinition.h"

#include <QFileDialog>
#include <QTimer>

enum class Close { Ok, Cancel, Escape, CloseBox };
Q_DECLARE_METATYPE(Close)

class TestWelcome : public QObject
{
    Q_OBJECT

    // Starts the main window with the welcome dialog on; answer closes the dialog.
    std::unique_ptr<TFormMain> start(const ModalResponder::Handler &answer, ModalResponder &responder)
    {
        Options.SetDefaults();
        Options.ShowTips = false;
        Options.Save();
        FirstShow = true;
        StartupRequest = srNone;
        responder.Then(answer);
        auto main = std::make_unique<TFormMain>();
        FormMain = main.get();
        return main;
    }

private slots:
    void layout()
    {
        TProjectDefinitionDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Welcome To Brimvale License Manager"));
        QCOMPARE(dialog.size(), QSize(423, 211));
        QVERIFY(dialog.ui->RadioButtonCreateBlank->isChecked());
        QVERIFY(!dialog.ui->RadioButtonOpenExisting->isChecked() && !dialog.ui->RadioButtonOpenLast->isChecked());
        QVERIFY(!dialog.ui->CheckBoxDontAskProjectAgain->isChecked());
        QCOMPARE(dialog.ui->CheckBoxDontAskProjectAgain->text(), QStringLiteral("Don't ask me this again"));
        for (QLabel *image : {dialog.ui->Image1, dialog.ui->Image2, dialog.ui->Image4})
            QCOMPARE(image->pixmap().size(), QSize(32, 32));
        dialog.show();
        QVERIFY(!dialog.ui->ButtonOK->isDefault() && !dialog.ui->ButtonCancel->isDefault());
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.focusWidget(),
                 static_cast<QWidget *>(dialog.ui->RadioButtonCreateBlank));
        dialog.ui->RadioButtonOpenLast->setChecked(true);
        QVERIFY(!dialog.ui->RadioButtonCreateBlank->isChecked());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<Close>("close");
        QTest::addColumn<bool>("dontAsk");
        QTest::addColumn<int>("request");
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
                startedUnchecked = !d->ui->CheckBoxDontAskProjectAgain->isChecked();
                if (!choice.isEmpty())
                    d->findChild<QRadioButton *>(choice)->setChecked(true);
                d->ui->CheckBoxDontAskProjectAgain->setChecked(dontAsk);
                switch (close) {
                case Close::Ok: d->ui->ButtonOK->click(); break;
                case Close::Cancel: d->ui->ButtonCancel->click(); break;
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
        QCOMPARE(responder.Pending(), 0);
        QVERIFY2(!stayedOpen, "the dialog did not close");
        QVERIFY(startedUnchecked);
        QCOMPARE(int(StartupRequest), request);
        QCOMPARE(Options.ShowProjectDefinitionDialog, !dontAsk);
        if (request == srNewProject) {
            main->show();
            QTRY_VERIFY(!FirstShow);
            QCOMPARE(main->MdiArea->subWindowList().size(), 1);
            QVERIFY(!main->ActiveProjectWindow()->Dirty);
        }
        if (request == srNone) {
            main->show();
            QTRY_VERIFY(!FirstShow);
            QCOMPARE(main->MdiArea->subWindowList().size(), 0);
        }
        StartupRequest = srNone;
    }

    void switchedOffUntilTheOptionsDialogSwitchesItOn()
    {
        ModalResponder responder;
        auto main = start([](QWidget *w) {
            auto *d = qobject_cast<TProjectDefinitionDlg *>(w);
            d->ui->CheckBoxDontAskProjectAgain->setChecked(true);
            d->ui->ButtonCancel->click();
        }, responder);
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
        QCOMPARE(welcomes, 0);
        // The options dialog turns it back on...
        TFormOptions options;  // no owner: it outlives this main window
        FormOptions = &options;
        main->ActionOptions->trigger();
        FormOptions = nullptr;
        QCOMPARE(responder.Pending(), 0);
        QVERIFY(Options.ShowProjectDefinitionDialog);
        main.reset();  // ...which takes effect at the next start, not in this run

        responder.Then(answer);
        main = std::make_unique<TFormMain>();
        QCOMPARE(welcomes, 1);
    }

    void tipsStartOnlyAfterTheFileOpenDialogHasClosed()
    {
        ModalResponder responder;
        Options.SetDefaults();
        Options.Save();  // welcome dialog and tips both on
        FirstShow = true;
        StartupRequest = srNone;
        responder.Then([](QWidget *w) {
            auto *d = qobject_cast<TProjectDefinitionDlg *>(w);
            d->ui->RadioButtonOpenExisting->setChecked(true);
            d->ui->ButtonOK->click();
        });
        auto main = std::make_unique<TFormMain>();
        FormMain = main.get();
        bool timerRunningDuringOpen = true;
        QString openTitle;
        responder.Then([&](QWidget *w) {
            timerRunningDuringOpen = main->TipTimer->isActive();
            openTitle = w->windowTitle();
            qobject_cast<QDialog *>(w)->reject();
        });
        main->show();
        QTRY_VERIFY(!FirstShow);
        QCOMPARE(openTitle, QStringLiteral("Open Project File"));
        QVERIFY(!timerRunningDuringOpen);
        QVERIFY(main->TipTimer->isActive());
        main->TipTimer->stop();
        StartupRequest = srNone;
    }
};

BRIMVALE_TEST_MAIN(TestWelcome)
#include "tst_welcome.moc"
