#include "Application.h"

#include "MessageBoxes.h"

#include <QAccessibleObject>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {
QString g_title;
QString g_helpFile;
QPointer<QWidget> g_mainForm;
}

namespace {
// A screen reader names the application by its title, not by the
// executable's name that Qt reports. Qt leaves pop-up windows out of the
// application's children, as it reaches menus through their menu bars; a
// pop-up that is a tool tip (the help pop-ups) has no other way in, so it is
// listed with the windows while it shows.
class TitledApplication : public QAccessibleApplication
{
public:
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && !g_title.isEmpty())
            return g_title;
        return QAccessibleApplication::text(kind);
    }
    int childCount() const override { return QAccessibleApplication::childCount() + int(toolTips().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QAccessibleInterface *> tips = toolTips();
        return index - windows < tips.size() ? tips.at(index - windows) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int index = QAccessibleApplication::indexOfChild(child);
        if (index >= 0)
            return index;
        const qsizetype tip = toolTips().indexOf(const_cast<QAccessibleInterface *>(child));
        return tip < 0 ? -1 : QAccessibleApplication::childCount() + int(tip);
    }

private:
    static QList<QAccessibleInterface *> toolTips()
    {
        QList<QAccessibleInterface *> tips;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->type() != Qt::Popup || !window->isVisible())
                continue;
            QAccessibleInterface *root = window->accessibleRoot();
            if (root && root->role() == QAccessible::ToolTip)
                tips << root;
        }
        return tips;
    }
};

QAccessibleInterface *accessibleApplication(const QString &, QObject *object)
{
    if (object && object == QCoreApplication::instance())
        return new TitledApplication;
    return nullptr;
}
}

QString Application::Title() { return g_title; }
// The title is not Qt's application display name: Qt would append that name
// to the caption that a desktop shows for every other window. Nor is it the
// application name, which names the settings and cache folders.
void Application::SetTitle(const QString &title)
{
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleApplication), true);
    Q_UNUSED(factoryInstalled);
    g_title = title;
}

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
