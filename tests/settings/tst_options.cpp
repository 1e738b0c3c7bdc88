/*
 * Tests the global Options record against the per-user registry store and against the options
 * dialog. Load reads six values from one key and falls back to defaults for every field when a
 * flag is missing or mistyped. Save writes typed values in a fixed order: only the values this run
 * changed plus any missing from the store, and it fails silently. TFormOptions copies between
 * Options and its controls with OptionsToControls and ControlsToOptions, and its Ok refuses an
 * edited back-up extension that is incomplete. init clears the store before every test, and since
 * Options is shared, each test sets the fields it relies on.
 */
#include "AboutDlg.h"
#include "MainForm.h"
#include "ModalResponder.h"
#include "Options.h"
#include "OptionsDlg.h"
#include "Registry.h"
#include "Controls.h"
#include "TestMain.h"
#include "ui_OptionsDlg.h"

#include <QDir>
#include <QTimer>
#include <QFile>

#include <sys/stat.h>

namespace {
const QString kKey = QStringLiteral("Software\\Brimvale\\LicenseManager\\Options");

// Deletes the directory holding the current user's store file, so each test starts as a first run.
void clearStore()
{
    QDir(QFileInfo(RegistryFile::FilePath(RegRoot::CurrentUser)).absolutePath()).removeRecursively();
}

// Stores the named values; a QString goes in as REG_SZ, an int as REG_DWORD.
void store(const QList<QPair<QString, QVariant>> &values)
{
    // Opens the key with creation allowed, so storing into an empty store works.
    Registry reg;
    QVERIFY(reg.OpenKey(kKey, true));
    for (const auto &v : values) {
        if (v.second.typeId() == QMetaType::QString)
            reg.WriteString(v.first, v.second.toString());
        else
            reg.WriteInteger(v.first, v.second.toInt());
    }
}

void setNonDefaults()
{
    // Every value here differs from its default, so a Load that falls back to defaults changes
    // each one.
    Options.ShowProjectDefinitionDialog = false;
    Options.LastProjectSaved = QStringLiteral("/x/y.lpj");
    Options.BULicenses = true;
    Options.BUExt = QStringLiteral(".OLD");
    Options.PromptDirty = false;
    Options.ShowTips = false;
}

void verifyDefaults()
{
    QCOMPARE(Options.ShowProjectDefinitionDialog, true);
    // The default for the last project is a single space, not an empty string.
    QCOMPARE(Options.LastProjectSaved, QStringLiteral(" "));
    QCOMPARE(Options.BULicenses, false);
    QCOMPARE(Options.BUExt, QStringLiteral(".BAK"));
    QCOMPARE(Options.PromptDirty, true);
    QCOMPARE(Options.ShowTips, true);
}
}

