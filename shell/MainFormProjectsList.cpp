// The main window's side of the projects list: showing it, opening its rows,
// and issuing licences for several of its projects at once.
#include "MainForm.h"

#include "Application.h"
#include "Exception.h"
#include "KeyRing.h"
#include "License.h"
#include "LicenseDialogs.h"
#include "LicenseHistory.h"
#include "LicenseIssuer.h"
#include "MdiClient.h"
#include "MessageBoxes.h"
#include "ProjectProperties.h"
#include "ProjectsDock.h"
#include "ProjectsListSettings.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {
// Gives every file name one form to compare: the canonical path resolves links and "." or ".."
// parts but is empty for a file that does not exist, so the absolute path is used then, and a
// window whose file was deleted can still be matched.
QString canonical(const QString &fileName)
{
    const QString path = QFileInfo(fileName).canonicalFilePath();
    return path.isEmpty() ? QFileInfo(fileName).absoluteFilePath() : path;
}

// The window that has fileName open, or null.
TFormProjectProperties *windowOf(const MdiClient &area, const QString &fileName, QMdiSubWindow **frame = nullptr)
{
    // Both sides go through canonical, so "dir/../b.lic" and a link to b.lic find the same window;
    // a window whose ProjectFileName is empty is skipped, so an empty name never matches.
    const QString wanted = canonical(fileName);
    for (QMdiSubWindow *f : area.subWindowList()) {
        auto *window = qobject_cast<TFormProjectProperties *>(f->widget());
        if (window && !window->ProjectFileName().isEmpty() && canonical(window->ProjectFileName()) == wanted) {
            // frame is optional: OpenOrActivateProject needs the subwindow to restore and activate
            // it, while IssueLicensesFor passes none.
            if (frame)
                *frame = f;
            return window;
        }
    }
    return nullptr;
}

// fileName, or with " (2)", " (3)" ... before its extension when that names a file already.
QString freeName(const QString &fileName, QSet<QString> &taken)
{
    const QFileInfo info(fileName);
    // Example: "/p/a.tar.lic" gives stem "/p/a.tar" and suffix ".lic", so the second try is
    // "/p/a.tar (2).lic"; "/p/a" with no extension gives "/p/a (2)".
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString name = fileName;
    // The first try is fileName unchanged. Names already in taken count as used, so two projects
    // in one batch that propose the same licence name get different targets even when the first
    // one's file was never written.
    for (int n = 2; QFileInfo::exists(name) || taken.contains(name); ++n)
        name = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
    taken.insert(name);
    return name;
}

// The summary, a blank line, then one line per file; NoWrap keeps each file's line whole, scrolled
// sideways. exec blocks until OK is pressed.
void showReport(QWidget *parent, const QString &title, const QString &summary, const QStringList &lines)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("BatchReportDialog"));
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("EditReport"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setPlainText(summary + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ButtonOk"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(640, 320);
    dialog.exec();
}
}

void TFormMain::createProjectsListAction()
{
    ActionProjectsList = new QAction(QStringLiteral("&Projects List"), this);
    ActionProjectsList->setObjectName(QStringLiteral("ActionProjectsList"));
    ActionProjectsList->setCheckable(true);
    // ShowProjectsList calls setChecked again, but QAction emits toggled only when the state
    // changes, so this does not recurse.
    connect(ActionProjectsList, &QAction::toggled, this,
            [this](bool show) { Application::Guard([this, show] { ShowProjectsList(show); }); });
    // Shown from the menu, the list is there to be searched.
    connect(ActionProjectsList, &QAction::triggered, this, [this](bool show) {
        // triggered comes only from the user's menu or shortcut, never from setChecked, so showing
        // the list from code does not move the focus.
        if (show && m_projectsDock)
            m_projectsDock->FocusSearch();
    });
}

void TFormMain::ShowProjectsList(bool show)
{
    // The dock is made on the first show only; hiding it before it exists does nothing.
    if (!m_projectsDock) {
        if (!show)
            return;
        m_projectsDock = new ProjectsDock(this);
        addDockWidget(Qt::LeftDockWidgetArea, m_projectsDock);
        // The project windows keep most of the frame; the list is widened by its splitter.
        resizeDocks({m_projectsDock}, {qMax(200, width() * 2 / 5)}, Qt::Horizontal);
        // The dock's own close button works through its toggle action; this keeps the menu check
        // and the stored setting in step with it.
        connect(m_projectsDock->toggleViewAction(), &QAction::toggled, this, [this](bool shown) {
            ActionProjectsList->setChecked(shown);
            ProjectsListSettings.Shown = shown;
        });
        connect(m_projectsDock, &ProjectsDock::FoldersChanged, this,
                [](const QStringList &folders) { ProjectsListSettings.Folders = folders; });
        connect(m_projectsDock, &ProjectsDock::OpenRequested, this, [this](const QStringList &files) {
            for (const QString &file : files)
                Application::Guard([this, &file] { OpenOrActivateProject(file); });
        });
        connect(m_projectsDock, &ProjectsDock::IssueRequested, this, [this](const QStringList &files) {
            Application::Guard([this, &files] { IssueLicensesFor(files); });
        });
        // The folders are copied first: the FoldersChanged connection above assigns
        // ProjectsListSettings.Folders, so the loop runs over a list that does not change under
        // it.
        const QStringList folders = ProjectsListSettings.Folders;
        for (const QString &folder : folders)
            m_projectsDock->AddFolder(folder);
    }
    // Runs on every call, including right after the dock was made.
    m_projectsDock->setVisible(show);
    ActionProjectsList->setChecked(show);
    ProjectsListSettings.Shown = show;
}

