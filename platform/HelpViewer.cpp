#include "HelpViewer.h"

#include "FixedDialog.h"
#include "Fonts.h"
#include "MessageBoxes.h"

#include <QAction>
#include <functional>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>

namespace {
QPointer<HelpViewer> g_viewer;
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
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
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

HelpViewer *HelpViewer::Instance()
{
    if (!g_viewer)
        g_viewer = new HelpViewer;
    return g_viewer;
}

HelpViewer *HelpViewer::Existing() { return g_viewer; }

HelpViewer::HelpViewer()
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

bool HelpViewer::openFile(const QString &fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (m_chm && m_openPath == path)
        return true;
    auto chm = std::make_unique<ChmFile>();
    if (fileName.isEmpty() || !QFileInfo(path).isFile() || !chm->Open(path)) {
        MessageBoxes::ShowError(QStringLiteral("Cannot open the help file \"%1\".").arg(fileName));
        return false;
    }
    m_browser->clearHistory();
    m_chm = std::move(chm);
    m_openPath = path;
    const QString title = m_chm->System().Title;
    setWindowTitle(title.isEmpty() ? QFileInfo(path).completeBaseName() : title);
    fillContents();
    return true;
}

void HelpViewer::fillContents()
{
    m_tree->clear();
    addNodes(nullptr, m_tree, m_chm->Contents());
    m_tree->expandAll();
}

void HelpViewer::showTopic(const QString &path)
{
    const QUrl url = topicUrl(path);
    if (!m_chm->Exists(url.path())) {
        MessageBoxes::ShowError(QStringLiteral("The help file \"%1\" has no topic \"%2\".").arg(m_chm->FileName(), path));
        return;
    }
    m_browser->setSource(url);
    if (!isVisible()) {
        FixedDialog::CenterOnScreen(this);
        show();
    }
    raise();
    activateWindow();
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

bool HelpViewer::ShowContents(const QString &fileName)
{
    if (!openFile(fileName))
        return false;
    QString topic = m_chm->System().DefaultTopic;
    if (topic.isEmpty() && m_tree->topLevelItemCount() > 0)
        topic = m_tree->topLevelItem(0)->data(0, kTopicRole).toString();
    showTopic(topic);
    return true;
}

bool HelpViewer::ShowContext(const QString &fileName, quint32 id)
{
    if (!openFile(fileName))
        return false;
    const QString topic = m_chm->TopicForContext(id);
    if (topic.isEmpty()) {
        MessageBoxes::ShowError(QStringLiteral("The help file \"%1\" has no topic for context id %2.").arg(fileName).arg(id));
        return false;
    }
    showTopic(topic);
    return true;
}

QString HelpViewer::CurrentTopic() const { return m_browser->source().path(); }
