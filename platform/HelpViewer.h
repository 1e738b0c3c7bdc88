#pragma once

#include "ChmFile.h"
#include "HtmlHelp.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <memory>

class QLineEdit;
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
    // from minimized. A file that cannot be opened, a topic that cannot be read
    // whole, or an id without a topic, gets a message box instead (one box at
    // a time: a new message replaces the one still open). Answers with the
    // topic or that message. Each request reads the file that is there now:
    // one replaced or changed since the last request is opened again.
    HelpViewerLink::Answer Show(const HelpViewerLink::Request &request);

    // The topic on display, as a path inside the help file ("/options.htm").
    QString CurrentTopic() const;
    QTextBrowser *Browser() const { return m_browser; }
    QTreeWidget *ContentsTree() const { return m_tree; }
    // Filters the contents to the topics whose title or text holds these words.
    QLineEdit *SearchField() const { return m_search; }
    const ChmFile *File() const { return m_chm.get(); }

private:
    // What tells one version of a file from another.
    struct Identity
    {
        quint64 Device = 0, Inode = 0;
        qint64 Size = -1, ModifiedNs = 0;
        bool operator==(const Identity &other) const
        {
            return Device == other.Device && Inode == other.Inode && Size == other.Size && ModifiedNs == other.ModifiedNs;
        }
    };
    static bool identify(const QString &path, Identity *identity);

    QString openFile(const QString &fileName);
    QString damaged(const QString &fileName) const;
    bool showTopic(const QString &path);
    void filterContents(const QString &words);
    QString topicText(const QString &path);
    void fillContents();
    void selectInContents(const QString &path);
    void bringToFront();
    void remapIfNotActivated();
    HelpViewerLink::Answer fail(const QString &message);

    std::unique_ptr<ChmFile> m_chm;
    QString m_openPath;
    Identity m_openIdentity;
    QMap<QString, QString> m_topicTexts;  // plain text by topic path, read for searches
    QString m_messageTitle;
    QPointer<QMessageBox> m_box;  // the message on the screen, if any
    QTreeWidget *m_tree = nullptr;
    QLineEdit *m_search = nullptr;
    QTextBrowser *m_browser = nullptr;
    QTimer *m_remapCheck = nullptr;
};
