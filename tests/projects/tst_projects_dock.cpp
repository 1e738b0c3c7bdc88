/*
 * GUI tests of the projects list dock inside the main window: showing it by its command,
 * remembering folders and visibility across restarts, listing, marking, searching and sorting,
 * following changes on disk within kFollowMs, opening project windows from rows, parenting dialogs
 * while the dock floats, CSV export read back by python3, the Latest Expiry column, and issuing
 * one licence or a batch. init gives each test a fresh temporary tree with three sample projects,
 * a damaged file and a FIFO, points the key directory there, resets the saved list settings and
 * shows a new main window; cleanup destroys it. Dialogs are answered by ModalResponder handlers
 * queued in the order they should appear, and Pending() being 0 afterwards confirms each one came.
 */
#include "Controls.h"
#include "KeyStore.h"
#include "License.h"
#include "LicenseIssuer.h"
#include "../licence/LicenceFixtures.h"
#include "LicenseHistory.h"
#include "MainForm.h"
#include "ProjectsListController.h"
#include "FileDialogAnswer.h"
#include "ModalResponder.h"
#include "ProjectProperties.h"
#include "ProjectTableModel.h"
#include "ProjectsDock.h"
#include "ProjectsListSettings.h"
#include "QuietStart.h"
#include "SelfFreeingFifo.h"
#include "TestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QWindow>

namespace {
// The cheapest Argon2id libsodium allows: the batch's paths, not the cost, are under test.
constexpr quint64 kOps = 1, kMem = 8192;
// What the list promises: a change on the disk shows within a second.
constexpr int kFollowMs = 1000;

// One project's fields; file is relative to the folder and is left empty where the caller passes a
// full path.
struct Sample
{
    const char *file, *product, *company, *user, *email;
};
// Two samples share a product, so "widget" must find both, and one lies in a subfolder, so the
// list must read below the top folder.
const Sample kSamples[] = {
    {"acme.lpj", "Widget Pro", "Acme Ltd", "Jo Bloggs", "jo@acme.example"},
    {"bolt.lpj", "Widget Pro", "Bolt GmbH", "Jürgen Müller", "jm@bolt.example"},
    {"sub/cask.lpj", "Gadget", "Cask & Co", "Ann Lee", "ann@cask.example"},
};

// Answers a file dialog with path.
ModalResponder::Handler choose(const QString &path)
{
    // Any dialog other than a file dialog is closed, so an unexpected modal does not leave the
    // test waiting.
    return [=](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog) {
            w->close();
            return;
        }
        ChooseInFileDialog(*dialog, path);
    };
}

// Records the dialog's object name, runs act on it, and closes it if act left it open.
ModalResponder::Handler expect(const char *name, QStringList *seen, const std::function<void(QWidget *)> &act)
{
    // Records every dialog's name, matched or not, so a test can compare the whole sequence that
    // appeared.
    return [=](QWidget *w) {
        seen->append(w->objectName());
        if (w->objectName() == QLatin1String(name))
            act(w);
        // If act did not close the dialog, reject or close ends its modal loop so the next queued
        // handler can run.
        if (w->isVisible()) {
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            else
                w->close();
        }
    };
}
}