class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    void init() { clearStore(); }

    void firstRunGivesDefaults()
    {
        setNonDefaults();
        Options.Load();
        verifyDefaults();
    }

    void storedValuesAreRead()
    {
        store({{"ShowProjectDefinitionDialog", 0}, {"LastProjectSaved", "/home/u/a b.lpj"}, {"BULicenses", 1},
               {"BUExt", ".old"}, {"PromptDirty", 0}, {"ShowTips", 0}});
        Options.Load();
        QCOMPARE(Options.ShowProjectDefinitionDialog, false);
        QCOMPARE(Options.LastProjectSaved, QStringLiteral("/home/u/a b.lpj"));
        QCOMPARE(Options.BULicenses, true);
        QCOMPARE(Options.BUExt, QStringLiteral(".old"));
        QCOMPARE(Options.PromptDirty, false);
        QCOMPARE(Options.ShowTips, false);
    }

    void missingStringReadsEmptyAndExpandStringIsNotExpanded()
    {
        store({{"ShowProjectDefinitionDialog", 1}, {"BULicenses", 1}, {"PromptDirty", 1}, {"ShowTips", 0}});
        {
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, false));
            reg.WriteExpandString(QStringLiteral("BUExt"), QStringLiteral("%HOME%"));
        }
        Options.Load();
        // With every flag present and valid, a missing string does not trigger the defaults: it
        // reads as empty, unlike its default of one space.
        QCOMPARE(Options.LastProjectSaved, QString());
        QCOMPARE(Options.BUExt, QStringLiteral("%HOME%"));
        QCOMPARE(Options.BULicenses, true);
        QCOMPARE(Options.ShowTips, false);
    }

    void anyBadFlagGivesAllDefaults_data()
    {
        QTest::addColumn<QVariant>("promptDirty");  // invalid: the value is missing
        QTest::newRow("flag missing") << QVariant();
        QTest::newRow("flag stored as string") << QVariant(QStringLiteral("1"));
    }
    void anyBadFlagGivesAllDefaults()
    {
        QFETCH(QVariant, promptDirty);
        QList<QPair<QString, QVariant>> values{{"ShowProjectDefinitionDialog", 0}, {"LastProjectSaved", "/kept.lpj"},
                                               {"BULicenses", 1}, {"BUExt", ".XYZ"}, {"ShowTips", 0}};
        // A row with an invalid QVariant leaves PromptDirty out of the store entirely.
        if (promptDirty.isValid())
            values.append({"PromptDirty", promptDirty});
        store(values);
        setNonDefaults();
        // Even the values stored correctly, such as .XYZ, are replaced by defaults because of the
        // one bad flag.
        Options.Load();
        verifyDefaults();
    }

    void flagFiveReadsTrueAndIsWrittenBackAsOne()
    {
        store({{"ShowProjectDefinitionDialog", 5}, {"LastProjectSaved", " "}, {"BULicenses", 0}, {"BUExt", ".BAK"},
               {"PromptDirty", 1}, {"ShowTips", 1}});
        Options.Load();
        // Any nonzero flag reads as true; Save then stores the flag as 1, not the 5 it found.
        QCOMPARE(Options.ShowProjectDefinitionDialog, true);
        Options.Save();
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, false));
        QCOMPARE(reg.ReadInteger(QStringLiteral("ShowProjectDefinitionDialog")), 1);
    }

    void saveWritesTypedValuesInOrder()
    {
        // The store is empty after init, so the order of names below is the order in which Save
        // writes them.
        setNonDefaults();
        Options.Save();
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, false));
        QCOMPARE(reg.GetValueNames(), QStringList({"ShowProjectDefinitionDialog", "LastProjectSaved", "BULicenses",
                                                   "BUExt", "PromptDirty", "ShowTips"}));
        // Flags are stored as DWORD values and strings as plain string values.
        QCOMPARE(reg.GetDataType(QStringLiteral("ShowTips")), RegDataType::DWord);
        QCOMPARE(reg.GetDataType(QStringLiteral("BUExt")), RegDataType::String);
        QCOMPARE(reg.ReadInteger(QStringLiteral("BULicenses")), 1);
        QCOMPARE(reg.ReadInteger(QStringLiteral("ShowTips")), 0);
        QCOMPARE(reg.ReadString(QStringLiteral("LastProjectSaved")), QStringLiteral("/x/y.lpj"));
        Options.Load();
        QCOMPARE(Options.BUExt, QStringLiteral(".OLD"));
        QCOMPARE(Options.PromptDirty, false);
    }

    // Two copies of the program: the one that ends last writes only what it
    // changed, and keeps what the other stored meanwhile.
    void saveWritesOnlyWhatThisRunChanged()
    {
        store({{"ShowProjectDefinitionDialog", 1}, {"LastProjectSaved", "/first.lpj"}, {"BULicenses", 0},
               {"BUExt", ".BAK"}, {"PromptDirty", 1}, {"ShowTips", 1}});
        Options.Load();
        // Another copy writes two strings after this run loaded; this run changes only ShowTips.
        store({{"LastProjectSaved", "/by-the-other-copy.lpj"}, {"BUExt", ".OTH"}});
        Options.ShowTips = false;
        Options.Save();
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, false));
        QCOMPARE(reg.ReadString(QStringLiteral("LastProjectSaved")), QStringLiteral("/by-the-other-copy.lpj"));
        QCOMPARE(reg.ReadString(QStringLiteral("BUExt")), QStringLiteral(".OTH"));
        QCOMPARE(reg.ReadInteger(QStringLiteral("ShowTips")), 0);

        // A value that has gone from the store is written again.
        QVERIFY(reg.DeleteValue(QStringLiteral("PromptDirty")));
        reg.CloseKey();
        Options.Save();
        QVERIFY(reg.OpenKey(kKey, false));
        // PromptDirty was not changed by this run, yet it is written again because it is missing
        // from the store.
        QCOMPARE(reg.ReadInteger(QStringLiteral("PromptDirty")), 1);
    }

    void saveIsSilentWhenTheKeyCannotBeOpened()
    {
        store({{"Unrelated", 1}});
        const QByteArray path = QFile::encodeName(RegistryFile::FilePath(RegRoot::CurrentUser));
        // The store file is made read-only, so the key cannot be opened for writing.
        QVERIFY(::chmod(path.constData(), 0444) == 0);
        setNonDefaults();
        Options.Save();  // must neither throw nor write
        ::chmod(path.constData(), 0644);
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, false));
        // Only the value stored before the failed Save remains, so nothing was written.
        QCOMPARE(reg.GetValueNames(), QStringList({"Unrelated"}));
    }

    void dialogCaptionsAndMask()
    {
        TFormOptions dialog;
        dialog.ensurePolished();
        // The caption's trailing space is part of the expected text.
        QCOMPARE(Control<QCheckBox>(dialog, "CheckBoxPromptToSaveOnClose")->text(), QStringLiteral("Prompt To Save When Closing A Changed License "));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Brimvale License Manager Options"));
        QCOMPARE(dialog.size(), QSize(375, 390));
        QCOMPARE(Control<QLineEdit>(dialog, "MaskEditBUExt")->text(), QStringLiteral(".BAK"));
        // The dot stays; one letter or digit is required, two more may follow.
        Control<QLineEdit>(dialog, "MaskEditBUExt")->clear();
        Control<QLineEdit>(dialog, "MaskEditBUExt")->setFocus();
        Control<QLineEdit>(dialog, "MaskEditBUExt")->home(false);
        QTest::keyClicks(Control<QLineEdit>(dialog, "MaskEditBUExt"), QStringLiteral("b!7zz"));
        // Of b!7zz, the ! is refused, b, 7 and z fill the three places after the dot, and the last
        // z finds no room.
        QCOMPARE(Control<QLineEdit>(dialog, "MaskEditBUExt")->text(), QStringLiteral(".b7z"));
        QVERIFY(!Control<QPushButton>(dialog, "Button1")->isDefault() && !Control<QPushButton>(dialog, "Button3")->isDefault() && !Control<QPushButton>(dialog, "ButtonHelp")->isDefault());
    }

    void controlsMapToOptionsBothWays()
    {
        TFormOptions dialog;
        setNonDefaults();
        dialog.OptionsToControls();
        QCOMPARE(Control<QCheckBox>(dialog, "CheckBoxShowProjectWelcomeDialog")->isChecked(), false);
        QCOMPARE(Control<QCheckBox>(dialog, "CheckBoxMakeBackUpFiles")->isChecked(), true);
        QCOMPARE(Control<QLineEdit>(dialog, "MaskEditBUExt")->text(), QStringLiteral(".OLD"));
        // Resetting Options in between proves that ControlsToOptions takes its values from the
        // controls.
        Options.SetDefaults();
        dialog.ControlsToOptions();
        QCOMPARE(Options.ShowProjectDefinitionDialog, false);
        QCOMPARE(Options.ShowTips, false);
        QCOMPARE(Options.BULicenses, true);
        QCOMPARE(Options.BUExt, QStringLiteral(".OLD"));
        QCOMPARE(Options.PromptDirty, false);
        QCOMPARE(Options.LastProjectSaved, QStringLiteral(" "));  // not on the dialog
    }

    void cancelKeepsTheOldStateAndOkActsInMemoryOnly()
    {
        Options.SetDefaults();
        Options.ShowTips = false;  // keep the tip of the day out of this test
        // Both flags are saved as false before the main form is built, with PromptDirty left at
        // its default of true in the store.
        Options.ShowProjectDefinitionDialog = false;
        Options.Save();
        TFormMain main;
        TFormOptions options(&main);
        // FormOptions is the global the main form's options action runs; it points at this dialog
        // until the end of the test, where it is cleared before the dialog is destroyed.
        FormOptions = &options;

        bool shownChecked = false;
        ModalResponder responder;
        responder.Then([](QWidget *w) {
            auto *d = qobject_cast<TFormOptions *>(w);
            Control<QCheckBox>(*d, "CheckBoxPromptToSaveOnClose")->setChecked(false);
            // Button3 cancels, so PromptDirty must stay true.
            Control<QPushButton>(*d, "Button3")->click();
        });
        main.ActionOptionsExecute();
        QCOMPARE(Options.PromptDirty, true);

        responder.Then([&](QWidget *w) {
            auto *d = qobject_cast<TFormOptions *>(w);
            shownChecked = Control<QCheckBox>(*d, "CheckBoxPromptToSaveOnClose")->isChecked();
            Control<QCheckBox>(*d, "CheckBoxPromptToSaveOnClose")->setChecked(false);
            Control<QPushButton>(*d, "Button1")->click();
        });
        // The second run goes through the main form's QAction, so the menu route reaches the same
        // dialog.
        Control<QAction>(main, "ActionOptions")->trigger();
        QVERIFY(shownChecked);
        QCOMPARE(Options.PromptDirty, false);
        // Both queued handlers have been consumed.
        QCOMPARE(responder.Pending(), 0);

        Registry reg;
        QVERIFY(reg.OpenKey(kKey, false));
        // Ok changed Options in memory only: the store still holds true.
        QCOMPARE(reg.ReadBool(QStringLiteral("PromptDirty")), true);
        FormOptions = nullptr;
    }

    // Ok with an incomplete back-up extension: a message, and the dialog stays
    // open until the extension is complete.
    void okRefusesAnIncompleteExtension()
    {
        Options.SetDefaults();
        TFormOptions options;
        options.OptionsToControls();
        bool openAfterRefusal = false;
        ModalResponder responder;
        responder.Then([&](QWidget *w) {
            auto *d = qobject_cast<TFormOptions *>(w);
            auto *extension = Control<QLineEdit>(*d, "MaskEditBUExt");
            extension->selectAll();
            // Selecting all and deleting leaves only the dot, which the mask keeps; the extension
            // now lacks its one required character.
            QTest::keyClick(extension, Qt::Key_Backspace);
            // Clicked outside the handler, so that the responder can answer the message box.
            QTimer::singleShot(0, d, [&openAfterRefusal, d, extension] {
                Control<QPushButton>(*d, "Button1")->click();
                // Read right after the refused click: the message box was answered, and the dialog
                // must still be open.
                openAfterRefusal = d->isVisible();
                extension->home(false);
                // Typing O after the dot gives .O, a complete extension, so the second click
                // accepts.
                QTest::keyClicks(extension, QStringLiteral("O"));
                Control<QPushButton>(*d, "Button1")->click();
            });
        });
        responder.ThenPress(QMessageBox::Ok);
        QCOMPARE(options.exec(), int(QDialog::Accepted));
        QVERIFY(openAfterRefusal);
        // Only the first click produced a message.
        QCOMPARE(responder.Texts.size(), 1);
        QVERIFY(responder.Texts[0].contains(QLatin1String("extension")));
        // There is no cancel key to press.
        QVERIFY2(!responder.Texts[0].contains(QLatin1String("Esc")), qPrintable(responder.Texts[0]));
        options.ControlsToOptions();
        QCOMPARE(Options.BUExt, QStringLiteral(".O"));
    }

    // A stored extension that the mask cannot show is neither refused nor
    // changed by Ok when the user left the field alone.
    void okKeepsAnUntouchedExtension_data()
    {
        QTest::addColumn<QString>("stored");
        // An empty value also covers a missing one, since a missing string reads as empty.
        QTest::newRow("empty (or missing)") << "";
        QTest::newRow("only the dot") << ".";
        QTest::newRow("too long") << ".TOOLONG";
    }
    void okKeepsAnUntouchedExtension()
    {
        QFETCH(QString, stored);
        Options.SetDefaults();
        Options.BUExt = stored;
        TFormOptions options;
        options.OptionsToControls();
        ModalResponder responder;
        responder.Then([](QWidget *w) { Control<QPushButton>(*w, "Button1")->click(); });
        QCOMPARE(options.exec(), int(QDialog::Accepted));
        // Ok raised no message for the untouched field.
        QCOMPARE(responder.Texts, QStringList());
        // Set to another value first, so the check below shows ControlsToOptions wrote the stored
        // value back unchanged.
        Options.BUExt = QStringLiteral(".XYZ");
        options.ControlsToOptions();
        QCOMPARE(Options.BUExt, stored);
    }

    // Neither the options dialog nor the About box has a cancel button: Esc
    // leaves them open; their own buttons and the close box end them.
    void escapeLeavesTheFixedDialogsOpen_data()
    {
        QTest::addColumn<bool>("about");
        QTest::newRow("options") << false;
        QTest::newRow("About") << true;
    }
    void escapeLeavesTheFixedDialogsOpen()
    {
        QFETCH(bool, about);
        Options.SetDefaults();
        std::unique_ptr<QDialog> dialog;
        if (about) {
            dialog = std::make_unique<TFormAbout>();
        } else {
            auto options = std::make_unique<TFormOptions>();
            options->OptionsToControls();
            dialog = std::move(options);
        }
        bool openAfterEscape = false;
        ModalResponder responder;
        responder.Then([&](QWidget *w) {
            QWidget *focus = w->focusWidget() ? w->focusWidget() : w;
            // Esc is sent both to the focused control and to the dialog itself, so neither route
            // may close it.
            QTest::keyClick(focus, Qt::Key_Escape);
            QTest::keyClick(w, Qt::Key_Escape);
            openAfterEscape = w->isVisible();
            // The About box ends through BitBtn1 and is accepted; the options dialog ends through
            // Button3 and is rejected.
            Control<QPushButton>(*w, about ? "BitBtn1" : "Button3")->click();
        });
        QCOMPARE(dialog->exec(), int(about ? QDialog::Accepted : QDialog::Rejected));
        QVERIFY(openAfterEscape);
        // The close box still ends them.
        dialog->show();
        // close returns true only if the dialog accepted the close, and it must then be hidden.
        QVERIFY(dialog->close());
        QVERIFY(!dialog->isVisible());
    }
};

BRIMVALE_TEST_MAIN(TestOptions)
#include "tst_options.moc"
