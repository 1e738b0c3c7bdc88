#include "Application.h"

#include "MessageBoxes.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {
QString g_title;
QString g_helpFile;
QPointer<QWidget> g_mainForm;
}

QString Application::Title() { return g_title; }
// The title is not Qt's application display name: Qt would append that name
// to the caption that a desktop shows for every other window.
void Application::SetTitle(const QString &title) { g_title = title; }

QString Application::HelpFile() { return g_helpFile; }
void Application::SetHelpFile(const QString &fileName) { g_helpFile = fileName; }

QString Application::ExeName() { return QCoreApplication::applicationFilePath(); }
QString Application::ExeDir() { return QCoreApplication::applicationDirPath(); }

QWidget *Application::MainForm() { return g_mainForm; }
void Application::SetMainForm(QWidget *form) { g_mainForm = form; }

void Application::Terminate() { QCoreApplication::exit(0); }

void Application::BringToFront()
{
    QWidget *target = QApplication::activeModalWidget();
    if (!target)
        target = QApplication::activePopupWidget();
    if (!target)
        target = g_mainForm;
    if (!target || !target->isVisible() || target->isActiveWindow())
        return;
    target->raise();
    target->activateWindow();
}

void Application::ShowException(const Exception &error)
{
    MessageBoxes::ShowError(error.Message());
}

void Application::Guard(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
        ShowException(Exception(MessageOf(std::current_exception())));
    }
}
