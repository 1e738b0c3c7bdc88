#include "HelpViewer.h"

#include "FixedDialog.h"
#include "Fonts.h"

#include <QAction>
#include <functional>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>

namespace {
constexpr int kTopicRole = Qt::UserRole;

// A text browser that reads topics, style sheets and pictures from the help file.
class ChmBrowser : public QTextBrowser
{
public:
    ChmBrowser(std::function<const ChmFile *()> file, QWidget *parent) : QTextBrowser(parent), m_file(std::move(file)) {}

    QVariant loadResource(int type, const QUrl &name) override
    {
        const ChmFile *chm = m_file();
        // Style sheets and pictures come with names relative to the topic.
        const QUrl url = name.isRelative() ? source().resolved(name) : name;
        if (!chm || url.scheme() != QLatin1String("chm"))
            return QVariant();
        QByteArray data;
        if (!chm->Read(url.path(), &data))
            return QVariant();
        if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
            return QString::fromUtf8(data);
        return data;
    }

private:
    std::function<const ChmFile *()> m_file;
};

QUrl topicUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("chm"));
    url.setPath(ChmFormat::TopicPath(path));
    return url;
}

void addNodes(QTreeWidgetItem *parent, QTreeWidget *tree, const QList<ChmFormat::ContentsNode> &nodes)
{
    for (const ChmFormat::ContentsNode &node : nodes) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, node.Name.isEmpty() ? node.Local : node.Name);
        if (!node.Local.isEmpty())
            item->setData(0, kTopicRole, topicUrl(node.Local).path());
        addNodes(item, tree, node.Children);
    }
}
}

HelpViewer::HelpViewer(const QString &messageTitle) : m_messageTitle(messageTitle)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Help"));
    resize(860, 600);

    auto *splitter = new QSplitter(this);
    m_tree = new QTreeWidget(splitter);
    m_tree->setObjectName(QStringLiteral("HelpContents"));
    m_tree->setHeaderHidden(true);
    m_tree->setAccessibleName(QStringLiteral("Contents"));
    m_browser = new ChmBrowser([this] { return m_chm.get(); }, splitter);
    m_browser->setObjectName(QStringLiteral("HelpTopic"));
    m_browser->setAccessibleName(QStringLiteral("Topic"));
    m_browser->setOpenExternalLinks(false);
    m_browser->setOpenLinks(true);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({230, 630});
    setCentralWidget(splitter);

    QToolBar *bar = addToolBar(QStringLiteral("Navigation"));
    bar->setObjectName(QStringLiteral("HelpNavigation"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction *back = bar->addAction(QIcon::fromTheme(QStringLiteral("go-previous")), QStringLiteral("&Back"));
    back->setObjectName(QStringLiteral("HelpBack"));
    back->setShortcut(QKeySequence::Back);
    QAction *forward = bar->addAction(QIcon::fromTheme(QStringLiteral("go-next")), QStringLiteral("&Forward"));
    forward->setObjectName(QStringLiteral("HelpForward"));
    forward->setShortcut(QKeySequence::Forward);
    QAction *home = bar->addAction(QIcon::fromTheme(QStringLiteral("go-home")), QStringLiteral("&Home"));
    home->setObjectName(QStringLiteral("HelpHome"));
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(home, &QAction::triggered, this, [this] {
        if (m_chm && !m_chm->System().DefaultTopic.isEmpty())
            showTopic(m_chm->System().DefaultTopic);
    });
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) { selectInContents(url.path()); });
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const QString path = item->data(0, kTopicRole).toString();
        if (!path.isEmpty())
            showTopic(path);
    });
    connect(m_tree, &QTreeWidget::itemClicked, m_tree, &QTreeWidget::itemActivated);
}

HelpViewer::~HelpViewer()
{
    for (const QPointer<QMessageBox> &box : std::as_const(m_boxes))
        delete box.data();
}

QString HelpViewer::openFile(const QString &fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (m_chm && m_openPath == path)
        return QString();
    auto chm = std::make_unique<ChmFile>();
    if (fileName.isEmpty() || !QFileInfo(path).isFile())
        return QStringLiteral("Cannot open the help file \"%1\".").arg(fileName);
    if (!chm->Open(path))
        return QStringLiteral("Cannot open the help file \"%1\": %2.").arg(fileName, chm->Problem());
    m_browser->clearHistory();
    m_chm = std::move(chm);
    m_openPath = path;
    const QString title = m_chm->System().Title;
    setWindowTitle(title.isEmpty() ? QFileInfo(path).completeBaseName() : title);
    fillContents();
    return QString();
}

void HelpViewer::fillContents()
{
    m_tree->clear();
    addNodes(nullptr, m_tree, m_chm->Contents());
    m_tree->expandAll();
}

void HelpViewer::showTopic(const QString &path)
{
    m_browser->setSource(topicUrl(path));
    bringToFront();
}

void HelpViewer::bringToFront()
{
    if (!isVisible()) {
        FixedDialog::CenterOnScreen(this);
        show();
    }
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    remapIfNotActivated();
}

// On Wayland a program may not raise its own window unasked: the compositor
// activates a window only with a token from the program the user is working
// in (xdg-activation), and weston, for one, offers no such tokens. A window
// that is mapped anew gets the focus there, so a viewer left behind the main
// window is shown again.
void HelpViewer::remapIfNotActivated()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland") || isActiveWindow())
        return;
    if (!m_remapCheck) {
        m_remapCheck = new QTimer(this);
        m_remapCheck->setSingleShot(true);
        // Time for the compositor to grant an activation that it allows.
        m_remapCheck->setInterval(150);
        connect(m_remapCheck, &QTimer::timeout, this, [this] {
            if (isVisible() && !isActiveWindow()) {
                hide();
                show();
            }
        });
    }
    m_remapCheck->start();
}

void HelpViewer::selectInContents(const QString &path)
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, kTopicRole).toString().compare(path, Qt::CaseInsensitive) == 0) {
            m_tree->setCurrentItem(*it);
            return;
        }
    }
}

HelpViewerLink::Answer HelpViewer::fail(const QString &message)
{
    // Not modal: the viewer goes on taking requests while the box is up.
    auto *box = new QMessageBox(QMessageBox::Critical, m_messageTitle, message, QMessageBox::Ok,
                                isVisible() ? this : nullptr);
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    if (!box->parent()) {
        m_boxes.removeIf([](const QPointer<QMessageBox> &closed) { return closed.isNull(); });
        m_boxes.append(box);
    }
    box->show();
    box->raise();
    box->activateWindow();
    return {false, message};
}

HelpViewerLink::Answer HelpViewer::Show(const HelpViewerLink::Request &request)
{
    const QString problem = openFile(request.File);
    if (!problem.isEmpty())
        return fail(problem);
    QString topic;
    if (request.Command == HH_HELP_CONTEXT) {
        topic = m_chm->TopicForContext(request.Id);
        if (topic.isEmpty())
            return fail(QStringLiteral("The help file \"%1\" has no topic for context id %2.").arg(request.File).arg(request.Id));
    } else {
        topic = m_chm->System().DefaultTopic;
        if (topic.isEmpty() && m_tree->topLevelItemCount() > 0)
            topic = m_tree->topLevelItem(0)->data(0, kTopicRole).toString();
        topic = ChmFormat::TopicPath(topic);
        if (!m_chm->Exists(topic))
            return fail(QStringLiteral("The help file \"%1\" has no topic \"%2\".").arg(request.File, topic));
    }
    showTopic(topic);
    return {true, CurrentTopic()};
}

QString HelpViewer::CurrentTopic() const { return m_browser->source().path(); }