class TestProjectsDock : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TFormMain> main;
    ProjectsDock *dock = nullptr;

    // The canonical path, so paths built here compare equal to the ones the list reports even when
    // the temporary path passes through a link.
    QString folder() const { return QFileInfo(dir->path()).canonicalFilePath() + QStringLiteral("/projects"); }
    QString file(const QString &name) const { return folder() + QLatin1Char('/') + name; }

    static void writeProject(const QString &path, const Sample &s)
    {
        // Creates subfolders such as sub and new on the way.
        QDir().mkpath(QFileInfo(path).absolutePath());
        TLicFile lic;
        lic.SetHostProductName(QString::fromUtf8(s.product));
        lic.SetCoName(QString::fromUtf8(s.company));
        lic.SetUserName(QString::fromUtf8(s.user));
        lic.SetUserEMail(QString::fromUtf8(s.email));
        lic.SaveToFile(path);
    }

    QTableView *view() const { return Control<QTableView>(*dock, "ProjectsView"); }
    QAbstractItemModel *shown() const { return view()->model(); }

    // The row shown for path, -1 when none.
    int shownRow(const QString &path) const
    {
        for (int r = 0; r < shown()->rowCount(); ++r)
            if (shown()->index(r, 0).data(ProjectTableModel::FilePathRole).toString() == path)
                return r;
        return -1;
    }
    QString cell(const QString &path, int column) const
    {
        const int r = shownRow(path);
        // The placeholder makes a timed-out comparison show that the row was missing, not that its
        // cell was empty.
        return r < 0 ? QStringLiteral("<no row>") : shown()->index(r, column).data().toString();
    }
    void selectRows(const QStringList &paths)
    {
        // The selection is replaced, not extended; an empty list leaves nothing selected.
        view()->clearSelection();
        for (const QString &p : paths) {
            const int r = shownRow(p);
            // A failure here returns from selectRows only, but the test is still recorded as
            // failed.
            QVERIFY2(r >= 0, qPrintable(p));
            view()->selectionModel()->select(shown()->index(r, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // The list shown through its command, holding the sample folder, read and followed.
    void showListed()
    {
        // The first trigger creates the dock; before that it does not exist.
        Control<QAction>(*main, "ActionProjectsList")->trigger();
        dock = main->findChild<ProjectsDock *>(QStringLiteral("ProjectsDock"));
        QVERIFY(dock);
        QVERIFY(dock->isVisible());
        auto *progress = Control<QProgressBar>(*dock, "ProgressReading");
        QVERIFY(!progress->isVisibleTo(dock));
        dock->AddFolder(folder());
        // The rows come from another thread, with the progress shown meanwhile.
        QVERIFY(progress->isVisibleTo(dock));
        QCOMPARE(shown()->rowCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!dock->IsReading(), 10000);
        QVERIFY(!progress->isVisibleTo(dock));
        // Two watched folders: the projects folder and its subfolder sub.
        QTRY_VERIFY_WITH_TIMEOUT(dock->WatchedFolders().size() == 2, 10000);
    }

    // Runs python3's csv reader over fileName; the rows as it reads them.
    static QList<QStringList> readWithPython(const QString &fileName)
    {
        QProcess python;
        // A fixed interpreter path; the utf-8-sig encoding also accepts a leading byte order mark.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv, json, sys\n"
                                     "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                     "    print(json.dumps(list(csv.reader(f))))\n"),
                      fileName});
        // A failure gives no rows, which the caller's QVERIFY(!rows.isEmpty()) catches.
        if (!python.waitForFinished(30000) || python.exitCode() != 0) {
            qWarning("python3: %s", python.readAllStandardError().constData());
            return {};
        }
        QList<QStringList> rows;
        // The script prints the rows as JSON, so each cell arrives exactly as the csv reader
        // parsed it.
        for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
            QStringList cells;
            for (const QJsonValue &c : row.toArray())
                cells << c.toString();
            rows << cells;
        }
        return rows;
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        // Points the key directory at the temporary folder, the same place the tests open with
        // KeyStore.
        qputenv("BRIMVALE_KEY_DIR", dir->filePath(QStringLiteral("keys")).toUtf8());
        for (const Sample &s : kSamples)
            writeProject(file(QString::fromUtf8(s.file)), s);
        QFile damaged(file(QStringLiteral("damaged.lpj")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("this is no project\n");
        damaged.close();
        // pipe.lpj is a FIFO, so the list meets a project name it cannot read.
        QVERIFY(MakeSelfFreeingFifo(file(QStringLiteral("pipe.lpj"))));
        PrepareQuietStart();
        // Each test starts with no folders and the list not shown.
        ProjectsListSettings.Load();
        // Cleared and saved before the window is made, so no test inherits folders or a shown list
        // from an earlier one.
        ProjectsListSettings.Folders.clear();
        ProjectsListSettings.Shown = false;
        ProjectsListSettings.Save();
        main = std::make_unique<TFormMain>();
        // FormMain is the global the application code uses; cleanup clears it again after the
        // window is destroyed.
        FormMain = main.get();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    }
    void cleanup()
    {
        main.reset();
        FormMain = nullptr;
        dock = nullptr;
    }

    void nothingOfTheListUntilShown()
    {
        QVERIFY(!main->findChild<ProjectsDock *>());
        // The command layer has no dock either until the command is used.
        QVERIFY(!main->ProjectsListCommands().ProjectsList());
        auto *action = Control<QAction>(*main, "ActionProjectsList");
        QVERIFY(action->isCheckable());
        QVERIFY(!action->isChecked());
        action->trigger();
        QVERIFY(main->ProjectsListCommands().ProjectsList() && main->ProjectsListCommands().ProjectsList()->isVisible());
        QCOMPARE(main->ProjectsListCommands().ProjectsList()->windowTitle(), QStringLiteral("Projects"));
        action->trigger();
        QVERIFY(!main->ProjectsListCommands().ProjectsList()->isVisible());
        // Closing the dock by its own button unchecks the command.
        action->trigger();
        // Closing the dock directly, not through the command, must still uncheck the action.
        main->ProjectsListCommands().ProjectsList()->close();
        QVERIFY(!action->isChecked());
    }

    void remembersFoldersAndShowing()
    {
        showListed();
        // Destroying the window must save the settings; they are then read into a fresh object
        // from storage.
        main.reset();
        ProjectsListSettings = TProjectsListSettings();
        ProjectsListSettings.Load();
        QCOMPARE(ProjectsListSettings.Folders, QStringList{folder()});
        QVERIFY(ProjectsListSettings.Shown);
        // The next start shows the list at once, with the folder read again.
        FirstShow = true;
        main = std::make_unique<TFormMain>();
        FormMain = main.get();
        dock = main->ProjectsListCommands().ProjectsList();
        QVERIFY(dock);
        QVERIFY(Control<QAction>(*main, "ActionProjectsList")->isChecked());
        // Five rows: the three samples, the damaged file and the pipe.
        QTRY_COMPARE_WITH_TIMEOUT(shown()->rowCount(), 5, 10000);
        // Hidden at the end of a run, it stays unmade at the next start.
        Control<QAction>(*main, "ActionProjectsList")->trigger();
        main.reset();
        FirstShow = true;
        main = std::make_unique<TFormMain>();
        FormMain = main.get();
        // A list hidden at the end of a run is not created at the next start, yet its folders are
        // kept.
        QVERIFY(!main->ProjectsListCommands().ProjectsList());
        QVERIFY(!Control<QAction>(*main, "ActionProjectsList")->isChecked());
        ProjectsListSettings.Load();
        QCOMPARE(ProjectsListSettings.Folders, QStringList{folder()});
        QVERIFY(!ProjectsListSettings.Shown);
    }

    void listsMarksAndSearches()
    {
        showListed();
        QCOMPARE(shown()->rowCount(), 5);
        QCOMPARE(cell(file("bolt.lpj"), ProjectTableModel::Company), QStringLiteral("Bolt GmbH"));
        QCOMPARE(cell(file("sub/cask.lpj"), ProjectTableModel::EMail), QStringLiteral("ann@cask.example"));
        // Unreadable files stay listed, marked, the reason as the tool tip; readable ones are not marked.
        for (const char *name : {"damaged.lpj", "pipe.lpj"}) {
            // The File column of the unreadable row carries both the reason and the tool tip.
            const QModelIndex index = shown()->index(shownRow(file(name)), ProjectTableModel::File);
            const QString reason = index.data(ProjectTableModel::ErrorRole).toString();
            QVERIFY2(!reason.isEmpty(), name);
            QCOMPARE(index.data(Qt::ToolTipRole).toString(), reason);
            // The mark is in the first column, which shows however narrow the list is.
            const QModelIndex first = index.siblingAtColumn(ProjectTableModel::Product);
            QVERIFY2(!first.data(Qt::DecorationRole).value<QIcon>().isNull(), name);
        }
        QVERIFY(shown()->index(shownRow(file("acme.lpj")), ProjectTableModel::Product).data(Qt::DecorationRole).isNull());

        // Typing filters, without case or accents, across the fields.
        auto *search = Control<QLineEdit>(*dock, "EditSearch");
        // Each case tests one kind of match: accent-free upper case, part of an e-mail, the
        // product shared by two rows, an ampersand with spaces, and no match.
        const struct { const char *typed; QStringList rows; } cases[] = {
            {"MULLER", {file("bolt.lpj")}},
            {"acme.exa", {file("acme.lpj")}},
            {"widget", {file("acme.lpj"), file("bolt.lpj")}},
            {"cask & co", {file("sub/cask.lpj")}},
            {"nobody here", {}},
        };
        for (const auto &c : cases) {
            // Cleared first, since keyClicks adds to any text already there.
            search->clear();
            QTest::keyClicks(search, QString::fromUtf8(c.typed));
            QStringList rows;
            for (int r = 0; r < shown()->rowCount(); ++r)
                rows << shown()->index(r, 0).data(ProjectTableModel::FilePathRole).toString();
            // Sorted because the order shown depends on the view's sort, which this check ignores.
            rows.sort();
            QCOMPARE(rows, c.rows);
        }
        search->clear();
        QCOMPARE(shown()->rowCount(), 5);
        // Sorted by any column: by company, descending.
        view()->sortByColumn(ProjectTableModel::Company, Qt::DescendingOrder);
        QCOMPARE(cell(file("bolt.lpj"), ProjectTableModel::Company), QStringLiteral("Bolt GmbH"));
        QVERIFY(shownRow(file("sub/cask.lpj")) < shownRow(file("bolt.lpj")));
        QVERIFY(shownRow(file("bolt.lpj")) < shownRow(file("acme.lpj")));
    }

    void followsTheFolders()
    {
        showListed();
        // Added.
        writeProject(file("dart.lpj"), {"", "Gadget", "Dart plc", "Di Ng", "di@dart.example"});
        QTRY_COMPARE_WITH_TIMEOUT(cell(file("dart.lpj"), ProjectTableModel::Company), QStringLiteral("Dart plc"), kFollowMs);
        // Saved with a change, in a subfolder.
        writeProject(file("sub/cask.lpj"), {"", "Gadget", "Cask & Sons", "Ann Lee", "ann@cask.example"});
        QTRY_COMPARE_WITH_TIMEOUT(cell(file("sub/cask.lpj"), ProjectTableModel::Company), QStringLiteral("Cask & Sons"),
                                  kFollowMs);
        // Renamed.
        QVERIFY(QFile::rename(file("acme.lpj"), file("acme-2027.lpj")));
        QTRY_VERIFY_WITH_TIMEOUT(shownRow(file("acme.lpj")) < 0 && shownRow(file("acme-2027.lpj")) >= 0, kFollowMs);
        // Written in place, as a copy over it does: no folder changes, the file does.
        {
            TLicFile changed;
            changed.LoadFromFile(file("bolt.lpj"));
            changed.SetCoName(QStringLiteral("Bolt AG"));
            QFile inPlace(file("bolt.lpj"));
            QVERIFY(inPlace.open(QIODevice::ReadWrite | QIODevice::Truncate));
            QVERIFY(inPlace.write(changed.ToBytes()) > 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(cell(file("bolt.lpj"), ProjectTableModel::Company), QStringLiteral("Bolt AG"), kFollowMs);
        // Deleted, and a damaged file mended.
        QVERIFY(QFile::remove(file("bolt.lpj")));
        writeProject(file("damaged.lpj"), {"", "Mended", "Eel Ltd", "Ed", "ed@eel.example"});
        QTRY_VERIFY_WITH_TIMEOUT(shownRow(file("bolt.lpj")) < 0, kFollowMs);
        QTRY_COMPARE_WITH_TIMEOUT(cell(file("damaged.lpj"), ProjectTableModel::Company), QStringLiteral("Eel Ltd"), kFollowMs);
        QVERIFY(shown()->index(shownRow(file("damaged.lpj")), 0).data(ProjectTableModel::ErrorRole).toString().isEmpty());
        // A new subfolder with a project, then followed itself.
        writeProject(file("new/fox.lpj"), {"", "Gadget", "Fox Inc", "Flo", "flo@fox.example"});
        QTRY_VERIFY_WITH_TIMEOUT(shownRow(file("new/fox.lpj")) >= 0, kFollowMs);
        QTRY_VERIFY_WITH_TIMEOUT(dock->WatchedFolders().contains(file("new")), kFollowMs);
        writeProject(file("new/gnu.lpj"), {"", "Gadget", "Gnu", "Gil", "gil@gnu.example"});
        QTRY_VERIFY_WITH_TIMEOUT(shownRow(file("new/gnu.lpj")) >= 0, kFollowMs);
        // A subfolder removed takes its rows along.
        QVERIFY(QDir(file("sub")).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(shownRow(file("sub/cask.lpj")) < 0, kFollowMs);
        // The folder taken off the list takes all its rows.
        dock->RemoveFolder(folder());
        QCOMPARE(shown()->rowCount(), 0);
        QCOMPARE(dock->WatchedFolders(), QStringList());
        QCOMPARE(dock->WatchedFiles(), QStringList());
    }

    void enterOpensThenActivates()
    {
        showListed();
        auto *search = Control<QLineEdit>(*dock, "EditSearch");
        // The search leaves only acme's row, and Return opens that row.
        QTest::keyClicks(search, QStringLiteral("jo@acme"));
        QCOMPARE(shown()->rowCount(), 1);
        QTest::keyClick(search, Qt::Key_Return);
        TFormProjectProperties *acme = main->ActiveProjectWindow();
        QVERIFY(acme);
        QCOMPARE(acme->ProjectFileName(), file("acme.lpj"));
        // Another window in front, opened by another spelling of its path.
        TFormProjectProperties *bolt = main->ProjectsListCommands().OpenOrActivateProject(folder() + QStringLiteral("/./bolt.lpj"));
        QVERIFY(bolt && bolt != acme);
        QCOMPARE(main->ActiveProjectWindow(), bolt);
        // Enter on the row again brings the same window to the front.
        QTest::keyClick(view(), Qt::Key_Return);
        QCOMPARE(main->ActiveProjectWindow(), acme);
        search->clear();
        // A double click does the same.
        const QRect boltRow = view()->visualRect(shown()->index(shownRow(file("bolt.lpj")), 0));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, boltRow.center());
        QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, boltRow.center());
        QCOMPARE(main->ActiveProjectWindow(), bolt);
        // Still two windows: the double click activated bolt's window, not a copy.
        QCOMPARE(main->findChildren<TFormProjectProperties *>().size(), 2);
        // Several selected: Open opens each one not open yet.
        selectRows({file("acme.lpj"), file("sub/cask.lpj")});
        // acme is already open and cask is not; the rows are handled in the order shown, by
        // product, so Gadget's cask comes before acme's Widget Pro.
        Control<QAction>(*dock, "ActionOpenProjects")->trigger();
        QStringList open;
        for (const TFormProjectProperties *w : main->findChildren<TFormProjectProperties *>())
            open << QFileInfo(w->ProjectFileName()).canonicalFilePath();
        open.sort();
        QCOMPARE(open, QStringList({file("acme.lpj"), file("bolt.lpj"), file("sub/cask.lpj")}));
        // In the order shown (by product), acme last: its window is in front.
        QCOMPARE(main->ActiveProjectWindow(), acme);
    }

    // With the dock floating, its dialogs still belong to the main window:
    // a desktop keeps each over the main window, not over the floating list.
    void dialogsBelongToTheMainWindowWhileTheDockFloats()
    {
        showListed();
        // A floating dock has its own native window, so the dialogs could otherwise attach to it.
        dock->setFloating(true);
        QVERIFY(QTest::qWaitForWindowExposed(dock));
        QVERIFY(dock->windowHandle() != main->windowHandle());
        for (const char *action : {"ActionAddFolder", "ActionRemoveFolder", "ActionExportCsv", "ActionImportCsv"}) {
            QWindow *parent = nullptr;
            QString title;
            ModalResponder responder;
            // The handler captures the title and transient parent, then dismisses the dialog so
            // the next action can run.
            responder.Then([&](QWidget *w) {
                title = w->windowTitle();
                parent = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
                if (auto *dialog = qobject_cast<QDialog *>(w))
                    dialog->reject();
                else
                    w->close();
            });
            Control<QAction>(*dock, action)->trigger();
            QCOMPARE(responder.Pending(), 0);
            // A failure names the action and the dialog's title.
            QVERIFY2(parent == main->windowHandle(), qPrintable(QStringLiteral("%1: \"%2\"").arg(action, title)));
        }
    }

    void exportsWhatPythonReadsBack()
    {
        // The company holds a comma, quotes and an ampersand, the user starts with "=", and the
        // e-mail is non-Latin, to test quoting, formula guarding and encoding.
        const Sample tricky = {"", "Widget Pro", "Smith, \"Quoted\" & Co", "=SUM(A1:A9)", "Ωμέγα@東京.example"};
        writeProject(file("tricky.lpj"), tricky);
        showListed();
        const QString out = dir->filePath(QStringLiteral("out.csv"));
        // Twelve columns in this fixed order, with the file path last.
        const QStringList header{"HostProductName", "HostDescription", "HostSerialNumber", "CoName", "UserName",
                                 "UserAddress1", "UserAddress2", "UserAddress3", "UserPhone", "UserEMail",
                                 "LatestExpiry", "File"};
        // Selected rows come out whatever order they were chosen in; with none selected, the
        // damaged and pipe rows are left out.
        const struct { QStringList selected; QStringList files; } cases[] = {
            {{file("tricky.lpj"), file("bolt.lpj")}, {file("bolt.lpj"), file("tricky.lpj")}},
            // None selected: every readable row.
            {{}, {file("acme.lpj"), file("bolt.lpj"), file("sub/cask.lpj"), file("tricky.lpj")}},
        };
        for (const auto &c : cases) {
            // Removes the previous case's file so these rows come from this export.
            QFile::remove(out);
            selectRows(c.selected);
            ModalResponder responder;
            responder.Then(choose(out));
            responder.ThenPress(QMessageBox::Ok);
            Control<QAction>(*dock, "ActionExportCsv")->trigger();
            QCOMPARE(responder.Pending(), 0);
            // The first message after saving names the output file.
            QVERIFY2(responder.Texts.value(0).contains(QLatin1String("out.csv")), qPrintable(responder.Texts.value(0)));

            QList<QStringList> rows = readWithPython(out);
            QVERIFY(!rows.isEmpty());
            QCOMPARE(rows.takeFirst(), header);
            QStringList files;
            for (const QStringList &row : std::as_const(rows)) {
                QCOMPARE(row.size(), header.size());
                files << row.last();
            }
            files.sort();
            QCOMPARE(files, c.files);
            for (const QStringList &row : std::as_const(rows)) {
                if (row.last() != file("tricky.lpj"))
                    continue;
                // By the header, column 3 is CoName, 4 UserName and 9 UserEMail.
                QCOMPARE(row[3], QString::fromUtf8(tricky.company));
                // A formula-like cell carries one apostrophe, so a spreadsheet shows it as text.
                QCOMPARE(row[4], QStringLiteral("'") + QString::fromUtf8(tricky.user));
                QCOMPARE(row[9], QString::fromUtf8(tricky.email));
            }
        }
    }

    // The Latest Expiry column counts only the history's lines whose
    // signatures verify: lines appended without the key, one expiring in
    // 2099 and one never, leave it as the genuine licence set it.
    void latestExpiryCountsOnlyLinesThatVerify()
    {
        // Made with the cheapest key derivation cost, as kOps and kMem set.
        KeyStore store(dir->filePath(QStringLiteral("keys")));
        store.Create(QStringLiteral("main"), SecretBytes::FromUtf8(QStringLiteral("pw")), kOps, kMem);
        const auto key = store.Read(QStringLiteral("main")).Unlock(SecretBytes::FromUtf8(QStringLiteral("pw")));
        LicenseHistory history(store.HistoryFile());
        LicenseTerms terms;
        terms.Expires = QDate(2027, 12, 31);
        // The genuine licence for acme, expiring 2027-12-31, written to the history.
        const IssuedLicense issued = IssueLicense(file("acme.lpj"), *key, terms, history);
        AppendForgedHistoryLine(store.HistoryFile(), issued.Content.ProjectId, QStringLiteral("2099-12-31"));
        AppendForgedHistoryLine(store.HistoryFile(), issued.Content.ProjectId, QJsonValue());
        showListed();
        QTRY_COMPARE_WITH_TIMEOUT(cell(file("acme.lpj"), ProjectTableModel::LatestExpiry), QStringLiteral("2027-12-31"), 5000);
        // bolt has no history line, so its cell is empty.
        QCOMPARE(cell(file("bolt.lpj"), ProjectTableModel::LatestExpiry), QString());
    }

    // A licence issued from a project window shows in the list's Latest
    // Expiry at once, as the batch's do.
    void aSingleIssueShowsInTheList()
    {
        KeyStore(dir->filePath(QStringLiteral("keys"))).Create(QStringLiteral("main"), SecretBytes::FromUtf8(QStringLiteral("pw")), kOps, kMem);
        showListed();
        QCOMPARE(cell(file("bolt.lpj"), ProjectTableModel::LatestExpiry), QString());
        // Opens bolt's window, which becomes the active window ActionIssueLicense works on.
        QVERIFY(main->ProjectsListCommands().OpenOrActivateProject(file("bolt.lpj")));
        QStringList seen;
        ModalResponder responder;
        responder.Then(expect("IssueLicenseDialog", &seen, [](QWidget *w) {
            Control<QCheckBox>(*w, "CheckNever")->setChecked(true);
            Control<QPushButton>(*w, "ButtonOk")->click();
        }));
        responder.Then(expect("PassphraseDialog", &seen, [](QWidget *w) {
            Control<QLineEdit>(*w, "EditPassphrase")->setText(QStringLiteral("pw"));
            Control<QPushButton>(*w, "ButtonOk")->click();
        }));
        // The licence is saved as bolt.lic beside the project.
        responder.Then(choose(file("bolt.lic")));
        responder.ThenPress(QMessageBox::Ok);
        Control<QAction>(*main, "ActionIssueLicense")->trigger();
        QCOMPARE(responder.Pending(), 0);
        QVERIFY2(responder.Texts.value(0).contains(QLatin1String("issued and saved")), qPrintable(responder.Texts.value(0)));
        // CheckNever was set, so the column shows "Never" rather than a date.
        QTRY_COMPARE_WITH_TIMEOUT(cell(file("bolt.lpj"), ProjectTableModel::LatestExpiry), QStringLiteral("Never"), 5000);
    }

    void issuesOneLicencePerFileWithOnePassphrase()
    {
        KeyStore(dir->filePath(QStringLiteral("keys"))).Create(QStringLiteral("main"), SecretBytes::FromUtf8(QStringLiteral("pw")), kOps, kMem);
        // Acme's licence name is taken already: the batch adds a number, replacing nothing, and says so.
        const QString takenLic = file("acme.lic");
        QFile taken(takenLic);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("keep me");
        taken.close();
        showListed();
        // damaged.lpj is last and cannot be read, so 3 of the 4 can be issued.
        const QStringList files{file("acme.lpj"), file("bolt.lpj"), file("sub/cask.lpj"), file("damaged.lpj")};
        selectRows(files);

        QStringList seen;
        QString report;
        ModalResponder responder;
        responder.Then(expect("IssueLicenseDialog", &seen, [](QWidget *w) {
            Control<QCheckBox>(*w, "CheckNever")->setChecked(true);
            Control<QPushButton>(*w, "ButtonOk")->click();
        }));
        responder.Then(expect("PassphraseDialog", &seen, [](QWidget *w) {
            Control<QLineEdit>(*w, "EditPassphrase")->setText(QStringLiteral("pw"));
            Control<QPushButton>(*w, "ButtonOk")->click();
        }));
        responder.Then(expect("BatchReportDialog", &seen, [&report](QWidget *w) {
            report = Control<QPlainTextEdit>(*w, "EditReport")->toPlainText();
            Control<QPushButton>(*w, "ButtonOk")->click();
        }));
        Control<QAction>(*dock, "ActionIssueLicenses")->trigger();
        QCOMPARE(responder.Pending(), 0);
        // One passphrase dialog serves the whole batch, then one report.
        QCOMPARE(seen, QStringList({"IssueLicenseDialog", "PassphraseDialog", "BatchReportDialog"}));
        QVERIFY2(report.startsWith(QLatin1String("3 of 4 licenses issued.")), qPrintable(report));

        KeyStore store(dir->filePath(QStringLiteral("keys")));
        const auto history = LicenseHistory(store.HistoryFile()).Read(store.PublicKeys());
        QCOMPARE(history.Faults, QStringList());
        QCOMPARE(history.Entries.size(), 3);
        // The taken file still has its 7 original bytes, so it was not replaced.
        QCOMPARE(QFile(takenLic).size(), qint64(7));
        // The three readable projects each got a project id and exactly one history entry.
        for (const QString &project : files.mid(0, 3)) {
            TLicFile saved;
            saved.LoadFromFile(project);
            QVERIFY(!saved.ProjectId().isEmpty());
            QCOMPARE(LicenseHistory::ForProject(history.Entries, saved.ProjectId()).size(), 1);
            // The report names the licence file, which holds a valid licence for the project.
            const QString line = report.section(project + QStringLiteral(": "), 1).section(QLatin1Char('\n'), 0, 0);
            const QString lic = line.section(QLatin1Char('"'), 1, 1);
            // Each named after its own project file.
            const QString named = project.chopped(4) + (project == file("acme.lpj") ? QStringLiteral(" (2).lic") : QStringLiteral(".lic"));
            QCOMPARE(lic, named);
            QCOMPARE(line.contains(QLatin1String("(\"acme.lic\" was taken)")), project == file("acme.lpj"));
            QFile f(lic);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(lic));
            // The saved licence must verify against the store's public keys for the project's
            // product, as valid now.
            const Verification v = License::Verify(f.readAll(), store.PublicKeys(), saved.HostProductName(), QString(),
                                                   QDateTime::currentDateTimeUtc());
            QCOMPARE(int(v.What), int(Verdict::Valid));
            QCOMPARE(v.Content->ProjectId, saved.ProjectId());
            // The list shows the licence's expiry once the history is read again.
            QTRY_COMPARE_WITH_TIMEOUT(cell(project, ProjectTableModel::LatestExpiry), QStringLiteral("Never"), 5000);
        }
        // The unreadable file is reported by name as not issued.
        QVERIFY2(report.contains(file("damaged.lpj") + QStringLiteral(": not issued.")), qPrintable(report));
    }
};

BRIMVALE_TEST_MAIN(TestProjectsDock)
#include "tst_projects_dock.moc"
