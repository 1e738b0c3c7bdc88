#include "Exception.h"
#include "FileSizeLimit.h"
#include "Files.h"
#include "MainForm.h"
#include "MdiClient.h"
#include "FileDialogAnswer.h"
#include "ModalResponder.h"
#include "Options.h"
#include "ProjectProperties.h"
#include "RecentProjects.h"
#include "Registry.h"
#include "QuietStart.h"
#include "Controls.h"
#include "TestMain.h"
#include "ui_ProjectProperties.h"

#include <QAbstractButton>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Answers a file dialog with path, or cancels it for an empty path.
ModalResponder::Handler choose(const QString &path, QString *title = nullptr, QString *proposed = nullptr)
{
    return [=](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog) {
            w->close();
            return;
        }
        if (title)
            *title = dialog->windowTitle();
        if (proposed && !dialog->selectedFiles().isEmpty())
            *proposed = QFileInfo(dialog->selectedFiles().constFirst()).fileName();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        ChooseInFileDialog(*dialog, path);
    };
}
}

class TestFileCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TFormMain> main;

    QString path(const QString &name) const { return dir->filePath(name); }

    TFormProjectProperties *newProject(const QString &company = QString())
    {
        main->ActionNewExecute();
        TFormProjectProperties *w = main->ActiveProjectWindow();
        if (!company.isEmpty())
            Control<QLineEdit>(*w, "EditCoName")->setText(company);
        return w;
    }

    // File, Open with the dialog answered by file; the window it opened.
    TFormProjectProperties *openThroughDialog(ModalResponder &responder, const QString &file)
    {
        responder.Then(choose(file));
        main->ActionOpenExecute();
        return main->ActiveProjectWindow();
    }

    // A saved project on disk, with company as its company name.
    QString writeProject(const QString &name, const QString &company)
    {
        TLicFile lic;
        lic.SetCoName(company);
        lic.SaveToFile(path(name));
        return path(name);
    }

    QString companyIn(const QString &file)
    {
        TLicFile lic;
        try {
            lic.LoadFromFile(file);
        } catch (const Exception &e) {
            return QStringLiteral("<%1>").arg(e.Message());
        }
        return lic.CoName();
    }

    int projectWindows() const { return Control<MdiClient>(*main, "MdiArea")->subWindowList().size(); }

    // Asks the frame of w to close, as its close box does; true when it closed.
    bool closeFrame(TFormProjectProperties *w)
    {
        auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        const bool closed = frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed;
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        PrepareQuietStart();
        main = std::make_unique<TFormMain>();
        FormMain = main.get();
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
    }
    void cleanup()
    {
        main.reset();
        FormMain = nullptr;
        QDir::setCurrent(QDir::tempPath());
    }

    void saveAsForcesTheProjectExtension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("other extension") << "p.txt" << "p.lpj";
        QTest::newRow("no extension, default suffix") << "p" << "p.lpj";
        QTest::newRow("capital LPJ") << "P.LPJ" << "P.lpj";
        QTest::newRow("period in folder") << "v1.2/p" << "v1.2/p.lpj";
        QTest::newRow("already lpj") << "p.lpj" << "p.lpj";
    }
    void saveAsForcesTheProjectExtension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QDir(dir->path()).mkpath(QStringLiteral("v1.2"));
        if (chosen == QLatin1String("p.txt"))
            QFile(path(chosen)).open(QIODevice::WriteOnly);  // an existing file of that name stays as it is
        TFormProjectProperties *w = newProject(QStringLiteral("Acme"));
        ModalResponder responder;
        QString title, proposed;
        responder.Then(choose(path(chosen), &title, &proposed));
        responder.ThenPress(QMessageBox::Ok);
        main->ActionSaveProjectAsExecute();

        QCOMPARE(title, QStringLiteral("Save License File As... "));
        QVERIFY2(proposed.endsWith(QLatin1String(".lpj")), qPrintable(proposed));
        QCOMPARE(responder.Texts, QStringList({"License Project Saved"}));
        QCOMPARE(responder.Icons.value(0), QMessageBox::Information);
        QCOMPARE(companyIn(path(written)), QStringLiteral("Acme"));
        QCOMPARE(w->ProjectFileName(), path(written));
        QCOMPARE(w->windowTitle(), QFileInfo(written).fileName() + QStringLiteral(" License Project"));
        QCOMPARE(Options.LastProjectSaved, path(written));
        QVERIFY(!w->Dirty());
        if (chosen == QLatin1String("p.txt"))
            QCOMPARE(readAll(path(chosen)), QByteArray());
    }

    // A copy made by Save As is another project: it has no id of its own
    // until it issues a licence, and the original keeps its id, so the
    // licences stay with the file they were issued from. A plain Save keeps it.
    void saveAsMakesAnotherProject()
    {
        const QString id = QStringLiteral("5b0c4f7e-9a51-4f0e-8d3c-2a6b1e9f7c44");
        TLicFile acme;
        acme.SetHostProductName(QStringLiteral("Widget Pro"));
        acme.SetCoName(QStringLiteral("Acme"));
        acme.SetProjectId(id);
        acme.SaveToFile(path(QStringLiteral("acme.lpj")));
        const QByteArray original = readAll(path(QStringLiteral("acme.lpj")));
        ModalResponder responder;
        TFormProjectProperties *w = openThroughDialog(responder, path(QStringLiteral("acme.lpj")));
        QVERIFY(w);
        QCOMPARE(w->LicFile->ProjectId(), id);

        Control<QLineEdit>(*w, "EditUserName")->setText(QStringLiteral("Jo"));
        responder.ThenPress(QMessageBox::Ok);
        main->ActionSaveProjectExecute();
        TLicFile saved;
        saved.LoadFromFile(path(QStringLiteral("acme.lpj")));
        QCOMPARE(saved.ProjectId(), id);

        Control<QLineEdit>(*w, "EditCoName")->setText(QStringLiteral("Delta GmbH"));
        // Into another folder: the dialog's list there has no row of the original selected.
        QVERIFY(QDir().mkpath(path(QStringLiteral("copy"))));
        responder.Then(choose(path(QStringLiteral("copy/delta.lpj"))));
        responder.ThenPress(QMessageBox::Ok);
        main->ActionSaveProjectAsExecute();
        QCOMPARE(responder.Pending(), 0);
        QCOMPARE(responder.Texts, QStringList({"License Project Saved", "License Project Saved"}));
        QCOMPARE(w->ProjectFileName(), path(QStringLiteral("copy/delta.lpj")));
        TLicFile copy, kept;
        copy.LoadFromFile(path(QStringLiteral("copy/delta.lpj")));
        kept.LoadFromFile(path(QStringLiteral("acme.lpj")));
        QCOMPARE(copy.CoName(), QStringLiteral("Delta GmbH"));
        QCOMPARE(copy.ProjectId(), QString());
        QCOMPARE(w->LicFile->ProjectId(), QString());
        QCOMPARE(kept.ProjectId(), id);
        QCOMPARE(kept.CoName(), QStringLiteral("Acme"));
        QVERIFY(readAll(path(QStringLiteral("acme.lpj"))) != original);  // the plain Save above, nothing since
        QCOMPARE(kept.UserName(), QStringLiteral("Jo"));
    }

    void saveWritesBesideAFileOpenedWithAnotherExtension()
    {
        const QString other = writeProject(QStringLiteral("legacy.dat"), QStringLiteral("Old Co"));
        const QByteArray original = readAll(other);
        ModalResponder responder;
        TFormProjectProperties *w = openThroughDialog(responder, other);
        QCOMPARE(Control<QLineEdit>(*w, "EditCoName")->text(), QStringLiteral("Old Co"));
        QVERIFY(!w->Dirty());
        QCOMPARE(w->windowTitle(), QStringLiteral("legacy.dat License Project"));
        Control<QLineEdit>(*w, "EditCoName")->setText(QStringLiteral("New Co"));
        QVERIFY(Control<QAction>(*main, "ActionSaveProject")->isEnabled());

        responder.ThenPress(QMessageBox::Ok);
        main->activateWindow();  // the offscreen platform does not hand activation back after a dialog
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        QTest::keyClick(main.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(responder.Texts, QStringList({"License Project Saved"}));
        QCOMPARE(companyIn(path(QStringLiteral("legacy.lpj"))), QStringLiteral("New Co"));
        QCOMPARE(readAll(other), original);
        QCOMPARE(Options.LastProjectSaved, path(QStringLiteral("legacy.lpj")));
    }

    void backUpCopies_data()
    {
        QTest::addColumn<bool>("backUps");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void backUpCopies()
    {
        QFETCH(bool, backUps);
        Options.BULicenses = backUps;
        Options.BUExt = QStringLiteral(".BAK");
        TFormProjectProperties *w = newProject(QStringLiteral("First"));
        ModalResponder responder;
        for (int i = 0; i < 3; ++i)
            responder.ThenPress(QMessageBox::Ok);
        const QString project = path(QStringLiteral("proj.lpj"));
        const QString backUp = path(QStringLiteral("proj.BAK"));
        QVERIFY(w->SaveProjectToFile(project));
        QVERIFY(!QFile::exists(backUp));  // the first save has nothing to keep
        Control<QLineEdit>(*w, "EditCoName")->setText(QStringLiteral("Second"));
        QVERIFY(w->SaveProjectToFile(project));
        Control<QLineEdit>(*w, "EditCoName")->setText(QStringLiteral("Third"));
        QVERIFY(w->SaveProjectToFile(project));
        QCOMPARE(responder.Texts.size(), 3);  // every save says so
        QCOMPARE(companyIn(project), QStringLiteral("Third"));
        if (backUps)
            QCOMPARE(companyIn(backUp), QStringLiteral("Second"));
        else
            QVERIFY(!QFile::exists(backUp));
    }

    // A back-up is the user's own file: the user's normal mode whatever the
    // project's, and replaced by the next back-up even when it was made
    // read-only (by an older copy of the program, which took the project's mode).
    void backUpsTakeTheUsersModeAndReplaceAReadOnlyOne()
    {
        Options.BULicenses = true;
        Options.BUExt = QStringLiteral(".BAK");
        const mode_t mask = ::umask(0);
        ::umask(mask);
        const QString project = writeProject(QStringLiteral("ro.lpj"), QStringLiteral("One"));
        const QString backUp = path(QStringLiteral("ro.BAK"));
        const auto modeOf = [](const QString &file) {
            struct stat st;
            return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };
        QVERIFY(::chmod(QFile::encodeName(project).constData(), 0444) == 0);
        TFormProjectProperties::BackUpProjectFile(project);
        QCOMPARE(companyIn(backUp), QStringLiteral("One"));
        QCOMPARE(modeOf(backUp), int(0666 & ~mask));

        QVERIFY(::chmod(QFile::encodeName(backUp).constData(), 0444) == 0);
        QVERIFY(::chmod(QFile::encodeName(project).constData(), 0644) == 0);
        writeProject(QStringLiteral("ro.lpj"), QStringLiteral("Two"));
        TFormProjectProperties::BackUpProjectFile(project);
        QCOMPARE(companyIn(backUp), QStringLiteral("Two"));
        QCOMPARE(modeOf(backUp), int(0666 & ~mask));
    }

    // A link at the back-up's name that leads to the project itself is
    // replaced by the back-up like any other link: the old version survives.
    void backUpAtALinkToTheProjectItself()
    {
        Options.BULicenses = true;
        Options.BUExt = QStringLiteral(".BAK");
        const QString project = writeProject(QStringLiteral("t.lpj"), QStringLiteral("Old"));
        const QString backUp = path(QStringLiteral("t.BAK"));
        QVERIFY(QFile::link(QStringLiteral("t.lpj"), backUp));
        ModalResponder responder;
        TFormProjectProperties *w = openThroughDialog(responder, project);
        Control<QLineEdit>(*w, "EditCoName")->setText(QStringLiteral("New"));
        responder.ThenPress(QMessageBox::Ok);
        QVERIFY(w->Save());
        QVERIFY(!QFileInfo(backUp).isSymLink());
        QCOMPARE(companyIn(backUp), QStringLiteral("Old"));
        QCOMPARE(companyIn(project), QStringLiteral("New"));
    }

    // "[*]" is Qt's place for the modified mark in a title; in a file name it
    // is text, and the caption and the close prompt show it as it is.
    void aFileNameHoldingTheModifiedMarkKeepsIt()
    {
        TFormProjectProperties w(nullptr);
        w.winId();
        w.SetProjectFileName(path(QStringLiteral("a[*]b[*][*].lpj")));
        QCOMPARE(w.windowHandle()->title(), QStringLiteral("a[*]b[*][*].lpj License Project"));
        QCOMPARE(w.Caption(), QStringLiteral("a[*]b[*][*].lpj License Project"));
        w.SetDirty(true);
        Options.PromptDirty = true;
        ModalResponder responder;
        responder.ThenPress(QMessageBox::No);
        QVERIFY(w.FormClose());
        QCOMPARE(responder.Texts, QStringList({"Save Changes to: a[*]b[*][*].lpj License Project?"}));
    }

    void backUpWithTheProjectsOwnExtensionLeavesTheFileAlone()
    {
        Options.BULicenses = true;
        Options.BUExt = QStringLiteral(".lpj");
        const QString project = writeProject(QStringLiteral("same.lpj"), QStringLiteral("Before"));
        TFormProjectProperties::BackUpProjectFile(project);
        QCOMPARE(companyIn(project), QStringLiteral("Before"));
    }

    // Save follows the active window's changes and the switch between
    // windows, with no one asking it to look.
    void saveIsEnabledExactlyWhenTheActiveProjectChanged()
    {
        auto *save = Control<QAction>(*main, "ActionSaveProject");
        auto *saveButton = Control<QToolButton>(*main, "ToolButtonSave");
        QVERIFY(!save->isEnabled());
        TFormProjectProperties *first = newProject();
        QVERIFY(!save->isEnabled());
        Control<QLineEdit>(*first, "EditUserPhone")->setText(QStringLiteral("1"));
        QVERIFY(save->isEnabled());
        QVERIFY(saveButton->isEnabled());
        TFormProjectProperties *second = newProject();
        QVERIFY(!save->isEnabled());
        QVERIFY(!saveButton->isEnabled());
        Control<MdiClient>(*main, "MdiArea")->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(first->parentWidget()));
        QVERIFY(save->isEnabled());
        // A change in a window behind the active one leaves Save as it is.
        Control<QLineEdit>(*second, "EditUserPhone")->setText(QStringLiteral("2"));
        second->SetDirty(false);
        QVERIFY(save->isEnabled());
        first->SetDirty(false);
        QVERIFY(!save->isEnabled());
        // Closing the active window hands Save to the one that comes forward.
        Control<QLineEdit>(*second, "EditUserPhone")->setText(QStringLiteral("3"));
        Options.PromptDirty = false;
        QVERIFY(closeFrame(first));
        QTRY_VERIFY(save->isEnabled());
        QVERIFY(closeFrame(second));
        QTRY_VERIFY(!save->isEnabled());
        QVERIFY(!Control<QAction>(*main, "ActionSaveProjectAs")->isEnabled());
        newProject();
        // Ctrl+S does nothing while Save is disabled.
        ModalResponder responder;
        responder.ThenPress(QMessageBox::Ok);
        QTest::keyClick(main.get(), Qt::Key_S, Qt::ControlModifier);
        QTest::qWait(50);
        QCOMPARE(responder.Pending(), 1);
    }

    void closePromptOfAProjectWindow()
    {
        const QString file = writeProject(QStringLiteral("c.lpj"), QStringLiteral("Saved"));
        ModalResponder responder;
        TFormProjectProperties *w = openThroughDialog(responder, file);

        // Yes saves to its own name, then the window goes.
        Control<QLineEdit>(*w, "EditCoName")->setText(QStringLiteral("Changed"));
        responder.ThenPress(QMessageBox::Yes);
        responder.ThenPress(QMessageBox::Ok);
        QVERIFY(closeFrame(w));
        QCOMPARE(responder.Texts, QStringList({"Save Changes to: c.lpj License Project?", "License Project Saved"}));
        QCOMPARE(companyIn(file), QStringLiteral("Changed"));
        QCOMPARE(projectWindows(), 0);

        // No drops the changes.
        responder.Texts.clear();
        w = newProject(QStringLiteral("Dropped"));
        responder.ThenPress(QMessageBox::No);
        QVERIFY(closeFrame(w));
        QCOMPARE(responder.Texts, QStringList({"Save Changes to: License File Properties?"}));
        QCOMPARE(projectWindows(), 0);

        // Yes on a project never saved asks for a name; cancelling keeps the window, changed, quietly.
        responder.Texts.clear();
        w = newProject(QStringLiteral("Kept"));
        responder.ThenPress(QMessageBox::Yes);
        responder.Then(choose(QString()));
        QVERIFY(!closeFrame(w));
        QCOMPARE(responder.Texts, QStringList({"Save Changes to: License File Properties?"}));
        QCOMPARE(projectWindows(), 1);
        QVERIFY(w->Dirty());
        QCOMPARE(Control<QLineEdit>(*w, "EditCoName")->text(), QStringLiteral("Kept"));

        // "Abort Changes" goes the same road: it asks, and Yes saves first.
        const QString chosen = path(QStringLiteral("aborted.lpj"));
        responder.ThenPress(QMessageBox::Yes);
        responder.Then(choose(chosen));
        responder.ThenPress(QMessageBox::Ok);
        Control<QPushButton>(*w, "BitBtnAbortChanges")->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(projectWindows(), 0);
        QCOMPARE(companyIn(chosen), QStringLiteral("Kept"));
        QCOMPARE(responder.Pending(), 0);
    }

    // Esc or the close box at "Save Changes to: ...?" is no answer: the box
    // stays until Yes or No, in the project window's question and the main window's.
    void escapeIsNoAnswerToTheSaveQuestion()
    {
        ModalResponder responder;
        QStringList stayedOpen;
        auto escapeThen = [&](QMessageBox::StandardButton answer) {
            return [&, answer](QWidget *w) {
                auto *box = qobject_cast<QMessageBox *>(w);
                QTest::keyClick(box, Qt::Key_Escape);
                box->close();
                QCoreApplication::processEvents();
                if (box->isVisible())
                    stayedOpen << box->text();
                box->button(answer)->click();
            };
        };
        TFormProjectProperties *w = newProject(QStringLiteral("Dropped"));
        responder.Then(escapeThen(QMessageBox::No));
        QVERIFY(closeFrame(w));
        // The main window's question; Yes, and its save cancelled, keeps the program open.
        newProject(QStringLiteral("Kept"));
        responder.Then(escapeThen(QMessageBox::Yes));
        responder.Then(choose(QString()));
        QVERIFY(!main->close());
        QCOMPARE(responder.Pending(), 0);
        QCOMPARE(stayedOpen, QStringList({"Save Changes to: License File Properties?",
                                          "Save Changes to: License File Properties?"}));
    }

    // Exit asks about changed projects as closing the main window does, and
    // stays when a save is cancelled.
    void exitAsksAboutChangedProjects()
    {
        newProject(QStringLiteral("Unsaved"));
        ModalResponder responder;
        responder.ThenPress(QMessageBox::Yes);
        responder.Then(choose(QString()));
        QEventLoop loop;
        bool ended = true;
        QTimer::singleShot(0, main.get(), [&] { Control<QAction>(*main, "Exit2")->trigger(); });
        QTimer::singleShot(500, &loop, [&] { ended = false; loop.quit(); });
        connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(responder.Texts, QStringList({"Save Changes to: License File Properties?"}));
        QCOMPARE(responder.Pending(), 0);
        QVERIFY(!ended);
        QCOMPARE(projectWindows(), 1);

        // A session that ends asks the same, and says whether it may end.
        responder.ThenPress(QMessageBox::No);
        QVERIFY(main->CommitData(true));
        QVERIFY(main->CommitData(false));
        QCOMPARE(responder.Pending(), 0);
    }

    // A save never replaces another file without asking, under the name that
    // is really written.
    void saveAsksBeforeReplacingAnotherFile()
    {
        const QString other = writeProject(QStringLiteral("other.lpj"), QStringLiteral("Other"));
        ModalResponder responder;
        TFormProjectProperties *w = newProject(QStringLiteral("Mine"));
        responder.Then(choose(path(QStringLiteral("other.txt"))));
        responder.ThenPress(QMessageBox::No);
        Control<QAction>(*main, "ActionSaveProjectAs")->trigger();
        QCOMPARE(responder.Texts, QStringList({QStringLiteral("\"%1\" already exists.\nDo you want to replace it?").arg(other)}));
        QCOMPARE(companyIn(other), QStringLiteral("Other"));
        QVERIFY(w->Dirty());
        QCOMPARE(w->ProjectFileName(), QString());

        responder.Texts.clear();
        responder.Then(choose(path(QStringLiteral("other.txt"))));
        responder.ThenPress(QMessageBox::Yes);
        responder.ThenPress(QMessageBox::Ok);
        Control<QAction>(*main, "ActionSaveProjectAs")->trigger();
        QCOMPARE(responder.Texts.size(), 2);
        QCOMPARE(companyIn(other), QStringLiteral("Mine"));
        QCOMPARE(w->ProjectFileName(), other);

        // Its own file is saved without a question; the close prompt's own
        // dialog asks for any other existing file, such as notes.txt.
        responder.Texts.clear();
        Control<QLineEdit>(*w, "EditCoName")->setText(QStringLiteral("Again"));
        responder.ThenPress(QMessageBox::Ok);
        Control<QAction>(*main, "ActionSaveProject")->trigger();
        QCOMPARE(responder.Texts, QStringList({"License Project Saved"}));
        QFile notes(path(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("keep me");
        notes.close();
        responder.Texts.clear();
        TFormProjectProperties *fresh = newProject(QStringLiteral("Fresh"));
        responder.ThenPress(QMessageBox::Yes);
        responder.Then(choose(notes.fileName()));
        responder.ThenPress(QMessageBox::No);
        QVERIFY(!closeFrame(fresh));
        QCOMPARE(responder.Texts.size(), 2);
        QCOMPARE(readAll(notes.fileName()), QByteArray("keep me"));
        QVERIFY(fresh->Dirty());
    }

    void closeWithoutAQuestion()
    {
        ModalResponder responder;
        responder.ThenPress(QMessageBox::Yes);
        TFormProjectProperties *w = newProject();
        QVERIFY(closeFrame(w));  // unchanged: closes at once
        Options.PromptDirty = false;
        w = newProject(QStringLiteral("Lost"));
        QVERIFY(closeFrame(w));  // changed, but no prompting wanted
        QTest::qWait(30);
        QCOMPARE(responder.Pending(), 1);
        QCOMPARE(projectWindows(), 0);
    }

    void mainWindowPromptStaysOpenWhenOneSaveIsCancelled()
    {
        const QString file = writeProject(QStringLiteral("first.lpj"), QStringLiteral("One"));
        ModalResponder responder;
        TFormProjectProperties *first = openThroughDialog(responder, file);
        Control<QLineEdit>(*first, "EditCoName")->setText(QStringLiteral("One changed"));
        TFormProjectProperties *second = newProject(QStringLiteral("Two"));
        newProject();  // unchanged: not asked

        // Last to first: the never-saved one is asked first and its save cancelled.
        responder.ThenPress(QMessageBox::Yes);
        responder.Then(choose(QString()));
        responder.ThenPress(QMessageBox::Yes);
        responder.ThenPress(QMessageBox::Ok);
        QVERIFY(!main->close());
        QCOMPARE(responder.Texts, QStringList({"Save Changes to: License File Properties?",
                                               "Save Changes to: first.lpj License Project?", "License Project Saved"}));
        QVERIFY(main->isVisible());
        QCOMPARE(projectWindows(), 3);
        QVERIFY(second->Dirty());
        QVERIFY(!first->Dirty());
        QCOMPARE(companyIn(file), QStringLiteral("One changed"));
    }

    // Close All asks once about every changed project, Cancel its default:
    // Esc and Cancel keep everything; a save cancelled or failed keeps every
    // window open; Discard All closes them all and writes nothing.
    void closeAllAsksOnceForTheChangedProjects()
    {
        const QString file = writeProject(QStringLiteral("first.lpj"), QStringLiteral("One"));
        const QByteArray saved = readAll(file);
        ModalResponder responder;
        TFormProjectProperties *first = openThroughDialog(responder, file);
        Control<QLineEdit>(*first, "EditCoName")->setText(QStringLiteral("One changed"));
        TFormProjectProperties *second = newProject(QStringLiteral("Two"));
        newProject();  // unchanged: not listed
        const auto closeAll = [this] {
            Control<QAction>(*main, "ActionCloseAll")->trigger();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        const auto keptAll = [&] {
            return projectWindows() == 3 && first->Dirty() && second->Dirty() && readAll(file) == saved;
        };

        QString text;
        QStringList buttons;
        QString defaultButton;
        responder.Then([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            text = box->text();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        closeAll();
        QCOMPARE(responder.Pending(), 0);
        QCOMPARE(text, QStringLiteral("These projects have changes that are not saved:\n\nfirst.lpj\n"
                                      "A new project, not saved yet\n\nSave them before closing every project window?"));
        buttons.sort();
        QCOMPARE(buttons, QStringList({"&Discard All", "&Save All", "Cancel"}));
        QCOMPARE(defaultButton, QStringLiteral("Cancel"));
        QVERIFY(keptAll());

        responder.ThenPress(QMessageBox::Cancel);
        closeAll();
        QVERIFY(keptAll());

        // Save All: the new project's save dialog is cancelled after the
        // first project was saved.
        responder.Texts.clear();
        responder.ThenPress(QMessageBox::SaveAll);
        responder.ThenPress(QMessageBox::Ok);
        responder.Then(choose(QString()));
        closeAll();
        QCOMPARE(responder.Pending(), 0);
        QCOMPARE(responder.Texts.size(), 2);
        QCOMPARE(responder.Texts[1], QStringLiteral("License Project Saved"));
        QCOMPARE(projectWindows(), 3);
        QVERIFY(!first->Dirty());
        QVERIFY(second->Dirty());
        QCOMPARE(companyIn(file), QStringLiteral("One changed"));

        // Save All, and the save fails.
        Control<QLineEdit>(*first, "EditDescription")->setText(QString(300000, QLatin1Char('d')));
        const QByteArray before = readAll(file);
        responder.Texts.clear();
        responder.Icons.clear();
        responder.ThenPress(QMessageBox::SaveAll);
        responder.ThenPress(QMessageBox::Ok);
        {
            FileSizeLimit fullDisk(100000);
            closeAll();
        }
        QCOMPARE(responder.Pending(), 0);
        QCOMPARE(responder.Icons.value(1), QMessageBox::Critical);
        QCOMPARE(projectWindows(), 3);
        QVERIFY(first->Dirty());
        QVERIFY(second->Dirty());
        QCOMPARE(readAll(file), before);

        responder.ThenPress(QMessageBox::Discard);
        closeAll();
        QCOMPARE(responder.Pending(), 0);
        QCOMPARE(projectWindows(), 0);
        QCOMPARE(readAll(file), before);
        for (const char *name : {"ActionCloseAll", "ActionTile", "ActionCascade", "ActionNextWindow"})
            QVERIFY2(!Control<QAction>(*main, name)->isEnabled(), name);
    }

    // Save All saves every changed project, the new one through its dialog,
    // then closes them all; with prompting off nothing is asked.
    void closeAllSavesAllOrAsksNothing()
    {
        const QString file = writeProject(QStringLiteral("first.lpj"), QStringLiteral("One"));
        ModalResponder responder;
        TFormProjectProperties *first = openThroughDialog(responder, file);
        Control<QLineEdit>(*first, "EditCoName")->setText(QStringLiteral("One changed"));
        newProject(QStringLiteral("Two"));
        responder.ThenPress(QMessageBox::SaveAll);
        responder.ThenPress(QMessageBox::Ok);
        responder.Then(choose(path(QStringLiteral("two.lpj"))));
        responder.ThenPress(QMessageBox::Ok);
        Control<QAction>(*main, "ActionCloseAll")->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(responder.Pending(), 0);
        QCOMPARE(projectWindows(), 0);
        QCOMPARE(companyIn(file), QStringLiteral("One changed"));
        QCOMPARE(companyIn(path(QStringLiteral("two.lpj"))), QStringLiteral("Two"));

        Options.PromptDirty = false;
        newProject(QStringLiteral("Three"));
        responder.ThenPress(QMessageBox::Cancel);  // would keep the window, were it asked
        Control<QAction>(*main, "ActionCloseAll")->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(responder.Pending(), 1);
        QCOMPARE(projectWindows(), 0);
    }

    // The Window menu lists the open project windows by number, the active one
    // checked, and choosing one activates it; the keys switch in both directions.
    void windowMenuListsAndSwitchesTheProjectWindows()
    {
        const QString file = writeProject(QStringLiteral("a&b.lpj"), QStringLiteral("One"));
        ModalResponder responder;
        TFormProjectProperties *first = openThroughDialog(responder, file);
        TFormProjectProperties *second = newProject();
        auto *menu = Control<QMenu>(*main, "Window1");
        const auto listed = [menu] {
            QStringList items;
            for (QAction *a : menu->actions())
                if (a->isCheckable() && a->text().contains(QRegularExpression(QStringLiteral("^&?\\d+ "))))
                    items << (a->isChecked() ? QStringLiteral("* ") : QString()) + a->text();
            return items;
        };
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QCOMPARE(listed(), QStringList({"&1 a&&b.lpj License Project", "* &2 License File Properties"}));
        QMetaObject::invokeMethod(menu, "aboutToShow");  // made afresh, not added to
        QCOMPARE(listed().size(), 2);
        for (QAction *a : menu->actions())
            if (a->text().startsWith(QStringLiteral("&1")))
                a->trigger();
        QCOMPARE(main->ActiveProjectWindow(), first);

        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        QTest::keyClick(main->ActiveProjectWindow(), Qt::Key_F6, Qt::ControlModifier);
        QCOMPARE(main->ActiveProjectWindow(), second);
        QTest::keyClick(main->ActiveProjectWindow(), Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(main->ActiveProjectWindow(), first);
        // Ctrl+Tab stays with the controls inside the window.
        QTest::keyClick(Control<QLineEdit>(*first, "EditCoName"), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(main->ActiveProjectWindow(), first);
    }

    void openOfANonProjectLeavesAnEmptyWindow()
    {
        QFile junk(path(QStringLiteral("junk.lpj")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a project");
        junk.close();
        ModalResponder responder;
        QString title;
        responder.Then(choose(junk.fileName(), &title));
        responder.ThenPress(QMessageBox::Ok);
        Control<QAction>(*main, "ActionOpen")->trigger();
        QCOMPARE(title, QStringLiteral("Open Project File"));
        QCOMPARE(responder.Texts, QStringList({"Open Failed"}));
        QCOMPARE(responder.Icons.value(0), QMessageBox::Critical);
        TFormProjectProperties *w = main->ActiveProjectWindow();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("License File Properties"));
        QCOMPARE(w->ProjectFileName(), QString());
        QVERIFY(!w->Dirty());
        QCOMPARE(Control<QLineEdit>(*w, "EditCoName")->text(), QString());

        // Cancelling the dialog opens nothing.
        responder.Then(choose(QString()));
        main->ActionOpenExecute();
        QCOMPARE(projectWindows(), 1);
    }

    void openLast()
    {
        // A recorded name opens straight away.
        Options.LastProjectSaved = writeProject(QStringLiteral("last.lpj"), QStringLiteral("Last Co"));
        main->ActionOpenLastExecute();
        QCOMPARE(Control<QLineEdit>(*main->ActiveProjectWindow(), "EditCoName")->text(), QStringLiteral("Last Co"));
        QVERIFY(!main->ActiveProjectWindow()->Dirty());

        // No name, or the default single blank: the open dialog instead.
        ModalResponder responder;
        for (const QString &none : {QString(), QStringLiteral(" "), QStringLiteral("   ")}) {
            Options.LastProjectSaved = none;
            QString title;
            responder.Then(choose(QString(), &title));
            const int before = projectWindows();
            main->ActionOpenLastExecute();
            QCOMPARE(title, QStringLiteral("Open Project File"));
            QCOMPARE(projectWindows(), before);
        }

        // A missing file: the failure's text, then the error.
        for (const QString &last : {path(QStringLiteral("gone.lpj"))}) {
            Options.LastProjectSaved = last;
            responder.Texts.clear();
            responder.ThenPress(QMessageBox::Ok);
            responder.ThenPress(QMessageBox::Ok);
            const int before = projectWindows();
            main->ActionOpenLastExecute();
            QCOMPARE(responder.Texts.size(), 2);
            QVERIFY2(responder.Texts[0].startsWith(QStringLiteral("Cannot open file \"%1\"").arg(last)), qPrintable(responder.Texts[0]));
            QCOMPARE(responder.Icons[0], QMessageBox::NoIcon);
            QCOMPARE(responder.Texts[1], QStringLiteral("Open Last Project Failed.  It may have been moved, deleted or renamed."));
            QCOMPARE(responder.Icons[1], QMessageBox::Critical);
            QCOMPARE(projectWindows(), before + 1);
            QCOMPARE(main->ActiveProjectWindow()->windowTitle(), QStringLiteral("License File Properties"));
        }
    }

    void aFailedSaveChangesNothing()
    {
        const QString file = writeProject(QStringLiteral("full.lpj"), QStringLiteral("Small"));
        const QByteArray before = readAll(file);
        ModalResponder responder;
        TFormProjectProperties *w = openThroughDialog(responder, file);
        Control<QLineEdit>(*w, "EditDescription")->setText(QString(300000, QLatin1Char('d')));
        const QString caption = w->windowTitle();

        responder.ThenPress(QMessageBox::Ok);
        {
            FileSizeLimit fullDisk(100000);
            main->ActionSaveProjectExecute();
        }
        QCOMPARE(responder.Texts, QStringList({"Save Failed"}));
        QCOMPARE(responder.Icons.value(0), QMessageBox::Critical);
        QVERIFY(w->Dirty());
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(readAll(file), before);
        QCOMPARE(Options.LastProjectSaved, QStringLiteral(" "));
    }

    void saveLicenseButton()
    {
        Options.BULicenses = false;
        const QString file = writeProject(QStringLiteral("btn.lpj"), QStringLiteral("A"));
        Options.LastProjectSaved = QStringLiteral("unchanged");
        ModalResponder responder;
        TFormProjectProperties *w = openThroughDialog(responder, file);

        // The file exists: saved without asking, even when unchanged.
        responder.ThenPress(QMessageBox::Ok);
        Control<QPushButton>(*w, "BitBtnSave")->click();
        QCOMPARE(responder.Texts, QStringList({"License Project Saved"}));

        // Deleted meanwhile: the window's own dialog proposes the old name.
        QFile::remove(file);
        QString proposed;
        responder.Then(choose(path(QStringLiteral("moved.txt")), nullptr, &proposed));
        responder.ThenPress(QMessageBox::Ok);
        Control<QPushButton>(*w, "BitBtnSave")->click();
        QCOMPARE(proposed, QStringLiteral("btn.lpj"));
        QVERIFY(QFile::exists(path(QStringLiteral("moved.lpj"))));
        QCOMPARE(w->ProjectFileName(), path(QStringLiteral("moved.lpj")));
        QCOMPARE(Options.LastProjectSaved, QStringLiteral("unchanged"));
    }

    void saveAsWithoutAProjectFails()
    {
        ModalResponder responder;
        responder.ThenPress(QMessageBox::Ok);
        main->ActionSaveProjectAsExecute();
        QCOMPARE(responder.Texts, QStringList({"Save Failed"}));
        QVERIFY(!Control<QAction>(*main, "ActionSaveProjectAs")->isEnabled());
        newProject();
        QVERIFY(Control<QAction>(*main, "ActionSaveProjectAs")->isEnabled());
    }

    // A project window can be moved, minimized and closed, nothing more.
    void projectWindowSystemMenu()
    {
        newProject();
        QMdiSubWindow *frame = Control<MdiClient>(*main, "MdiArea")->subWindowList().constFirst();
        QStringList items;
        for (QAction *action : frame->systemMenu()->actions())
            if (action->isVisible() && !action->isSeparator())
                items << action->text().remove(QLatin1Char('&')) + (action->isEnabled() ? "" : " (disabled)");
        QCOMPARE(items, QStringList({"Restore (disabled)", "Move", "Minimize", "Close"}));
    }

    void startUpRequestRunsTheCommandOnce()
    {
        main.reset();
        StartupRequest = srNewProject;
        FirstShow = true;
        main = std::make_unique<TFormMain>();
        main->show();
        QTRY_VERIFY(!FirstShow);
        QCOMPARE(projectWindows(), 1);
        main->hide();
        main->show();
        QCOMPARE(projectWindows(), 1);
        StartupRequest = srNone;
    }

    // Files named on the command line open as Open opens them, a failure
    // included, and take the welcome dialog's place for that start.
    // Each failure names its file, as several may fail one after another. A
    // name that is not UTF-8 is opened by its bytes and shown with U+FFFD.
    void filesOnTheCommandLine()
    {
        main.reset();
        const QString good = writeProject(QStringLiteral("named.lpj"), QStringLiteral("Named Co"));
        const QString missing = path(QStringLiteral("missing.lpj"));
        const QString broken = path(QStringLiteral("broken.lpj"));
        QFile brokenFile(broken);
        QVERIFY(brokenFile.open(QIODevice::WriteOnly) && brokenFile.write("{\"format\": ") > 0);
        brokenFile.close();
        const QByteArray latin1Name = QFile::encodeName(dir->path()) + "/caf\xe9.lpj";
        const QString latin1 = Files::DecodeName(latin1Name);
        TLicFile lic;
        lic.SetCoName(QStringLiteral("Latin-1 Co"));
        lic.SaveToFile(latin1);
        QVERIFY(::access(latin1Name.constData(), R_OK) == 0);  // written under its very bytes

        Options.ShowProjectDefinitionDialog = true;
        Options.Save();
        StartupFiles = {good, missing, broken, latin1};
        FirstShow = true;
        ModalResponder responder;
        responder.ThenPress(QMessageBox::Ok);
        responder.ThenPress(QMessageBox::Ok);
        main = std::make_unique<TFormMain>();
        FormMain = main.get();
        QCOMPARE(responder.Pending(), 2);  // no welcome dialog
        main->show();
        QTRY_VERIFY(!FirstShow);
        StartupFiles.clear();
        QCOMPARE(responder.Texts.size(), 2);
        QCOMPARE(responder.Texts[0], QStringLiteral("Open Failed\n\nCannot open file \"%1\". No such file or directory").arg(missing));
        QCOMPARE(responder.Texts[1], QStringLiteral("Open Failed\n\n\"%1\" is not a License Project file.").arg(broken));
        QCOMPARE(projectWindows(), 4);
        const auto frames = Control<MdiClient>(*main, "MdiArea")->subWindowList();
        QCOMPARE(frames[0]->widget()->windowTitle(), QStringLiteral("named.lpj License Project"));
        QCOMPARE(frames[1]->widget()->windowTitle(), QStringLiteral("License File Properties"));
        QCOMPARE(frames[2]->widget()->windowTitle(), QStringLiteral("License File Properties"));
        auto *opened = qobject_cast<TFormProjectProperties *>(frames[3]->widget());
        QCOMPARE(opened->windowTitle(), QStringLiteral("caf\uFFFD.lpj License Project"));
        QCOMPARE(Control<QLineEdit>(*opened, "EditCoName")->text(), QStringLiteral("Latin-1 Co"));
        QCOMPARE(Files::EncodeName(opened->ProjectFileName()), latin1Name);
    }

    // The File menu lists the projects opened or saved last, newest first; one
    // that has gone leaves the list with the usual failure; the list survives
    // a restart in a key of its own, leaving the six settings as they were.
    void recentProjects()
    {
        ModalResponder responder;
        QStringList files;
        for (int i = 1; i <= 9; ++i)
            files << writeProject(QStringLiteral("p%1.lpj").arg(i), QStringLiteral("Co %1").arg(i));
        for (const QString &file : files)
            QVERIFY(main->OpenProjectInNewWindow(file));
        QStringList expected;
        for (int i = 9; i >= 2; --i)
            expected << files[i - 1];
        QCOMPARE(RecentProjects.Files(), expected);
        QAction *first = main->findChild<QAction *>(QStringLiteral("RecentProject1"));
        QVERIFY(first->isVisible());
        QCOMPARE(first->text(), QStringLiteral("&1 p9.lpj"));
        QCOMPARE(first->statusTip(), files[8]);

        // A save puts its project first.
        TFormProjectProperties *w = newProject(QStringLiteral("Saved Co"));
        responder.Then(choose(path(QStringLiteral("saved.lpj"))));
        responder.ThenPress(QMessageBox::Ok);
        Control<QAction>(*main, "ActionSaveProjectAs")->trigger();
        QCOMPARE(RecentProjects.Files().constFirst(), w->ProjectFileName());
        QCOMPARE(RecentProjects.Files().size(), TRecentProjects::MaxCount);

        // A vanished project: "Open Failed", and it leaves the list.
        QVERIFY(QFile::remove(files[8]));
        const int before = projectWindows();
        responder.ThenPress(QMessageBox::Ok);
        main->findChild<QAction *>(QStringLiteral("RecentProject2"))->trigger();
        QCOMPARE(responder.Texts.constLast(), QStringLiteral("Open Failed"));
        QCOMPARE(projectWindows(), before + 1);
        QVERIFY(!RecentProjects.Files().contains(files[8]));

        // Written at exit, read at the next start; the six settings are untouched by it.
        Registry settings;
        QVERIFY(settings.OpenKey(QLatin1String(OptionsKeys::Key), false));
        const QStringList optionNames = settings.GetValueNames();
        settings.CloseKey();
        const QStringList kept = RecentProjects.Files();
        main.reset();
        RecentProjects.Clear();
        main = std::make_unique<TFormMain>();
        FormMain = main.get();
        QCOMPARE(RecentProjects.Files(), kept);
        QCOMPARE(main->findChild<QAction *>(QStringLiteral("RecentProject1"))->statusTip(), kept.constFirst());
        QVERIFY(settings.OpenKey(QLatin1String(OptionsKeys::Key), false));
        QCOMPARE(settings.GetValueNames(), optionNames);
    }
};

BRIMVALE_TEST_MAIN(TestFileCommands)
#include "tst_file_commands.moc"