TFormProjectProperties *TFormMain::OpenOrActivateProject(const QString &fileName)
{
    QMdiSubWindow *frame = nullptr;
    // A project already open is brought forward, restored if minimized, instead of being opened in
    // a second window.
    if (TFormProjectProperties *window = windowOf(*MdiArea, fileName, &frame)) {
        if (frame->isMinimized())
            frame->showNormal();
        MdiArea->setActiveSubWindow(frame);
        window->setFocus();
        return window;
    }
    // After OpenProjectInNewWindow succeeds, the new window is taken to be the active one; a
    // failure gives null.
    return OpenProjectInNewWindow(fileName, FailureText::NamingTheFile) ? ActiveProjectWindow() : nullptr;
}

void TFormMain::IssueLicensesFor(const QStringList &files)
{
    // With no files or no signing key names, nothing is asked and nothing is issued.
    if (files.isEmpty())
        return;
    KeyRing &keys = Keys();
    const QStringList names = signingKeyNames();
    if (names.isEmpty())
        return;
    // Each project as saved; one that cannot be read is reported, not issued.
    QList<TLicFile> projects;
    // problems and projects stay parallel to files: a file that fails to load gets its message and
    // an empty TLicFile at the same index, and one that loads gets an empty message, so index i
    // lines up in the issuing loop below.
    QStringList problems;
    QSet<QString> products;
    for (const QString &file : files) {
        TLicFile project;
        try {
            project.LoadFromFile(file);
            // A product is counted only when the whole load succeeds; if HostProductName throws,
            // the file becomes a problem.
            products.insert(project.HostProductName());
        } catch (...) {
            problems.append(MessageOf(std::current_exception()));
            projects.append(TLicFile());
            continue;
        }
        problems.append(QString());
        projects.append(project);
    }
    // An activation request fits one product: it can be read only when all the projects share theirs.
    const QString product = products.size() == 1 ? *products.cbegin() : QString();
    IssueLicenseDialog dialog(this, product, names, m_lastIssueKey);
    dialog.setWindowTitle(QStringLiteral("Issue Licenses for %1 Projects").arg(files.size()));
    const UnlockedKey *key = askTermsAndUnlock(dialog);
    // Cancelling the terms or the unlock returns before any licence is issued or any file is
    // written.
    if (!key)
        return;
    const LicenseTerms terms = dialog.Terms();

    LicenseHistory history(keys.Store().HistoryFile());
    QStringList report;
    QSet<QString> taken;
    int issuedCount = 0;
    {
        // The wait cursor covers the issuing loop only and ends before the report opens.
        WaitCursor wait;
        for (int i = 0; i < files.size(); ++i) {
            const QString &file = files[i];
            if (!problems[i].isEmpty()) {
                report << QStringLiteral("%1: not issued. %2").arg(file, problems[i]);
                continue;
            }
            // The licence is made from the file on disk, so an open window matters only to warn
            // when it holds unsaved changes and to take the new id.
            TFormProjectProperties *window = windowOf(*MdiArea, file);
            const QString note = window && window->Dirty()
                                     ? QStringLiteral(" (made from the file as saved: its window has changes not saved)")
                                     : QString();
            // The target sits beside the project and is chosen before issuing, so its name is
            // reserved in taken even if issuing fails.
            const QString target =
                freeName(QFileInfo(file).absolutePath() + QLatin1Char('/') + License::ProposedFileName(projects[i]), taken);
            IssuedLicense issued;
            try {
                // Once this returns the licence is recorded in history, which is why a later write
                // failure is reported as recorded but not saved.
                issued = IssueLicense(file, *key, terms, history);
            } catch (...) {
                report << QStringLiteral("%1: not issued. %2").arg(file, MessageOf(std::current_exception()));
                continue;
            }
            // The window's document takes the id the file got, so that its next save keeps it.
            if (window)
                window->LicFile->SetProjectId(issued.Content.ProjectId);
            // Done after the window takes the id, so the window keeps it even when the licence
            // file cannot be written.
            try {
                WriteLicenseFile(target, issued.Text);
            } catch (...) {
                report << QStringLiteral("%1: license %2 recorded but not saved. %3 Save it again from Licenses, "
                                         "Issued Licenses...")
                              .arg(file, issued.Content.LicenseId, MessageOf(std::current_exception()));
                continue;
            }
            // Counts only licences both issued and written to their files.
            ++issuedCount;
            report << QStringLiteral("%1: license %2 issued to \"%3\"%4.").arg(file, issued.Content.LicenseId, target, note);
        }
    }
    // The dock is null when the list was never shown; otherwise it rereads the history to show the
    // new licences.
    if (m_projectsDock)
        m_projectsDock->ReloadHistory();
    showReport(this, QStringLiteral("Issue Licenses"),
               QStringLiteral("%1 of %2 licenses issued.").arg(issuedCount).arg(files.size()), report);
}
