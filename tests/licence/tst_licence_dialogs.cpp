/*
 * Drives the licence windows of the main form from end to end. Before each test, init makes a
 * fresh temporary folder, points BRIMVALE_KEY_DIR at its keys subfolder and shows the main window.
 * Each test then queues one handler per expected modal dialog on a ModalResponder, in the order
 * the dialogs should come, triggers a menu action, and checks the files written, the texts shown
 * and the history that LicenseHistory reads back. Keys are made through KeyStore at the lowest
 * Argon2id cost, and licences are checked with License::Verify against the store's public keys.
 * Some tests also run the built program, python3 and a C compiler, and expect each to exit 0.
 */
#include "ActivationRequest.h"
#include "Controls.h"
#include "LicenseDialogs.h"
#include "KeyRing.h"
#include "KeyStore.h"
#include "License.h"
#include "LicenceFixtures.h"
#include "LicenseHistory.h"
#include "LicenseIssuer.h"
#include "MainForm.h"
#include "ProjectsListController.h"
#include "MdiClient.h"
#include "FileDialogAnswer.h"
#include "ModalResponder.h"
#include "ProjectProperties.h"
#include "QuietStart.h"
#include "ShownText.h"
#include "TestMain.h"
#include "VerifierKit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace {
// The cheapest Argon2id libsodium allows: the dialogs' paths, not the cost, are under test.
constexpr quint64 kOps = 1, kMem = 8192;

// Gives the text <missing> when the file cannot be opened, so a comparison with expected bytes
// fails rather than matching an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed open is reported through QVERIFY, which returns only from this helper and not from the
// test that called it.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Answers a file dialog with path, or cancels it for an empty path.
ModalResponder::Handler choose(const QString &path, QString *proposed = nullptr, int filter = 0)
{
    // The lambda captures path, proposed and filter by value, so it can run later, when the
    // responder reaches it, after choose has returned.
    return [=](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        // Any dialog other than a file dialog is closed, so a dialog in the wrong order does not
        // leave the test waiting forever.
        if (!dialog) {
            w->close();
            return;
        }
        // Records the file name the dialog offers before anything is chosen, so a test can check
        // the default name, such as acme.lic for the project acme.lpj.
        if (proposed && !dialog->selectedFiles().isEmpty())
            *proposed = QFileInfo(dialog->selectedFiles().constFirst()).fileName();
        // An empty path stands for Cancel: reject() makes the caller see that no file was chosen.
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // filter counts from 1, and 0 keeps the default. For example, filter 2 selects combo index
        // 1. setCurrentIndex alone emits no activated signal, so the signal is emitted here the
        // way a user's pick would emit it.
        if (filter > 0) {
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            types->setCurrentIndex(filter - 1);
            emit types->activated(filter - 1);
        }
        ChooseInFileDialog(*dialog, path);
    };
}

// Dialogs that check their fields stay open when OK finds a problem, so tests can read the problem
// label right after this press.
void clickOk(QWidget *dialog) { Control<QPushButton>(*dialog, "ButtonOk")->click(); }

// Types passphrase into the unlock dialog and presses Unlock; *seen gets the problem line shown before.
ModalResponder::Handler unlockWith(const QString &passphrase, QString *seen = nullptr)
{
    return [=](QWidget *w) {
        // Any other dialog is warned about and closed, so a wrong order in the queue shows up as a
        // failed check later rather than as a hang.
        if (w->objectName() != QLatin1String("PassphraseDialog")) {
            qWarning("expected the passphrase dialog, got %s", qPrintable(w->objectName()));
            w->close();
            return;
        }
        // The label is read before typing, so seen holds what the dialog said about the previous
        // attempt. A hidden label counts as saying nothing.
        auto *problem = Control<QLabel>(*w, "LabelProblem");
        if (seen)
            *seen = problem->isVisible() ? problem->text() : QString();
        auto *edit = Control<QLineEdit>(*w, "EditPassphrase");
        // Each asking must start with a masked, empty field. This warning flags a passphrase left
        // over from an earlier try.
        if (edit->echoMode() != QLineEdit::Password || !edit->text().isEmpty())
            qWarning("the passphrase field echoes or kept the last passphrase");
        edit->setText(passphrase);
        clickOk(w);
    };
}

// Closes whatever dialog comes, noting its object name.
ModalResponder::Handler closeNoting(QString *name)
{
    // The name is written through the captured pointer, so the string it points to must still
    // exist when the dialog comes.
    return [=](QWidget *w) {
        *name = w->objectName();
        // A QDialog is rejected so that its exec returns Rejected. Other widgets are only closed.
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    };
}
}

// Each test slot runs between init and cleanup, with a temporary folder and a main form of its
// own.
class TestLicenceDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Also reached through the global FormMain, which init sets and cleanup clears once the form
    // is destroyed.
    std::unique_ptr<TFormMain> main;

    // All paths in the tests point inside the current test's temporary folder.
    QString path(const QString &name) const { return dir->filePath(name); }
    // The folder that init names in BRIMVALE_KEY_DIR. It is made only when something creates a
    // key, which the menu test relies on.
    QString keyDir() const { return path(QStringLiteral("keys")); }
    // A new KeyStore on each call, so each read sees the folder as it is on disk at that moment.
    KeyStore store() const { return KeyStore(keyDir()); }

    // A saved project on disk.
    QString writeProject(const QString &name, const QString &product, const QString &company)
    {
        // A minimal project: product, company, user name and first address line, which are the
        // fields the issuing and report checks read.
        TLicFile lic;
        lic.SetHostProductName(product);
        lic.SetCoName(company);
        lic.SetUserName(QStringLiteral("Jo Bloggs"));
        lic.SetUserAddress1(QStringLiteral("1 High St"));
        lic.SaveToFile(path(name));
        return path(name);
    }

    void makeKey(const QString &name, const QString &passphrase)
    {
        // Uses the cheapest cost kOps and kMem, so each unlock in the test takes little time.
        store().Create(name, SecretBytes::FromUtf8(passphrase), kOps, kMem);
    }

    // A licence issued by the model alone, for the checks that need one ready.
    QByteArray issueDirectly(const QString &projectFile, const QString &keyName, const QString &passphrase,
                             const LicenseTerms &terms = {})
    {
        // Issues without any window: the key is unlocked here and IssueLicense writes to the
        // store's history, as the dialogs do, and only the licence text is returned.
        KeyStore keys = store();
        const auto key = keys.Read(keyName).Unlock(SecretBytes::FromUtf8(passphrase));
        LicenseHistory history(keys.HistoryFile());
        return IssueLicense(projectFile, *key, terms, history).Text;
    }

    TFormProjectProperties *openProject(const QString &file)
    {
        // Gives nullptr when the form does not open the file. Callers wrap the result in QVERIFY.
        if (!main->OpenProjectInNewWindow(file))
            return nullptr;
        return main->ActiveProjectWindow();
    }

    // Runs program in folder; empty when it exits 0, else what it said.
    static QString run(const QString &folder, const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        // Merged channels, so the message returned on failure carries stderr as well as stdout.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        // Waits at most a minute. A process still running by then counts as a failure with its own
        // message.
        if (!process.waitForFinished(60000))
            return program + QStringLiteral(" did not finish");
        // A crash counts as a failure even when the exit code reads 0.
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return {};
        // Example: a program exiting 2 with the output usage gives the text "<program> exited 2:
        // usage".
        return QStringLiteral("%1 exited %2: %3").arg(program).arg(process.exitCode()).arg(QString::fromUtf8(process.readAll()));
    }

    // Fires the action named action on the main form. Tests check the responder straight after, so
    // the dialogs that the action opens are expected to be over by the time this returns.
    void trigger(const char *action) { Control<QAction>(*main, action)->trigger(); }

