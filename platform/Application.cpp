#include "Application.h"

#include "MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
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

QString Application::LocateOwnFile(const QString &path, OwnFile kind) { return LocateOwnFile(ExeDir(), path, kind); }

QString Application::LocateOwnFile(const QString &exeDir, const QString &path, OwnFile kind)
{
    const QFileInfo beside(path);
    if (QDir(beside.absolutePath()) != QDir(exeDir) || beside.exists())
        return path;
    // The installed folders as seen from the executable's, from the build's install settings.
    const QString folder = QDir::cleanPath(exeDir + QLatin1Char('/')
                                           + QLatin1String(kind == OwnFile::Program ? BRIMVALE_PROGRAMS_FROM_BIN
                                                                                    : BRIMVALE_DATA_FROM_BIN));
    return QFileInfo(folder).isDir() ? folder + QLatin1Char('/') + beside.fileName() : path;
}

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
