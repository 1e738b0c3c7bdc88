// The main window's project file commands: New, Open, Open last, Save,
// Save As, the Save command's enabled state and the prompt on closing.
#include "MainForm.h"

#include "Application.h"
#include "Exception.h"
#include "MdiClient.h"
#include "MessageBoxes.h"
#include "Options.h"
#include "ProjectProperties.h"
#include "RecentProjects.h"

#include <QAction>
#include <QMdiSubWindow>


QPoint TFormMain::nextCascadePosition(const QSize &size)
{
    constexpr int kStep = 24;
    const QSize area = MdiArea->size();
    const int room = qMax(1, qMin(area.width() - size.width(), area.height() - size.height()) / kStep + 1);
    const int index = m_cascadeIndex++ % room;
    return QPoint(index * kStep, index * kStep);
}

TFormProjectProperties *TFormMain::CreateProjectWindow()
{
    auto window = std::make_unique<TFormProjectProperties>(this);
    QMdiSubWindow *frame = MdiArea->addSubWindow(window.get(), Qt::SubWindow | Qt::WindowTitleHint
                                                                   | Qt::WindowSystemMenuHint
                                                                   | Qt::WindowMinimizeButtonHint
                                                                   | Qt::WindowCloseButtonHint
                                                                   | Qt::MSWindowsFixedSizeDialogHint);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    connect(window.get(), &TFormProjectProperties::DirtyChanged, this,
            [this] { Application::Guard([this] { ActionSaveProjectUpdate(); }); });
    // Cascade new windows as an MDI frame does, from the top-left corner.
    frame->move(nextCascadePosition(frame->sizeHint()));
    frame->setWindowIcon(window->windowIcon());
    // An opaque frame spares repainting the windows underneath it, and opaque
    // contents spare repainting the frame's title bar whenever the caret blinks.
    frame->setAutoFillBackground(true);
    window->setAutoFillBackground(true);
    TFormProjectProperties *created = window.release();
    frame->show();
    frame->setFixedSize(frame->sizeHint());
    MdiArea->setActiveSubWindow(frame);
    created->setFocus();
    return created;
}

TFormProjectProperties *TFormMain::ActiveProjectWindow() const
{
    QMdiSubWindow *frame = MdiArea->activeSubWindow();
    return frame ? qobject_cast<TFormProjectProperties *>(frame->widget()) : nullptr;
}

void TFormMain::ActionNewExecute()
{
    TFormProjectProperties *window = CreateProjectWindow();
    window->SetDirty(false);
}

void TFormMain::ActionOpenExecute()
{
    OpenDialog1.Title = QStringLiteral("Open Project File");
    try {
        if (!OpenDialog1.Execute(this))
            return;
    } catch (...) {
        MessageBoxes::ShowError(QStringLiteral("Open Failed"));
        return;
    }
    OpenProjectInNewWindow(OpenDialog1.FileName);
}

bool TFormMain::OpenProjectInNewWindow(const QString &fileName, FailureText text)
{
    try {
        ActionNewExecute();
        TFormProjectProperties *window = ActiveProjectWindow();
        window->OpenProjectFile(fileName);
        window->SetDirty(false);
        return true;
    } catch (...) {
        // Files from the command line fail one box after another: each says which file and why.
        if (text == FailureText::NamingTheFile)
            MessageBoxes::ShowError(QStringLiteral("Open Failed\n\n") + MessageOf(std::current_exception()));
        else
            MessageBoxes::ShowError(QStringLiteral("Open Failed"));
        return false;
    }
}

void TFormMain::OpenRecentProject(const QString &fileName)
{
    if (!OpenProjectInNewWindow(fileName))
        RecentProjects.Remove(fileName);
}

void TFormMain::ActionOpenLastExecute()
{
    const QString last = Options.LastProjectSaved;
    // A name of blanks only, such as the setting's default, names no project.
    if (last.trimmed().isEmpty()) {
        ActionOpenExecute();
        return;
    }
    ActionNewExecute();
    TFormProjectProperties *window = ActiveProjectWindow();
    try {
        window->OpenProjectFile(last);
        window->SetDirty(false);
    } catch (...) {
        MessageBoxes::ShowMessage(MessageOf(std::current_exception()));
        MessageBoxes::ShowError(QStringLiteral("Open Last Project Failed.  It may have been moved, deleted or renamed."));
    }
}

void TFormMain::ActionSaveProjectExecute()
{
    try {
        TFormProjectProperties *window = ActiveProjectWindow();
        if (!window)
            throw Exception(QStringLiteral("No License Project is open."));
        // A project never saved takes its name in the Save As dialog.
        if (window->ProjectFileName().isEmpty())
            ActionSaveProjectAsExecute();
        else if (window->Save())
            Options.LastProjectSaved = window->ProjectFileName();
    } catch (...) {
        MessageBoxes::ShowError(QStringLiteral("Save Failed"));
    }
}

void TFormMain::ActionSaveProjectAsExecute()
{
    SaveDialog1.Title = QStringLiteral("Save License File As... ");
    try {
        TFormProjectProperties *window = ActiveProjectWindow();
        if (!window)
            throw Exception(QStringLiteral("No License Project is open."));
        SaveDialog1.FileName = window->ProposedFileName();
        SaveDialog1.InitialDir = window->ProjectFolder();
        if (SaveDialog1.Execute(this) && window->SaveProjectToFile(SaveDialog1.FileName))
            Options.LastProjectSaved = window->ProjectFileName();
    } catch (...) {
        MessageBoxes::ShowError(QStringLiteral("Save Failed"));
    }
}

void TFormMain::ActionSaveProjectUpdate()
{
    const TFormProjectProperties *window = ActiveProjectWindow();
    ActionSaveProject->setEnabled(window && window->Dirty());
}

void TFormMain::ActionSaveProjectAsUpdate()
{
    // Save As is useful for any open project, changed or not.
    ActionSaveProjectAs->setEnabled(ActiveProjectWindow() != nullptr);
}

bool TFormMain::FormClose()
{
    bool mayClose = true;
    const QList<QMdiSubWindow *> frames = MdiArea->subWindowList();
    for (auto it = frames.crbegin(); it != frames.crend(); ++it) {
        // Each changed project asks exactly as closing its own window does.
        auto *window = qobject_cast<TFormProjectProperties *>((*it)->widget());
        if (window && !window->FormClose())
            mayClose = false;
    }
    return mayClose;
}
