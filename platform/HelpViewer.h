#pragma once

#include "ChmFile.h"
#include "HtmlHelp.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <memory>

class QTextBrowser;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// The help viewer's window, with the help file's contents tree beside its
// topics. Links and pictures are read from inside the file. It lives in the
// help viewer program (helpviewer/), which shows requests here.
class HelpViewer : public QMainWindow
{
    Q_OBJECT
public:
    // messageTitle: the title of the viewer's message boxes.
    explicit HelpViewer(const QString &messageTitle = QString());
    ~HelpViewer() override;

    // Shows the help file's default topic (HH_DISPLAY_TOC) or the topic of a
    // context id (HH_HELP_CONTEXT), and brings the window to the front, also
    // from minimized. A file that cannot be opened, or an id without a topic,
    // gets a message box instead. Answers with the topic or that message.
    HelpViewerLink::Answer Show(const HelpViewerLink::Request &request);

    // The topic on display, as a path inside the help file ("/options.htm").
    QString CurrentTopic() const;
    QTextBrowser *Browser() const { return m_browser; }
    QTreeWidget *ContentsTree() const { return m_tree; }
    const ChmFile *File() const { return m_chm.get(); }

private:
    QString openFile(const QString &fileName);
    void showTopic(const QString &path);
    void fillContents();
    void selectInContents(const QString &path);
    void bringToFront();
    void remapIfNotActivated();
    HelpViewerLink::Answer fail(const QString &message);

    std::unique_ptr<ChmFile> m_chm;
    QString m_openPath;
    QString m_messageTitle;
    QList<QPointer<QMessageBox>> m_boxes;  // the messages shown while no window was up, still open
    QTreeWidget *m_tree = nullptr;
    QTextBrowser *m_browser = nullptr;
    QTimer *m_remapCheck = nullptr;
};
