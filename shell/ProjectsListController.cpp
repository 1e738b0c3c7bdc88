// The Projects list's commands: showing it, opening its rows, and issuing
// licences for several of its projects at once.
#include "ProjectsListController.h"

#include "Application.h"
#include "Exception.h"
#include "KeyRing.h"
#include "License.h"
#include "LicenseDialogs.h"
#include "LicenseController.h"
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
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {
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

ProjectsListController::ProjectsListController(QMainWindow *frame, ProjectWindows windows,
                                               TProjectsListSettings &settings, LicenseController &licenses)
    : QObject(frame), m_frame(frame), m_windows(std::move(windows)), m_settings(settings), m_licenses(licenses)
{
    setObjectName(QStringLiteral("ProjectsListController"));
    m_toggle = new QAction(QStringLiteral("&Projects List"), this);
    m_toggle->setObjectName(QStringLiteral("ActionProjectsList"));
    m_toggle->setCheckable(true);
    connect(m_toggle, &QAction::toggled, this,
            [this](bool show) { Application::Guard([this, show] { ShowProjectsList(show); }); });
    // Shown from the menu, the list is there to be searched.
    connect(m_toggle, &QAction::triggered, this, [this](bool show) {
        if (show && m_dock)
            m_dock->FocusSearch();
    });
}

ProjectsListController::~ProjectsListController()
{
    // The main window hides the dock on its way out: that is no choice of the
    // user's, and the settings are written by then.
    if (m_dock) {
        m_dock->toggleViewAction()->disconnect(this);
        m_dock->disconnect(this);
    }
}

void ProjectsListController::ShowProjectsList(bool show)
{
    if (!m_dock) {
        if (!show)
            return;
        m_dock = new ProjectsDock(m_frame);
        m_frame->addDockWidget(Qt::LeftDockWidgetArea, m_dock);
        // The project windows keep most of the frame; the list is widened by its splitter.
        m_frame->resizeDocks({m_dock}, {qMax(200, m_frame->width() * 2 / 5)}, Qt::Horizontal);
        connect(m_dock->toggleViewAction(), &QAction::toggled, this, [this](bool shown) {
            m_toggle->setChecked(shown);
            m_settings.Shown = shown;
        });
        connect(m_dock, &ProjectsDock::FoldersChanged, this,
                [this](const QStringList &folders) { m_settings.Folders = folders; });
        connect(m_dock, &ProjectsDock::OpenRequested, this, [this](const QStringList &files) {
            for (const QString &file : files)
                Application::Guard([this, &file] { OpenOrActivateProject(file); });
        });
        connect(m_dock, &ProjectsDock::IssueRequested, this, [this](const QStringList &files) {
            Application::Guard([this, &files] { IssueLicensesFor(files); });
        });
        // Every licence issued, from the list or from a project window, shows in
        // its Latest Expiry; a batch's licences are read back once, after it.
        auto *reload = new QTimer(m_dock);
        reload->setSingleShot(true);
        reload->setInterval(0);
        connect(reload, &QTimer::timeout, m_dock, &ProjectsDock::ReloadHistory);
        connect(&m_licenses.Issuer(), &LicenseIssuer::Issued, reload, qOverload<>(&QTimer::start));
        const QStringList folders = m_settings.Folders;
        for (const QString &folder : folders)
            m_dock->AddFolder(folder);
    }
    m_dock->setVisible(show);
    m_toggle->setChecked(show);
    m_settings.Shown = show;
}

TFormProjectProperties *ProjectsListController::OpenOrActivateProject(const QString &fileName)
{
    QMdiSubWindow *frame = nullptr;
    if (TFormProjectProperties *window = m_windows.WindowOf(fileName, &frame)) {
        if (frame->isMinimized())
            frame->showNormal();
        m_windows.Area->setActiveSubWindow(frame);
        window->setFocus();
        return window;
    }
    return m_windows.OpenInNewWindow(fileName) ? m_windows.Active() : nullptr;
}

void ProjectsListController::IssueLicensesFor(const QStringList &files)
{
    if (files.isEmpty())
        return;
    KeyRing &keys = m_licenses.Keys();
    const QStringList names = m_licenses.SigningKeyNames();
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
    IssueLicenseDialog dialog(m_frame, product, names, m_licenses.LastIssueKey());
    dialog.setWindowTitle(QStringLiteral("Issue Licenses for %1 Projects").arg(files.size()));
    const UnlockedKey *key = m_licenses.AskTermsAndUnlock(dialog);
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
            TFormProjectProperties *window = m_windows.WindowOf(file);
            const QString note = window && window->Dirty()
                                     ? QStringLiteral(" (made from the file as saved: its window has changes not saved)")
                                     : QString();
            // Each licence beside its project and named after it; a number only when that name is taken.
            const QString wanted = LicenseIssuer::LicenseFileFor(file);
            const IssueOutcome issued = m_licenses.Issuer().Issue(file, wanted, LicenseTarget::Numbered, *key, terms, history);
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
    showReport(m_frame, QStringLiteral("Issue Licenses"),
               QStringLiteral("%1 of %2 licenses issued.").arg(issuedCount).arg(files.size()), report);
}