private slots:
    void init()
    {
        // The previous test's folder is removed when this assignment replaces its QTemporaryDir.
        dir = std::make_unique<QTemporaryDir>();
        // Set before the main form is made, so the key store it uses lies inside this test's
        // folder.
        qputenv("BRIMVALE_KEY_DIR", keyDir().toUtf8());
        PrepareQuietStart();
        main = std::make_unique<TFormMain>();
        // Published as the global FormMain for code that reaches the main form through it.
        FormMain = main.get();
        main->show();
        main->activateWindow();
        // The test fails here unless the window becomes active, so later key clicks and modal
        // dialogs start from a shown, focused main window.
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
    }
    void cleanup()
    {
        // The form goes first and the global is cleared after it. The temporary folder stays until
        // the next init replaces it.
        main.reset();
        FormMain = nullptr;
    }

    // First of all: the program stays debuggable until a passphrase field is
    // made, and from then on, before the dialog shows, keeps its memory private.
    void aPassphraseDialogKeepsTheProgramsMemoryPrivate()
    {
        // Checked before any passphrase dialog has been made in this run of the tests.
        QVERIFY(!Sodium::MemoryIsPrivate());
        {
            // Constructing the dialog, before it is shown, is enough to make the memory private.
            PassphraseDialog dialog(main.get(), QStringLiteral("k"));
            QVERIFY(!dialog.isVisible());
            QVERIFY(Sodium::MemoryIsPrivate());
        }
        // Destroying the dialog does not turn this back. Once private, the memory stays private
        // for the rest of the run.
        QVERIFY(Sodium::MemoryIsPrivate());
    }

    // Every passphrase of the windows is asked by one loop: a wrong one is
    // said in the dialog and asked again with nothing changed, Esc stops it
    // and wipes what is typed, and any other fault ends it at once.
    void thePassphraseLoopAsksAgainUntilRightOrStopped_data()
    {
        // Each entry is one showing of the dialog. An empty entry types half a passphrase and then
        // presses Esc.
        QTest::addColumn<QStringList>("typed");  // an empty one is Esc
        // outcome is unlocked, stopped or thrown, and attempts is how many times the attempt
        // lambda should run.
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("attempts");
        QTest::newRow("right at once") << QStringList{"right"} << "unlocked" << 1;
        QTest::newRow("wrong twice, then right") << QStringList{"wrong", "wrong", "right"} << "unlocked" << 3;
        // The passphrase wrong is tried once. Esc then ends the loop before a second attempt, so
        // attempts is 1 and the clear lambda runs once.
        QTest::newRow("wrong, then Esc") << QStringList{"wrong", ""} << "stopped" << 1;
        QTest::newRow("Esc at once") << QStringList{""} << "stopped" << 0;
        // damaged makes attempt throw a plain Exception. The loop must pass it on rather than ask
        // again, so the result is thrown after 2 attempts.
        QTest::newRow("another fault") << QStringList{"wrong", "damaged"} << "thrown" << 2;
    }
    void thePassphraseLoopAsksAgainUntilRightOrStopped()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, outcome);
        QFETCH(int, attempts);
        // The wording after a wrong try comes from the exception itself, so the test does not copy
        // the message text.
        const QString wrongText = WrongPassphrase(QStringLiteral("k")).Message();
        PassphraseDialog dialog(main.get(), QStringLiteral("k"));
        ModalResponder responder;
        QStringList problemsSeen;
        for (const QString &passphrase : typed)
            responder.Then([&problemsSeen, passphrase](QWidget *w) {
                auto *problem = Control<QLabel>(*w, "LabelProblem");
                problemsSeen << (problem->isVisible() ? problem->text() : QString());
                auto *edit = Control<QLineEdit>(*w, "EditPassphrase");
                if (passphrase.isEmpty()) {
                    // The half-typed text before Esc must be wiped, which the empty-field check at
                    // the end proves.
                    edit->setText(QStringLiteral("half typed"));
                    QTest::keyClick(edit, Qt::Key_Escape);
                    return;
                }
                edit->setText(passphrase);
                clickOk(w);
            });
        int tried = 0;
        int cleared = 0;
        // attempt stands in for unlocking a key: it takes the passphrase from the dialog and
        // throws WrongPassphrase or Exception the way an unlock would.
        const auto attempt = [&] {
            ++tried;
            const SecretBytes passphrase = dialog.TakePassphrase();
            // The secret bytes are copied into a QByteArray only to compare them. Size is cast to
            // int because that constructor takes an int.
            const QByteArray text(reinterpret_cast<const char *>(passphrase.Data()), int(passphrase.Size()));
            if (text == "damaged")
                throw Exception(QStringLiteral("the key file is damaged"));
            if (text != "right")
                throw WrongPassphrase(QStringLiteral("k"));
        };
        // Counts how often the loop wipes the dialog. It should happen exactly once when stopped
        // and not at all otherwise.
        const auto clear = [&] {
            ++cleared;
            dialog.Clear();
        };
        QString result;
        // AskPassphraseUntilRight returns true when attempt succeeded and false when the user
        // pressed Esc.
        try {
            result = AskPassphraseUntilRight(dialog, clear, attempt) ? QStringLiteral("unlocked") : QStringLiteral("stopped");
        } catch (const WrongPassphrase &) {
            result = QStringLiteral("wrong passphrase thrown");
        } catch (const Exception &) {
            result = QStringLiteral("thrown");
        }
        QCOMPARE(result, outcome);
        QCOMPARE(tried, attempts);
        // All queued handlers were used, so the dialog was shown exactly once per typed entry.
        QCOMPARE(responder.Pending(), 0);
        // Example: for wrong then Esc, tried is 1, cleared is 1 and the result is stopped.
        QCOMPARE(cleared, outcome == QLatin1String("stopped") ? 1 : 0);
        // The first asking says nothing; each after a wrong passphrase says so.
        QStringList expected{QString()};
        // Example: typing wrong, wrong, right gives expected as an empty string followed by
        // wrongText twice, one entry for each showing.
        while (expected.size() < typed.size())
            expected << wrongText;
        QCOMPARE(problemsSeen, expected);
        // Whatever the outcome, the field ends empty, either because the right passphrase was
        // taken or because Esc wiped it.
        QVERIFY(Control<QLineEdit>(dialog, "EditPassphrase")->text().isEmpty());
    }

    void menuSitsBeforeHelpAndFollowsTheProjectWindow()
    {
        QStringList titles;
        for (QAction *a : main->menuBar()->actions())
            titles << a->text();
        // The exact order of the top-level menus. Ampersands stay here because they are part of
        // the titles compared.
        QCOMPARE(titles, QStringList({"&File", "&Licenses", "&Window", "&Help"}));
        QStringList items;
        for (QAction *a : Control<QMenu>(*main, "Licenses1")->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text().remove(QLatin1Char('&')));
        QCOMPARE(items, QStringList({"New Signing Key...", "Import Signing Key...", "Export Signing Key...",
                                     "Export Public Key...", "Change Passphrase...", "Lock Signing Keys", "-",
                                     "Issue License...", "Issued Licenses...", "Verify License File...", "-",
                                     "Export Verifier Kit..."}));
        // With no project window open, issuing and the issued list are both disabled.
        QVERIFY(!Control<QAction>(*main, "ActionIssueLicense")->isEnabled());
        QVERIFY(!Control<QAction>(*main, "ActionIssuedLicenses")->isEnabled());
        // A new project window enables both actions, and closing that window disables issuing
        // again.
        main->ActionNewExecute();
        QVERIFY(Control<QAction>(*main, "ActionIssueLicense")->isEnabled());
        QVERIFY(Control<QAction>(*main, "ActionIssuedLicenses")->isEnabled());
        Control<MdiClient>(*main, "MdiArea")->closeActiveSubWindow();
        QVERIFY(!Control<QAction>(*main, "ActionIssueLicense")->isEnabled());
        // Nothing of the licence layer was touched: no key folder made.
        QVERIFY(!QFileInfo::exists(keyDir()));
    }

    // The main path: a window with unsaved changes is saved first, the key
    // takes a wrong passphrase and then the right one, and the licence says
    // what was saved and typed. The key stays unlocked until Lock.
    void issueSavesFirstThenSignsWhatWasSaved()
    {
        makeKey(QStringLiteral("main"), QStringLiteral("right horse"));
        const QString project = writeProject(QStringLiteral("acme.lpj"), QStringLiteral("Widget Pro"), QStringLiteral("Acme"));
        TFormProjectProperties *w = openProject(project);
        QVERIFY(w);
        Control<QLineEdit>(*w, "EditCoName")->setText(QStringLiteral("Acme Ltd"));
        // The edit makes the window dirty, so issuing must first ask whether to save.
        QVERIFY(w->Dirty());

        // Handlers in the order the dialogs come: save question, saved notice, terms, two
        // passphrase askings, file dialog and the notice that the licence was made.
        ModalResponder responder;
        responder.ThenPress(QMessageBox::Yes);  // save first?
        responder.ThenPress(QMessageBox::Ok);   // License Project Saved
        QDate startsDefault;
        QStringList problems;
        // The terms dialog gets three presses of OK. The first two are refused, each with a
        // problem shown, and only the third should be accepted.
        responder.Then([&](QWidget *d) {
            auto *starts = Control<QDateEdit>(*d, "DateStarts");
            auto *expires = Control<QDateEdit>(*d, "DateExpires");
            auto *problem = Control<QLabel>(*d, "LabelProblem");
            startsDefault = starts->date();
            // An expiry one day before the start date is refused in the dialog, before any
            // passphrase is asked.
            expires->setDate(starts->date().addDays(-1));
            clickOk(d);
            problems << problem->text();
            expires->setDate(QDate(2030, 6, 30));
            // A slash inside a feature word is refused, and the problem names that word.
            Control<QLineEdit>(*d, "EditFeatures")->setText(QStringLiteral("pro bad/word"));
            clickOk(d);
            problems << problem->text();
            // A comma with a space also separates features: pro, reports becomes the two features
            // pro and reports.
            Control<QLineEdit>(*d, "EditFeatures")->setText(QStringLiteral("pro, reports"));
            Control<QSpinBox>(*d, "SpinSeats")->setValue(3);
            Control<QCheckBox>(*d, "CheckIncludeAddress")->setChecked(true);
            clickOk(d);
            // Still visible after the third OK means the terms were refused. The extra entry then
            // makes the size check of 2 fail.
            if (d->isVisible()) {
                problems << QStringLiteral("refused: ") + problem->text();
                d->close();
            }
        });
        QString firstProblem, secondProblem;
        // The first asking should show no problem. The second should say that the previous
        // passphrase was wrong.
        responder.Then(unlockWith(QStringLiteral("wrong horse"), &firstProblem));
        responder.Then(unlockWith(QStringLiteral("right horse"), &secondProblem));
        QString proposed;
        responder.Then(choose(path(QStringLiteral("first.lic")), &proposed));
        responder.ThenPress(QMessageBox::Ok);
        trigger("ActionIssueLicense");

        QCOMPARE(responder.Pending(), 0);
        // Exactly three message boxes: the save question, the saved notice and the final notice,
        // which names the file.
        QCOMPARE(responder.Texts.size(), 3);
        QVERIFY2(responder.Texts[0].startsWith(QLatin1String("A license is made from the project as saved")),
                 qPrintable(responder.Texts[0]));
        QCOMPARE(responder.Texts[1], QStringLiteral("License Project Saved"));
        QVERIFY2(responder.Texts[2].contains(QLatin1String("first.lic")), qPrintable(responder.Texts[2]));
        // The start date defaults to today's date in UTC.
        QCOMPARE(startsDefault, QDateTime::currentDateTimeUtc().date());
        QCOMPARE(problems.size(), 2);
        QCOMPARE(problems[0], QStringLiteral("The license would expire before it starts."));
        QVERIFY2(problems[1].contains(QLatin1String("bad/word")), qPrintable(problems[1]));
        QCOMPARE(firstProblem, QString());
        QVERIFY2(secondProblem.contains(QLatin1String("wrong")), qPrintable(secondProblem));
        TLicFile saved;
        // Loaded after issuing, so it shows the project id that the save before signing wrote.
        saved.LoadFromFile(project);
        // Named after its project file.
        QCOMPARE(proposed, QStringLiteral("acme.lic"));

        const QByteArray text = readAll(path(QStringLiteral("first.lic")));
        // Checked as Widget Pro with no machine, at the current time, against every public key in
        // the store.
        const Verification v = License::Verify(text, store().PublicKeys(), QStringLiteral("Widget Pro"), QString(),
                                               QDateTime::currentDateTimeUtc());
        QCOMPARE(int(v.What), int(Verdict::Valid));
        QVERIFY(v.Content);
        QCOMPARE(v.Content->Company, QStringLiteral("Acme Ltd"));  // the save came first
        QCOMPARE(v.Content->Features, QStringList({"pro", "reports"}));
        QCOMPARE(v.Content->Seats, 3);
        QCOMPARE(v.Content->Expires, QDate(2030, 6, 30));
        // The address came from the checkbox. Phone is empty because the project holds none.
        QCOMPARE(v.Content->Address.value(0), QStringLiteral("1 High St"));
        QCOMPARE(v.Content->Phone, QString());
        // The window's document holds the id that the file got, so its next save keeps it.
        QVERIFY(!saved.ProjectId().isEmpty());
        QCOMPARE(w->LicFile->ProjectId(), saved.ProjectId());
        QCOMPARE(v.Content->ProjectId, saved.ProjectId());
        // The history holds exactly this one licence, byte for byte as written to first.lic, and
        // reports no faults.
        const auto history = LicenseHistory(store().HistoryFile()).Read(store().PublicKeys());
        QCOMPARE(history.Faults, QStringList());
        QCOMPARE(history.Entries.size(), 1);
        QCOMPARE(history.Entries[0].LicenseText, text);

        // Unlocked once for the run: the next licence asks no passphrase...
        responder.Then(clickOk);
        responder.Then(choose(path(QStringLiteral("second.lic"))));
        responder.ThenPress(QMessageBox::Ok);
        trigger("ActionIssueLicense");
        QVERIFY(QFileInfo::exists(path(QStringLiteral("second.lic"))));
        QCOMPARE(responder.Pending(), 0);
        // ... until the keys are locked.
        responder.ThenPress(QMessageBox::Ok);
        trigger("ActionLockKeys");
        QString askedFor;
        // After locking, the dialog that follows the terms is noted and closed. It must be the
        // passphrase dialog, and nothing is issued, so the history stays at two lines.
        responder.Then(clickOk);
        responder.Then(closeNoting(&askedFor));
        trigger("ActionIssueLicense");
        QCOMPARE(askedFor, QStringLiteral("PassphraseDialog"));
        QCOMPARE(LicenseHistory(store().HistoryFile()).Read(store().PublicKeys()).Entries.size(), 2);
    }

    // The Issue License dialog, the Projects list's batch and --issue are one
    // way of issuing: the same project and terms give the same file, byte for
    // byte, apart from the licence id and the time of issue.
    void theThreeWaysOfIssuingGiveTheSameFile()
    {
        makeKey(QStringLiteral("main"), QStringLiteral("right horse"));
        const QString project = writeProject(QStringLiteral("acme.lpj"), QStringLiteral("Widget Pro"), QStringLiteral("Acme"));
        // The same terms are typed into the dialog for the first two ways. The command line gets
        // them as options.
        const auto terms = [](QWidget *d) {
            Control<QDateEdit>(*d, "DateExpires")->setDate(QDate(2030, 6, 30));
            Control<QLineEdit>(*d, "EditFeatures")->setText(QStringLiteral("pro reports"));
            Control<QSpinBox>(*d, "SpinSeats")->setValue(2);
            Control<QCheckBox>(*d, "CheckIncludeAddress")->setChecked(true);
            clickOk(d);
        };
        QVERIFY(openProject(project));
        ModalResponder responder;
        responder.Then(terms);
        responder.Then(unlockWith(QStringLiteral("right horse")));
        responder.Then(choose(path(QStringLiteral("acme.lic"))));
        responder.ThenPress(QMessageBox::Ok);
        trigger("ActionIssueLicense");
        QCOMPARE(responder.Pending(), 0);

        QString report;
        // Second way, the Projects list batch: terms once, then a report dialog whose text is
        // kept. No file dialog is expected.
        responder.Then(terms);  // the key is unlocked already
        responder.Then([&](QWidget *w) {
            report = Control<QPlainTextEdit>(*w, "EditReport")->toPlainText();
            clickOk(w);
        });
        main->ProjectsListCommands().IssueLicensesFor({project});
        QCOMPARE(responder.Pending(), 0);
        // The batch writes beside the project. With acme.lic taken, it names the file acme (2).lic
        // and says so in the report.
        QVERIFY2(report.contains(QStringLiteral("\"%1\" (\"acme.lic\" was taken)").arg(path(QStringLiteral("acme (2).lic")))),
                 qPrintable(report));

        // Third way: the built program reads the passphrase from this file. The trailing line feed
        // must not count as part of it for the run to succeed.
        writeAll(path(QStringLiteral("pass.txt")), "right horse\n");
        // BRIMVALE_BUILD_DIR must name the folder that holds the built brimvale_license_manager.
        QCOMPARE(run(dir->path(), qEnvironmentVariable("BRIMVALE_BUILD_DIR") + QStringLiteral("/brimvale_license_manager"),
                     {QStringLiteral("--issue"), project, QStringLiteral("--key"), QStringLiteral("main"),
                      QStringLiteral("--passphrase-file"), path(QStringLiteral("pass.txt")), QStringLiteral("--expires"),
                      QStringLiteral("2030-06-30"), QStringLiteral("--features"), QStringLiteral("pro,reports"),
                      QStringLiteral("--seats"), QStringLiteral("2"), QStringLiteral("--include-address"),
                      QStringLiteral("-o"), path(QStringLiteral("cli.lic"))}),
                 QString());

        const auto history = LicenseHistory(store().HistoryFile()).Read(store().PublicKeys());
        QCOMPARE(history.Faults, QStringList());
        // History lines follow the order of issue, dialog, batch and command line, which matches
        // the order of files below.
        QCOMPARE(history.Entries.size(), 3);
        QByteArray first;
        QList<int> firstLines;
        const QStringList files{QStringLiteral("acme.lic"), QStringLiteral("acme (2).lic"), QStringLiteral("cli.lic")};
        for (int i = 0; i < files.size(); ++i) {
            const QByteArray text = readAll(path(files[i]));
            QCOMPARE(history.Entries[i].LicenseText, text);
            // And the same history line: one project, one key, one expiry.
            const HistoryEntry &entry = history.Entries[i];
            // The project file is recorded as an absolute path, whichever way the licence was
            // issued.
            QCOMPARE(entry.ProjectFile, QFileInfo(project).absoluteFilePath());
            QCOMPARE(entry.ProjectId, history.Entries[0].ProjectId);
            QCOMPARE(entry.KeyId, history.Entries[0].KeyId);
            QCOMPARE(entry.Expires, QDate(2030, 6, 30));
            QCOMPARE(entry.Product, QStringLiteral("Widget Pro"));
            QCOMPARE(entry.Company, QStringLiteral("Acme"));
            const Verification v = License::Verify(text, store().PublicKeys(), QStringLiteral("Widget Pro"), QString(),
                                                   QDateTime::currentDateTimeUtc());
            QCOMPARE(int(v.What), int(Verdict::Valid));
            // What was signed, with its id and time put aside.
            QByteArray payload = License::Parse(text, files[i]).Payload;
            payload.replace(v.Content->LicenseId.toUtf8(), "<id>");
            payload.replace(v.Content->Issued.toString(Qt::ISODate).toUtf8(), "<time>");
            QList<int> lines;
            // Line lengths of the armoured text compare how the three files are wrapped, not only
            // what they sign.
            for (const QByteArray &line : text.split('\n'))
                lines << int(line.size());
            if (i == 0) {
                first = payload;
                firstLines = lines;
                // The first payload must hold both placeholders, which shows that the two
                // replacements actually matched something.
                QVERIFY2(payload.contains("\"issued\":\"<time>\"") && payload.contains("\"license_id\":\"<id>\""),
                         payload.constData());
                continue;
            }
            QCOMPARE(payload, first);
            QCOMPARE(lines, firstLines);  // the same armour, wrapped alike
        }
    }

    void unsavedProjectIssuesNothing_data()
    {
        QTest::addColumn<bool>("neverSaved");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("said");
        // First row: an existing project, with the save declined. Second row: a new window, with
        // the save accepted but the Save As file dialog cancelled.
        QTest::newRow("save declined") << false << "no" << "has changes that are not saved";
        QTest::newRow("never saved, Save As cancelled") << true << "yes" << "was not saved";
    }
    void unsavedProjectIssuesNothing()
    {
        QFETCH(bool, neverSaved);
        QFETCH(QString, answer);
        QFETCH(QString, said);
        makeKey(QStringLiteral("main"), QStringLiteral("pw"));
        QByteArray before;
        TFormProjectProperties *w = nullptr;
        if (neverSaved) {
            main->ActionNewExecute();
            w = main->ActiveProjectWindow();
        } else {
            const QString project = writeProject(QStringLiteral("p.lpj"), QStringLiteral("Widget Pro"), QStringLiteral("Acme"));
            before = readAll(project);
            w = openProject(project);
        }
        Control<QLineEdit>(*w, "EditCoName")->setText(QStringLiteral("Changed"));
        ModalResponder responder;
        responder.ThenPress(answer == QLatin1String("yes") ? QMessageBox::Yes : QMessageBox::No);
        // Only a window that was never saved opens a file dialog, and the empty path cancels it.
        if (neverSaved)
            responder.Then(choose(QString()));
        responder.ThenPress(QMessageBox::Ok);
        trigger("ActionIssueLicense");

        QCOMPARE(responder.Pending(), 0);
        // Two texts: the save question, then the notice saying why nothing was issued.
        QCOMPARE(responder.Texts.size(), 2);
        QVERIFY2(responder.Texts[1].contains(said), qPrintable(responder.Texts[1]));
        // Nothing was saved or issued: the window is still dirty, no history file exists and the
        // project's bytes are unchanged.
        QVERIFY(w->Dirty());
        QVERIFY(!QFileInfo::exists(store().HistoryFile()));
        if (!neverSaved)
            QCOMPARE(readAll(path(QStringLiteral("p.lpj"))), before);
    }

    void activationRequestMustNameTheProduct_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("taken");
        QTest::newRow("the project's product") << "Widget Pro" << true;
        QTest::newRow("another product") << "Widget Lite" << false;
        // Case matters: widget pro is refused for Widget Pro.
        QTest::newRow("same name, other case") << "widget pro" << false;
        // Named escaped: the override would show the rest of the message reversed.
        QTest::newRow("a right-to-left override and a line feed")
            << QString::fromUtf16(u"Widget\u202e Pro\nLite") << false;
    }
    void activationRequestMustNameTheProduct()
    {
        QFETCH(QString, product);
        QFETCH(bool, taken);
        ActivationRequest request;
        request.Product = product;
        request.Machine = QStringLiteral("5f2c0a9e");
        const QString file = path(QStringLiteral("site.req"));
        writeAll(file, request.ToBytes());
        IssueLicenseDialog dialog(main.get(), QStringLiteral("Widget Pro"), {QStringLiteral("main")}, QString());
        ModalResponder responder;
        if (!taken)
            responder.ThenPress(QMessageBox::Ok);
        QCOMPARE(dialog.ReadRequest(file), taken);
        // A request that is taken fills its machine into the terms. A refused one leaves the
        // machine empty.
        QCOMPARE(dialog.Terms().Machine, taken ? request.Machine : QString());
        if (!taken) {
            QCOMPARE(responder.Texts.size(), 1);
            // The message shows the request's product through ShownText::Field and the expected
            // product in quotes, with no raw override or line feed.
            QVERIFY2(responder.Texts[0].contains(ShownText::Field(product))
                         && responder.Texts[0].contains(QLatin1String("\"Widget Pro\"")),
                     qPrintable(responder.Texts[0]));
            QVERIFY(!responder.Texts[0].contains(QChar(0x202e)) && !responder.Texts[0].contains(QLatin1Char('\n')));
        }
        // A JSON document cut off before its end throws an Exception instead of showing a message.
        writeAll(file, "{\"format\": \"Brimvale Activation Request\"");
        QVERIFY_THROWS_EXCEPTION(Exception, dialog.ReadRequest(file));
    }

    void verifyShowsTheVerdict_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("verdict");
        // What the licence says is shown only when its signature verified with a key the program holds.
        QTest::addColumn<bool>("contents");
        QTest::newRow("valid") << "valid" << "Valid" << true;
        QTest::newRow("one character altered") << "altered" << "Altered" << false;
        // 2020-01-31 is the expiry that the expired row sets below.
        QTest::newRow("expired") << "expired" << "Expired on 2020-01-31" << true;
        QTest::newRow("unknown key") << "unknown" << "Signed by a key this program does not know" << false;
    }
    void verifyShowsTheVerdict()
    {
        QFETCH(QString, kind);
        QFETCH(QString, verdict);
        QFETCH(bool, contents);
        makeKey(QStringLiteral("main"), QStringLiteral("pw"));
        // The key gone signs the unknown row. Its file is removed after issuing, so the program no
        // longer holds its public key.
        makeKey(QStringLiteral("gone"), QStringLiteral("pw"));
        const QString project = writeProject(QStringLiteral("p.lpj"), QStringLiteral("Widget Pro"), QStringLiteral("Acme"));
        LicenseTerms terms;
        terms.Features = QStringList{QStringLiteral("pro"), QStringLiteral("reports")};
        if (kind == QLatin1String("expired")) {
            terms.Starts = QDate(2020, 1, 1);
            terms.Expires = QDate(2020, 1, 31);
        }
        QByteArray text = issueDirectly(project, kind == QLatin1String("unknown") ? QStringLiteral("gone") : QStringLiteral("main"),
                                        QStringLiteral("pw"), terms);
        QVERIFY(QFile::remove(store().FileOf(QStringLiteral("gone"))));
        if (kind == QLatin1String("altered")) {
            // One character of the payload's base64, chosen so that the file still reads as a licence.
            const int from = text.indexOf('\n') + 1, to = text.indexOf("-----BEGIN BRIMVALE SIGNATURE");
            bool done = false;
            for (int i = from; i < to && !done; ++i) {
                // Line feeds and = padding are left untouched.
                if (text[i] == '\n' || text[i] == '=')
                    continue;
                QByteArray changed = text;
                // Each character is swapped to A, or to B when it is already A. The first change
                // that still parses is kept, so the verdict comes from checking the signature and
                // not from a parse error.
                changed[i] = text[i] == 'A' ? 'B' : 'A';
                try {
                    License::Parse(changed, QStringLiteral("x"));
                    text = changed;
                    done = true;
                } catch (const Exception &) {
                }
            }
            // At least one such character must exist in the payload.
            QVERIFY(done);
        }
        const QString file = path(QStringLiteral("checked.lic"));
        writeAll(file, text);

        ModalResponder responder;
        responder.Then(choose(file));
        QString shown, product, features, title;
        bool unverifiedSaid = false;
        responder.Then([&](QWidget *d) {
            title = d->windowTitle();
            shown = Control<QLabel>(*d, "LabelVerdict")->text();
            // The product and features labels are looked up without failing when absent, since
            // they exist only when the contents are shown.
            if (auto *label = d->findChild<QLabel *>(QStringLiteral("LabelProduct")))
                product = label->text();
            if (auto *label = d->findChild<QLabel *>(QStringLiteral("LabelFeatures")))
                features = label->text();
            // LabelUnverified should exist exactly for the rows whose contents are not shown.
            unverifiedSaid = d->findChild<QLabel *>(QStringLiteral("LabelUnverified")) != nullptr;
            static_cast<QDialog *>(d)->reject();
        });
        trigger("ActionVerifyLicense");
        QCOMPARE(responder.Pending(), 0);
        // startsWith, because the verdict line may carry more text after the expected words.
        QVERIFY2(shown.startsWith(verdict), qPrintable(shown));
        QCOMPARE(title, QStringLiteral("License File: checked.lic"));
        QCOMPARE(unverifiedSaid, !contents);
        QCOMPARE(product, contents ? QStringLiteral("Widget Pro") : QString());
        QCOMPARE(features, contents ? QStringLiteral("pro reports") : QString());
    }

    void verifyDamagedFileNamesFileAndFault_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a licence") << QByteArray("hello\n");
        QTest::newRow("truncated") << QByteArray("-----BEGIN BRIMVALE LICENSE-----\neyJmb3Jt\n");
        // One byte over the largest file size that License accepts.
        QTest::newRow("too large") << QByteArray(License::MaxFileSize + 1, 'A');
    }
    void verifyDamagedFileNamesFileAndFault()
    {
        QFETCH(QByteArray, content);
        const QString file = path(QStringLiteral("bad.lic"));
        writeAll(file, content);
        ModalResponder responder;
        responder.Then(choose(file));
        responder.ThenPress(QMessageBox::Ok);
        trigger("ActionVerifyLicense");
        QCOMPARE(responder.Pending(), 0);
        QCOMPARE(responder.Texts.size(), 1);
        QVERIFY2(responder.Texts[0].contains(QLatin1String("bad.lic")), qPrintable(responder.Texts[0]));
        // Each damaged file is reported in a critical message box that names the file.
        QCOMPARE(responder.Icons[0], QMessageBox::Critical);
    }

    // Newest first, this project's only, saved again byte for byte; an altered
    // line of the history is shown.
    void issuedLicensesListsSavesAgainAndShowsFaults()
    {
        makeKey(QStringLiteral("main"), QStringLiteral("pw"));
        const QString a = writeProject(QStringLiteral("a.lpj"), QStringLiteral("Widget Pro"), QStringLiteral("Acme"));
        const QString b = writeProject(QStringLiteral("b.lpj"), QStringLiteral("Widget Pro"), QStringLiteral("Other"));
        KeyStore keys = store();
        const auto key = keys.Read(QStringLiteral("main")).Unlock(SecretBytes::FromUtf8(QStringLiteral("pw")));
        LicenseHistory history(keys.HistoryFile());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Licences issued an hour ago, half an hour ago and now. The middle one is for project b
        // and must not be listed for a.
        const IssuedLicense older = IssueLicense(a, *key, {}, history, now.addSecs(-3600));
        IssueLicense(b, *key, {}, history, now.addSecs(-1800));
        const IssuedLicense newer = IssueLicense(a, *key, {}, history, now);
        // a is made the active project, whose licences the list shows.
        QVERIFY(openProject(a));

        ModalResponder responder;
        QPointer<QDialog> listDialog;
        QStringList ids;
        bool faultsShown = true;
        responder.Then([&](QWidget *d) {
            auto *list = Control<QTreeWidget>(*d, "ListIssued");
            // Column 2 of the list holds the licence id.
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                ids << list->topLevelItem(i)->text(2);
            faultsShown = d->findChild<QLabel *>(QStringLiteral("LabelFaults")) != nullptr;
            // Row 1 is the older licence, since the list shows the newest first.
            list->setCurrentItem(list->topLevelItem(1));
            auto *saveAgain = Control<QPushButton>(*d, "ButtonSaveAgain");
            listDialog = static_cast<QDialog *>(d);
            // Queued: the responder answers no dialog while one of its handlers runs.
            if (saveAgain->isEnabled() && list->topLevelItemCount() == 2)
                QMetaObject::invokeMethod(saveAgain, "click", Qt::QueuedConnection);
            else
                listDialog->reject();
        });
        responder.Then(choose(path(QStringLiteral("again.lic"))));
        QString saved;
        // The final notice: its text is kept, and the list dialog still open beneath it is
        // rejected once this handler has returned.
        responder.Then([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            saved = box ? box->text() : QString();
            w->close();
            if (listDialog)
                QMetaObject::invokeMethod(listDialog, "reject", Qt::QueuedConnection);
        });
        trigger("ActionIssuedLicenses");
        QCOMPARE(responder.Pending(), 0);
        QVERIFY2(saved.contains(QLatin1String("again.lic")), qPrintable(saved));
        QCOMPARE(ids, QStringList({newer.Content.LicenseId, older.Content.LicenseId}));
        QVERIFY(!faultsShown);
        // The older licence is written out again exactly as it was issued.
        QCOMPARE(readAll(path(QStringLiteral("again.lic"))), older.Text);

        // A changed company on the first line breaks its signature.
        QByteArray lines = readAll(keys.HistoryFile());
        // Acme must appear on the first line only, which is a's first licence, since b's company
        // is Other.
        const int at = lines.indexOf("\"Acme\"");
        QVERIFY(at > 0 && at < lines.indexOf('\n'));
        // The 6 bytes of the quoted name are replaced by 6 other bytes, so the file keeps its
        // length and line breaks.
        lines.replace(at, 6, "\"Acmf\"");
        writeAll(keys.HistoryFile(), lines);
        QString faults;
        responder.Then([&](QWidget *d) {
            if (auto *label = d->findChild<QLabel *>(QStringLiteral("LabelFaults")))
                faults = label->text();
            static_cast<QDialog *>(d)->reject();
        });
        trigger("ActionIssuedLicenses");
        // The fault names the broken line by its number, counting from 1.
        QVERIFY2(faults.contains(QLatin1String("line 1")), qPrintable(faults));
    }

    // Lines of the history that do not verify (appended without the key, one
    // expiring in 2099, one never) are not listed and cannot be saved again;
    // they are named apart by their line numbers, which the list shows too.
    void issuedLicensesListOnlyLinesThatVerify()
    {
        makeKey(QStringLiteral("main"), QStringLiteral("pw"));
        const QString a = writeProject(QStringLiteral("a.lpj"), QStringLiteral("Widget Pro"), QStringLiteral("Acme"));
        KeyStore keys = store();
        const auto key = keys.Read(QStringLiteral("main")).Unlock(SecretBytes::FromUtf8(QStringLiteral("pw")));
        LicenseHistory history(keys.HistoryFile());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        LicenseTerms terms;
        // An expiry a year away, so both real licences are current.
        terms.Expires = now.date().addYears(1);
        const IssuedLicense older = IssueLicense(a, *key, terms, history, now.addSecs(-3600));
        const IssuedLicense newer = IssueLicense(a, *key, terms, history, now);
        AppendForgedHistoryLine(keys.HistoryFile(), newer.Content.ProjectId, QStringLiteral("2099-12-31"));
        AppendForgedHistoryLine(keys.HistoryFile(), newer.Content.ProjectId, QJsonValue());
        QVERIFY(openProject(a));

        ModalResponder responder;
        QStringList ids, lines;
        QString lineHeader, current, faults;
        bool saveAgain = false;
        responder.Then([&](QWidget *d) {
            auto *list = Control<QTreeWidget>(*d, "ListIssued");
            // Column 4 shows the line number in the history file.
            lineHeader = list->headerItem()->text(4);
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                ids << list->topLevelItem(i)->text(2);
                lines << list->topLevelItem(i)->text(4);
            }
            current = list->currentItem() ? list->currentItem()->text(2) : QString();
            saveAgain = Control<QPushButton>(*d, "ButtonSaveAgain")->isEnabled();
            faults = Control<QLabel>(*d, "LabelFaults")->text();
            static_cast<QDialog *>(d)->reject();
        });
        trigger("ActionIssuedLicenses");
        QCOMPARE(responder.Pending(), 0);
        QCOMPARE(ids, QStringList({newer.Content.LicenseId, older.Content.LicenseId}));
        QCOMPARE(lineHeader, QStringLiteral("Line"));
        QCOMPARE(lines, QStringList({QStringLiteral("2"), QStringLiteral("1")}));
        // The newest licence that verified is selected, and Save Again is enabled for it.
        QCOMPARE(current, newer.Content.LicenseId);
        QVERIFY(saveAgain);
        // Each forged line is named with its signature fault, in file order.
        QVERIFY2(faults.contains(QLatin1String("\nline 3: signature does not match\nline 4: signature does not match")),
                 qPrintable(faults));
        QVERIFY2(faults.contains(QLatin1String("count for nothing")), qPrintable(faults));
    }

    // Fields that could move the report's rows (60 line feeds, a right-to-left
    // override, a value of thousands of characters, markup) are each one line,
    // escaped and elided: the dialog is as tall as for a plain licence, Close
    // and the dates stay on it, and the whole value is in the tool tip.
    void reportKeepsItsLayoutWhateverTheFieldsHold()
    {
        LicenseContent plain;
        plain.LicenseId = QStringLiteral("0e7d6a3c-1f2b-4c5d-8e9f-a0b1c2d3e4f5");
        plain.KeyId = QStringLiteral("0123456789abcdef");
        plain.Issued = QDateTime(QDate(2026, 12, 14), QTime(9, 30), QTimeZone::utc());
        plain.Starts = QDate(2026, 12, 14);
        plain.Expires = QDate(2027, 12, 31);
        plain.ProductName = QStringLiteral("Widget Pro");
        plain.ProductDescription = QStringLiteral("Widgets");
        plain.Company = QStringLiteral("Acme Ltd");
        plain.User = QStringLiteral("Jo Bloggs");
        plain.Address = QStringList{QStringLiteral("1 High St"), QString(), QString()};
        Verification v;
        v.What = Verdict::Valid;
        v.Content = plain;
        // The plain licence's dialog sets the height that the other report must match.
        LicenseReportDialog normal(main.get(), path(QStringLiteral("plain.lic")), v);

        LicenseContent sly = plain;
        // 60 line feeds inside the description, then more text after them.
        sly.ProductDescription = QStringLiteral("Widgets") + QString(60, QLatin1Char('\n')) + QStringLiteral("end");
        sly.Company = QString::fromUtf16(u"Acme \u202eLtd");
        // 3000 characters, far wider than the dialog may grow.
        sly.User = QString(3000, QLatin1Char('W'));
        sly.Address = QStringList{QStringLiteral("1 High St\n\n\n"), QString::fromUtf16(u"\u2067x"), QString()};
        sly.Phone = QStringLiteral("<h1>big</h1>");
        v.Content = sly;
        // The file name itself holds a line feed and an override, which the window title must show
        // escaped.
        LicenseReportDialog report(main.get(), path(QStringLiteral("sly\n\u202e.lic")), v);
        normal.show();
        report.show();
        QVERIFY(QTest::qWaitForWindowExposed(&report));

        // Same height as the plain report and less than 800 pixels wide, whatever the fields hold.
        QCOMPARE(report.height(), normal.height());
        QVERIFY2(report.width() < 800, qPrintable(QString::number(report.width())));
        auto *close = Control<QPushButton>(report, "ButtonClose");
        // The Close button lies wholly inside the dialog's rectangle.
        QVERIFY(report.rect().contains(QRect(close->mapTo(&report, QPoint(0, 0)), close->size())));
        QCOMPARE(Control<QLabel>(report, "LabelExpires")->text(), QStringLiteral("2027-12-31"));

        const QString description = Control<QLabel>(report, "LabelDescription")->text();
        QVERIFY2(!description.contains(QLatin1Char('\n')) && description.startsWith(QLatin1String("Widgets\\u000A\\u000A")),
                 qPrintable(description));
        QCOMPARE(Control<QLabel>(report, "LabelCompany")->text(), QStringLiteral("Acme \\u202ELtd"));
        // Address lines are joined with a comma and a space, an empty third line is dropped, and
        // each hidden or line-feed character is written as an escape.
        QCOMPARE(Control<QLabel>(report, "LabelAddress")->text(), QStringLiteral("1 High St\\u000A\\u000A\\u000A, \\u2067x"));
        auto *user = Control<QLabel>(report, "LabelUser");
        // Elided to under 200 characters ending in an ellipsis, while the tool tip keeps all 3000.
        QVERIFY(user->text().size() < 200 && user->text().endsWith(QChar(0x2026)));
        QVERIFY(user->toolTip().contains(QString(3000, QLatin1Char('W'))));
        auto *phone = Control<QLabel>(report, "LabelPhone");
        // Plain text format, so the markup is shown exactly as typed.
        QCOMPARE(phone->textFormat(), Qt::PlainText);
        QCOMPARE(phone->text(), QStringLiteral("<h1>big</h1>"));
        QCOMPARE(report.windowTitle(), QStringLiteral("License File: sly\\u000A\\u202E.lic"));
        // Nothing hidden is left anywhere in the dialog.
        for (QLabel *label : report.findChildren<QLabel *>())
            for (const uint c : label->text().toUcs4())
                QVERIFY2(!ShownText::Hidden(c) && c != '\n', qPrintable(label->objectName()));
    }

    // Asked twice, must match, must not be empty; the key then exists, 0600,
    // and opens with that passphrase.
    void newKeyChecksNameAndPassphrase()
    {
        makeKey(QStringLiteral("taken"), QStringLiteral("pw"));
        ModalResponder responder;
        QStringList problems;
        responder.Then([&](QWidget *d) {
            auto *name = Control<QLineEdit>(*d, "EditKeyName");
            auto *pass = Control<QLineEdit>(*d, "EditPassphrase");
            auto *repeat = Control<QLineEdit>(*d, "EditRepeat");
            auto *problem = Control<QLabel>(*d, "LabelProblem");
            // Five tries in order: a hidden name, a taken name, an empty passphrase, passphrases
            // that differ, then a good one. The first four are refused and the fifth closes the
            // dialog.
            const struct { const char *name, *pass, *repeat; } tries[] = {
                {".hidden", "a", "a"}, {"taken", "a", "a"}, {"release", "", ""}, {"release", "one", "two"},
                {"release", "s3cret phrase", "s3cret phrase"}};
            for (const auto &t : tries) {
                name->setText(QLatin1String(t.name));
                pass->setText(QLatin1String(t.pass));
                repeat->setText(QLatin1String(t.repeat));
                clickOk(d);
                // Once the dialog hides, the key was accepted, and no problem is recorded for that
                // try.
                if (!d->isVisible())
                    break;
                problems << problem->text();
            }
            if (d->isVisible())
                d->close();
        });
        responder.ThenPress(QMessageBox::Ok);
        trigger("ActionNewKey");
        QCOMPARE(responder.Pending(), 0);
        QCOMPARE(problems.size(), 4);
        QVERIFY2(problems[0].startsWith(QLatin1String("A key name is")), qPrintable(problems[0]));
        QCOMPARE(problems[1], QStringLiteral("A key named \"taken\" exists already."));
        QCOMPARE(problems[2], QStringLiteral("The passphrase must not be empty."));
        QCOMPARE(problems[3], QStringLiteral("The two passphrases differ."));
        QVERIFY2(responder.Texts.value(0).contains(QLatin1String("\"release\"")), qPrintable(responder.Texts.value(0)));
        // The mask 0x0077 selects the group and other permission bits of QFileDevice. None may be
        // set, so only the owner can use the file.
        QCOMPARE(QFileInfo(store().FileOf(QStringLiteral("release"))).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(store().Read(QStringLiteral("release")).Unlock(SecretBytes::FromUtf8(QStringLiteral("s3cret phrase"))));
    }

    void changePassphraseRefusesTheWrongOldOne()
    {
        makeKey(QStringLiteral("main"), QStringLiteral("old"));
        ModalResponder responder;
        QString problem;
        // Both new fields get the same text, so only the old passphrase can be wrong.
        auto fill = [](QWidget *d, const char *old, const char *pass) {
            Control<QLineEdit>(*d, "EditOldPassphrase")->setText(QLatin1String(old));
            Control<QLineEdit>(*d, "EditPassphrase")->setText(QLatin1String(pass));
            Control<QLineEdit>(*d, "EditRepeat")->setText(QLatin1String(pass));
            clickOk(d);
        };
        // First try with an old passphrase that is wrong. The dialog stays open and shows a
        // problem for the second handler to read.
        responder.Then([&](QWidget *d) { fill(d, "not it", "new"); });
        responder.Then([&](QWidget *d) {
            problem = Control<QLabel>(*d, "LabelProblem")->text();
            fill(d, "old", "new");
        });
        responder.ThenPress(QMessageBox::Ok);
        trigger("ActionChangePassphrase");
        QCOMPARE(responder.Pending(), 0);
        QVERIFY2(problem.contains(QLatin1String("wrong")), qPrintable(problem));
        // The stored key now opens with new, and old throws WrongPassphrase.
        const SealedKey sealed = store().Read(QStringLiteral("main"));
        QVERIFY(sealed.Unlock(SecretBytes::FromUtf8(QStringLiteral("new"))));
        QVERIFY_THROWS_EXCEPTION(WrongPassphrase, sealed.Unlock(SecretBytes::FromUtf8(QStringLiteral("old"))));
    }

    void exportPublicKeyByFilter_data()
    {
        QTest::addColumn<int>("filter");
        // Filter numbers count from 1, the way choose takes them.
        QTest::newRow("PEM") << 1;
        QTest::newRow("raw base64") << 2;
    }
    void exportPublicKeyByFilter()
    {
        QFETCH(int, filter);
        makeKey(QStringLiteral("main"), QStringLiteral("pw"));
        const PublicKey key = store().Read(QStringLiteral("main")).Public;
        const QString file = path(QStringLiteral("public.key.out"));
        ModalResponder responder;
        responder.Then(choose(file, nullptr, filter));
        responder.ThenPress(QMessageBox::Ok);
        trigger("ActionExportPublicKey");
        QCOMPARE(responder.Pending(), 0);
        const QByteArray written = readAll(file);
        // PEM is compared exactly. Raw base64 is compared after trimming, so a final line feed
        // does not matter.
        if (filter == 1)
            QCOMPARE(written, key.Pem());
        else
            QCOMPARE(written.trimmed(), key.Base64());
        // FromPem reads either written form back to the same raw key.
        QCOMPARE(PublicKey::FromPem(written, file).Raw, key.Raw);
    }

    // Nothing is exported into the key folder: not over a key, not beside it.
    void nothingIsExportedIntoTheKeyFolder()
    {
        makeKey(QStringLiteral("main"), QStringLiteral("pw"));
        const QString keyFile = store().FileOf(QStringLiteral("main"));
        const QByteArray sealed = readAll(keyFile);
        // Both a path over the key file itself and a new file beside it in the key folder.
        for (const QString &file : {keyFile, keyDir() + QStringLiteral("/main.pem")}) {
            ModalResponder responder;
            responder.Then(choose(file, nullptr, 1));
            responder.ThenPress(QMessageBox::Ok);
            trigger("ActionExportPublicKey");
            QCOMPARE(responder.Pending(), 0);
            // Each attempt is refused with a message naming the folder of the signing keys. All
            // texts are joined into the failure message for diagnosis.
            QVERIFY2(responder.Texts.value(0).contains(QLatin1String("folder of the signing keys")),
                     qPrintable(responder.Texts.join(QLatin1Char('|'))));
        }
        // The key file keeps its bytes, and nothing new was written beside it.
        QCOMPARE(readAll(keyFile), sealed);
        QVERIFY(!QFile::exists(keyDir() + QStringLiteral("/main.pem")));
    }

    // The kit's key files carry the chosen key, and each test licence gets
    // the verdict its list gives it; none is recorded as issued.
    void verifierKitCarriesTheKeyAndItsTestLicences()
    {
        makeKey(QStringLiteral("a-first"), QStringLiteral("pw"));
        // With two keys, the kit has to be told which one to use, and main is typed into the input
        // dialog.
        makeKey(QStringLiteral("main"), QStringLiteral("pw"));
        const PublicKey key = store().Read(QStringLiteral("main")).Public;
        const QString folder = path(QStringLiteral("kit"));
        ModalResponder responder;
        responder.Then([](QWidget *d) {
            // The first dialog is accepted in either case. Only an input dialog gets the key name.
            auto *input = qobject_cast<QInputDialog *>(d);
            if (input)
                input->setTextValue(QStringLiteral("main"));
            static_cast<QDialog *>(d)->accept();
        });
        responder.Then([&](QWidget *d) {
            auto *dialog = qobject_cast<QFileDialog *>(d);
            // The folder is made before it is chosen in the file dialog.
            QDir().mkpath(folder);
            if (dialog)
                ChooseInFileDialog(*dialog, folder);
            else
                d->close();
        });
        // The key is unlocked because the test licences in the kit are signed with it.
        responder.Then(unlockWith(QStringLiteral("pw")));
        responder.ThenPress(QMessageBox::Ok);
        trigger("ActionExportKit");
        QCOMPARE(responder.Pending(), 0);

        QCOMPARE(PublicKey::FromPem(readAll(folder + QStringLiteral("/public_key.pem")), QStringLiteral("pem")).Raw, key.Raw);
        QVERIFY(readAll(folder + QStringLiteral("/brimvale_public_key.h")).contains(key.KeyId().toLatin1()));
        QVERIFY(readAll(folder + QStringLiteral("/brimvale_public_key.py")).contains(key.Raw.toHex()));
        const QList<QByteArray> lines = readAll(folder + QStringLiteral("/test-licenses/expected.txt")).split('\n');
        int checked = 0;
        // Each line of expected.txt has the form name: verdict. Blank lines and lines starting
        // with # are skipped.
        for (const QByteArray &line : lines) {
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            // Example: a line name.lic: Valid splits at the colon, and mid(colon + 2) gives Valid.
            const int colon = line.indexOf(": ");
            const QString file = folder + QStringLiteral("/test-licenses/") + QString::fromUtf8(line.left(colon));
            const Verification v = License::Verify(readAll(file), {key}, QString::fromLatin1(VerifierKit::TestProduct),
                                                   QString(), QDateTime::currentDateTimeUtc());
            // The verdict words the program gives must be the ones the kit lists for that file.
            QCOMPARE(License::VerdictWords(v.What), QString::fromUtf8(line.mid(colon + 2)));
            ++checked;
        }
        QVERIFY(checked >= 3);
        // Test licences are not recorded: no history file was even made.
        QVERIFY(!QFileInfo::exists(store().HistoryFile()));

        // The kit's own verifiers take its key files and give each test licence its verdict.
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/brimvale_license.py")));
        // Run inside the kit folder, so the script reads the kit's files by relative paths. Each
        // failed assert makes python3 exit with a nonzero code.
        const QString python = QStringLiteral(R"(
import brimvale_license as bl, brimvale_public_key as k
key = bl.read_public_key(open("public_key.pem").read())
assert key == k.PUBLIC_KEY == bl.read_public_key(k.PUBLIC_KEY_PEM), "the key files differ"
for line in open("test-licenses/expected.txt"):
    if line.startswith("#") or not line.strip():
        continue
    name, verdict = line.strip().split(": ")
    got = bl.verdict_text(bl.verify(open("test-licenses/" + name, "rb").read(), key, "Example Product").verdict)
    assert got == verdict, (name, got, verdict)
)");
        // python3 is run by its full path /usr/bin/python3.
        QCOMPARE(run(folder, QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), python}), QString());
        // Exits 0 only when parsing the PEM gives the same bytes as the raw key array and the key
        // id is 16 characters long.
        writeAll(folder + QStringLiteral("/key_check.c"), R"(
#include "brimvale_license.h"
#include "brimvale_public_key.h"
#include <string.h>
int main(void)
{
    unsigned char key[BRIMVALE_LICENSE_PUBLIC_KEY_BYTES];
    if (brimvale_license_read_public_key(BRIMVALE_PUBLIC_KEY_PEM, strlen(BRIMVALE_PUBLIC_KEY_PEM), key) != 0)
        return 1;
    return memcmp(key, BRIMVALE_PUBLIC_KEY, sizeof key) != 0 || strlen(BRIMVALE_PUBLIC_KEY_ID) != 16;
}
)");
        // Compiled with -Werror against the kit's own C source and libsodium, so any warning fails
        // the test.
        QCOMPARE(run(folder, QStringLiteral("cc"), {QStringLiteral("-std=c99"), QStringLiteral("-Wall"), QStringLiteral("-Werror"),
                                                     QStringLiteral("-o"), QStringLiteral("key_check"), QStringLiteral("key_check.c"),
                                                     QStringLiteral("brimvale_license.c"), QStringLiteral("-lsodium")}),
                 QString());
        QCOMPARE(run(folder, folder + QStringLiteral("/key_check"), {}), QString());
    }
};

// The .moc file is included after this line, because the Q_OBJECT class is defined in this source
// file.
BRIMVALE_TEST_MAIN(TestLicenceDialogs)
#include "tst_licence_dialogs.moc"
