#pragma once

#include "ChmFile.h"

#include <QMainWindow>
#include <memory>

class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

// The help viewer: one window, reused, with the help file's contents tree
// beside its topics. Links and pictures are read from inside the file.
class HelpViewer : public QMainWindow
{
    Q_OBJECT
public:
    // The one viewer, made on first use.
    static HelpViewer *Instance();
    // The viewer if it was made, or null.
    static HelpViewer *Existing();

    // Opens fileName (when not open already) and shows its default topic.
    bool ShowContents(const QString &fileName);
    // Opens fileName and shows the topic of the context id.
    bool ShowContext(const QString &fileName, quint32 id);

    // The topic on display, as a path inside the help file ("/options.htm").
    QString CurrentTopic() const;
    QTextBrowser *Browser() const { return m_browser; }
    QTreeWidget *ContentsTree() const { return m_tree; }
    const ChmFile *File() const { return m_chm.get(); }

private:
    HelpViewer();
    bool openFile(const QString &fileName);
    void showTopic(const QString &path);
    void fillContents();
    void selectInContents(const QString &path);

    std::unique_ptr<ChmFile> m_chm;
    QString m_openPath;
    QTreeWidget *m_tree = nullptr;
    QTextBrowser *m_browser = nullptr;
};
