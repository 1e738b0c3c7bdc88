#include "HelpViewer.h"

#include "FixedDialog.h"
#include "Fonts.h"

#include "MessageBoxes.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <functional>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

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
        // Style sheets and pictures come with names relative to the topic,
        // and the topic's style sheet is asked for before source() names the
        // topic: relative names go with the topic loaded last.
        const QUrl url = name.isRelative() ? m_topic.resolved(name) : name;
        if (!chm || url.scheme() != QLatin1String("chm"))
            return QVariant();
        if (type == QTextDocument::HtmlResource)
            m_topic = url;
        QByteArray data;
        if (!chm->Read(url.path(), &data))
            return QVariant();
        if (type == QTextDocument::HtmlResource) {
            const QString html = QString::fromUtf8(data);
            document()->setDefaultStyleSheet(styleSheetsOf(html, url, *chm));
            return html;
        }
        if (type == QTextDocument::StyleSheetResource)
            return QString::fromUtf8(data);
        if (type == QTextDocument::ImageResource && url.path().contains(QLatin1String("@2x.")))
            return pictureForScreen(data);
        return data;
    }

    // The style sheets that a topic links to: the document reads a <link> only
    // when it names its type, which help files leave out.
    static QString styleSheetsOf(const QString &html, const QUrl &topic, const ChmFile &chm)
    {
        static const QRegularExpression link(QStringLiteral("<link\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression styleSheet(QStringLiteral("\\brel\\s*=\\s*\"?stylesheet\\b"),
                                                   QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression href(QStringLiteral("\\bhref\\s*=\\s*\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
        QString sheets;
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString tag = it.next().captured(0);
            const QRegularExpressionMatch target = href.match(tag);
            QByteArray css;
            if (styleSheet.match(tag).hasMatch() && target.hasMatch()
                && chm.Read(topic.resolved(QUrl(target.captured(1))).path(), &css))
                sheets += QString::fromUtf8(css) + QLatin1Char('\n');
        }
        return sheets;
    }

    // A picture drawn for screens of twice the density ("name@2x.png", shown
    // at half its size by the topic), made to fit this window's screen
    // pixel for pixel: smoothly scaled down on a screen of a lower density.
    QImage pictureForScreen(const QByteArray &data) const
    {
        QImage image = QImage::fromData(data);
        if (image.isNull())
            return image;
        const qreal ratio = devicePixelRatioF();
        if (ratio < 2) {
            const QSize size = (QSizeF(image.size()) * ratio / 2).toSize().expandedTo(QSize(1, 1));
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        image.setDevicePixelRatio(qMin<qreal>(ratio, 2));
        return image;
    }

private:
    std::function<const ChmFile *()> m_file;
    QUrl m_topic;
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
    auto *side = new QWidget(splitter);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(3);
    m_search = new QLineEdit(side);
    m_search->setObjectName(QStringLiteral("HelpSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    m_tree = new QTreeWidget(side);
    sideLayout->addWidget(m_search);
    sideLayout->addWidget(m_tree);
    m_tree->setObjectName(QStringLiteral("HelpContents"));
    m_tree->setHeaderHidden(true);
    m_tree->setAccessibleName(QStringLiteral("Contents"));
    m_browser = new ChmBrowser([this] { return m_chm.get(); }, splitter);
    m_browser->setObjectName(QStringLiteral("HelpTopic"));
    m_browser->setAccessibleName(QStringLiteral("Topic"));
    m_browser->setOpenExternalLinks(false);
    m_browser->setOpenLinks(true);
    splitter->addWidget(side);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({230, 630});
    setCentralWidget(splitter);

    QToolBar *bar = addToolBar(QStringLiteral("Navigation"));
    bar->setObjectName(QStringLiteral("HelpNavigation"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Tool buttons take no mnemonics from their text: the underlined letters
    // are shortcuts of their own.
    QAction *back = bar->addAction(QIcon::fromTheme(QStringLiteral("go-previous")), QStringLiteral("&Back"));
    back->setObjectName(QStringLiteral("HelpBack"));
    back->setShortcuts({QKeySequence::Back, QKeySequence(Qt::ALT | Qt::Key_B)});
    QAction *forward = bar->addAction(QIcon::fromTheme(QStringLiteral("go-next")), QStringLiteral("&Forward"));
    forward->setObjectName(QStringLiteral("HelpForward"));
    forward->setShortcuts({QKeySequence::Forward, QKeySequence(Qt::ALT | Qt::Key_F)});
    QAction *home = bar->addAction(QIcon::fromTheme(QStringLiteral("go-home")), QStringLiteral("&Home"));
    home->setObjectName(QStringLiteral("HelpHome"));
    home->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_H), QKeySequence(Qt::ALT | Qt::Key_Home)});
    auto *closing = new QAction(QStringLiteral("Close"), this);
    closing->setObjectName(QStringLiteral("HelpClose"));
    closing->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    connect(closing, &QAction::triggered, this, &QWidget::close);
    addAction(closing);
    auto *find = new QAction(QStringLiteral("Search"), this);
    find->setShortcuts({QKeySequence::Find, QKeySequence(Qt::ALT | Qt::Key_S)});
    connect(find, &QAction::triggered, this, [this] {
        m_search->setFocus();
        m_search->selectAll();
    });
    addAction(find);
    connect(m_search, &QLineEdit::textChanged, this, &HelpViewer::filterContents);
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // The first topic found.
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            const QString path = (*it)->data(0, kTopicRole).toString();
            if (!(*it)->isHidden() && !path.isEmpty()) {
                showTopic(path);
                return;
            }
        }
    });
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(home, &QAction::triggered, this, [this] {
        if (m_chm && !m_chm->System().DefaultTopic.isEmpty() && !showTopic(m_chm->System().DefaultTopic))
            fail(damaged(m_openPath));
    });
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) { selectInContents(url.path()); });
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const QString path = item->data(0, kTopicRole).toString();
        if (!path.isEmpty() && !showTopic(path))
            fail(damaged(m_openPath));
    });
    connect(m_tree, &QTreeWidget::itemClicked, m_tree, &QTreeWidget::itemActivated);
}

