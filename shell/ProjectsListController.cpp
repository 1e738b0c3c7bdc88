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
#include <QTimer>
#include <QVBoxLayout>

namespace {
QString canonical(const QString &fileName)
{
    const QString path = QFileInfo(fileName).canonicalFilePath();
    return path.isEmpty() ? QFileInfo(fileName).absoluteFilePath() : path;
}

// The window that has fileName open, or null.
TFormProjectProperties *windowOf(const MdiClient &area, const QString &fileName, QMdiSubWindow **frame = nullptr)
{
    const QString wanted = canonical(fileName);
    for (QMdiSubWindow *f : area.subWindowList()) {
        auto *window = qobject_cast<TFormProjectProperties *>(f->widget());
        if (window && !window->ProjectFileName().isEmpty() && canonical(window->ProjectFileName()) == wanted) {
            if (frame)
                *frame = f;
            return window;
        }
    }
    return nullptr;
}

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
    connect(ActionProjectsList, &QAction::toggled, this,
            [this](bool show) { Application::Guard([this, show] { ShowProjectsList(show); }); });
    // Shown from the menu, the list is there to be searched.
    connect(ActionProjectsList, &QAction::triggered, this, [this](bool show) {
        if (show && m_projectsDock)
            m_projectsDock->FocusSearch();
    });
}

void TFormMain::ShowProjectsList(bool show)
{
    if (!m_projectsDock) {
        if (!show)
            return;
        m_projectsDock = new ProjectsDock(this);
        addDockWidget(Qt::LeftDockWidgetArea, m_projectsDock);
        // The project windows keep most of the frame; the list is widened by its splitter.
        resizeDocks({m_projectsDock}, {qMax(200, width() * 2 / 5)}, Qt::Horizontal);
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
        // Every licence issued, from the list or from a project window, shows in
        // its Latest Expiry; a batch's licences are read back once, after it.
        auto *reload = new QTimer(m_projectsDock);
        reload->setSingleShot(true);
        reload->setInterval(0);
        connect(reload, &QTimer::timeout, m_projectsDock, &ProjectsDock::ReloadHistory);
        connect(&Issuer(), &LicenseIssuer::Issued, reload, qOverload<>(&QTimer::start));
        const QStringList folders = ProjectsListSettings.Folders;
        for (const QString &folder : folders)
            m_projectsDock->AddFolder(folder);
    }
    m_projectsDock->setVisible(show);
    ActionProjectsList->setChecked(show);
    ProjectsListSettings.Shown = show;
}

TFormProjectProperties *TFormMain::OpenOrActivateProject(const QString &fileName)
{
    QMdiSubWindow *frame = nullptr;
    if (TFormProjectProperties *window = windowOf(*MdiArea, fileName, &frame)) {
        if (frame->isMinimized())
            frame->showNormal();
        MdiArea->setActiveSubWindow(frame);
        window->setFocus();
        return window;
    }
    return OpenProjectInNewWindow(fileName, FailureText::NamingTheFile) ? ActiveProjectWindow() : nullptr;
}

void TFormMain::IssueLicensesFor(const QStringList &files)
{
    if (files.isEmpty())
        return;
    KeyRing &keys = Keys();
    const QStringList names = signingKeyNames();
    if (names.isEmpty())
        return;
    // Each project as saved; one that cannot be read or issued from is reported, not issued.
    QStringList problems;
    QSet<QString> products;
    for (const QString &file : files) {
        TLicFile project;
        try {
            project.LoadFromFile(file);
        } catch (...) {
            problems.append(MessageOf(std::current_exception()));
            continue;
        }
        problems.append(LicenseIssuer::Refusal(project, file));
        if (problems.constLast().isEmpty())
            products.insert(project.HostProductName());
    }
    // An activation request fits one product: it can be read only when all the projects share theirs.
    const QString product = products.size() == 1 ? *products.cbegin() : QString();
    IssueLicenseDialog dialog(this, product, names, m_lastIssueKey);
    dialog.setWindowTitle(QStringLiteral("Issue Licenses for %1 Projects").arg(files.size()));
    const UnlockedKey *key = askTermsAndUnlock(dialog);
    if (!key)
        return;
    const LicenseTerms terms = dialog.Terms();

    LicenseHistory history(keys.Store().HistoryFile());
    QStringList report;
    int issuedCount = 0;
    {
        WaitCursor wait;
        for (int i = 0; i < files.size(); ++i) {
            const QString &file = files[i];
            if (!problems[i].isEmpty()) {
                report << QStringLiteral("%1: not issued. %2").arg(file, problems[i]);
                continue;
            }
            TFormProjectProperties *window = windowOf(*MdiArea, file);
            const QString note = window && window->Dirty()
                                     ? QStringLiteral(" (made from the file as saved: its window has changes not saved)")
                                     : QString();
            // Each licence beside its project and named after it; a number only when that name is taken.
            const QString wanted = LicenseIssuer::LicenseFileFor(file);
            const IssueOutcome issued = Issuer().Issue(file, wanted, LicenseTarget::Numbered, *key, terms, history);
            // The window's document takes the id the file got, so that its next save keeps it.
            if (window && !issued.ProjectId.isEmpty())
                window->LicFile->SetProjectId(issued.ProjectId);
            if (issued.What != IssueOutcome::Issued) {
                report << QStringLiteral("%1: not issued. %2").arg(file, issued.Message);
                continue;
            }
            ++issuedCount;
            const QString renamed =
                issued.Renumbered ? QStringLiteral(" (\"%1\" was taken)").arg(QFileInfo(wanted).fileName()) : QString();
            report << QStringLiteral("%1: license %2 issued to \"%3\"%4%5.")
                          .arg(file, issued.Content.LicenseId, issued.LicenseFile, renamed, note);
        }
    }
    showReport(this, QStringLiteral("Issue Licenses"),
               QStringLiteral("%1 of %2 licenses issued.").arg(issuedCount).arg(files.size()), report);
}