HelpViewer::~HelpViewer() { delete m_box.data(); }

bool HelpViewer::identify(const QString &path, Identity *identity)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    identity->Device = quint64(st.st_dev);
    identity->Inode = quint64(st.st_ino);
    identity->Size = qint64(st.st_size);
    identity->ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

QString HelpViewer::damaged(const QString &fileName) const
{
    return QStringLiteral("The help file \"%1\" is damaged: %2.").arg(fileName, m_chm->Problem());
}

QString HelpViewer::openFile(const QString &fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // The file that is there now: one replaced, rewritten or removed since
    // the last request is not the one open.
    Identity identity;
    const bool exists = !fileName.isEmpty() && identify(path, &identity);
    if (m_chm && m_openPath == path && exists && identity == m_openIdentity)
        return m_chm->Damaged() ? damaged(fileName) : QString();
    if (!exists)
        return QStringLiteral("Cannot open the help file \"%1\".").arg(fileName);
    auto chm = std::make_unique<ChmFile>();
    if (!chm->Open(path))
        return QStringLiteral("Cannot open the help file \"%1\": %2.").arg(fileName, chm->Problem());
    m_browser->clearHistory();
    m_browser->clear();
    m_topicTexts.clear();
    m_chm = std::move(chm);
    m_openPath = path;
    m_openIdentity = identity;
    const QString title = m_chm->System().Title;
    setWindowTitle(title.isEmpty() ? QFileInfo(path).completeBaseName() : title);
    fillContents();
    return m_chm->Damaged() ? damaged(fileName) : QString();
}

void HelpViewer::fillContents()
{
    m_tree->clear();
    addNodes(nullptr, m_tree, m_chm->Contents());
    m_tree->expandAll();
    filterContents(m_search->text());
}

QString HelpViewer::topicText(const QString &path)
{
    auto found = m_topicTexts.constFind(path);
    if (found != m_topicTexts.constEnd())
        return *found;
    QByteArray html;
    QString text;
    if (m_chm && m_chm->Read(path, &html))
        text = QTextDocumentFragment::fromHtml(QString::fromUtf8(html)).toPlainText().simplified();
    m_topicTexts.insert(path, text);
    return text;
}

void HelpViewer::filterContents(const QString &words)
{
    const QStringList wanted = words.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A heading stays while any topic under it is found.
    std::function<bool(QTreeWidgetItem *)> filter = [&](QTreeWidgetItem *item) {
        bool found = false;
        for (int i = 0; i < item->childCount(); ++i)
            found = filter(item->child(i)) || found;
        if (!found) {
            const QString path = item->data(0, kTopicRole).toString();
            const QString text = wanted.isEmpty() ? QString() : item->text(0) + QLatin1Char(' ') + (path.isEmpty() ? QString() : topicText(path));
            found = std::all_of(wanted.begin(), wanted.end(),
                                [&](const QString &word) { return text.contains(word, Qt::CaseInsensitive); });
        }
        item->setHidden(!found);
        return found;
    };
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        filter(m_tree->topLevelItem(i));
}

bool HelpViewer::showTopic(const QString &path)
{
    m_browser->setSource(topicUrl(path));
    // A topic, style sheet or picture that could not be read whole: nothing
    // of it stays on the screen.
    if (m_chm && m_chm->Damaged()) {
        m_browser->clear();
        return false;
    }
    bringToFront();
    return true;
}

void HelpViewer::bringToFront()
{
    if (!isVisible()) {
        FixedDialog::CenterOnScreen(this);
        // The topic takes the keys: a search field with the focus would blink
        // its caret while the window stands idle.
        m_browser->setFocus();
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
    // Not modal: the viewer goes on taking requests while the box is up. One
    // box at a time: a later message takes the place of the one still open.
    if (!m_box) {
        m_box = new QMessageBox(QMessageBox::Critical, m_messageTitle, message, QMessageBox::Ok,
                                isVisible() ? this : nullptr);
        m_box->setObjectName(QStringLiteral("MessageBox"));
        m_box->setTextFormat(Qt::PlainText);
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        m_box->setWindowModality(Qt::NonModal);
        MessageBoxes::Dress(*m_box);
    } else {
        m_box->setText(message);
    }
    m_box->show();
    m_box->raise();
    m_box->activateWindow();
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
        // "/" is the file's root folder, not a topic.
        if (topic.endsWith(QLatin1Char('/')) || !m_chm->Exists(topic))
            return fail(QStringLiteral("The help file \"%1\" has no topic \"%2\".").arg(request.File, topic));
    }
    if (!showTopic(topic))
        return fail(damaged(request.File));
    return {true, CurrentTopic()};
}

QString HelpViewer::CurrentTopic() const { return m_browser->source().path(); }
