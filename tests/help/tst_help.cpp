/*
 * Tests the help system: the help file reader's context map and structure check, the right-click
 * pop-ups of the main window, options dialog and project windows, and the viewer, both as an
 * object in this process and as a separate process reached through HelpViewerLink. initTestCase
 * builds one main form and one options dialog that every later test shares, so a test that shows
 * the dialog or opens a project window hides or closes it again before it ends. Each request to
 * the viewer process gets one answer, which nextAnswer waits for. Tests compare the viewer's
 * process id across requests to tell a reused viewer from a new one. Damaged files are the built
 * help file with chosen bytes overwritten.
 */
#include "Application.h"
#include "ChmFile.h"
#include "DamagedHelpFile.h"
#include "HelpPopup.h"
#include "HelpViewer.h"
#include "HtmlHelp.h"
#include "MainForm.h"
#include "ModalResponder.h"
#include "Options.h"
#include "OptionsDlg.h"
#include "ProjectProperties.h"
#include "Resources.h"
#include "QuietStart.h"
#include "Controls.h"
#include "TestMain.h"
#include "ui_OptionsDlg.h"
#include "ui_ProjectProperties.h"

#include <QAccessible>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QtEndian>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <cstdio>
#include <csignal>

namespace {
using namespace DamagedHelpFile;

// The viewer program is looked for beside the test executable; initTestCase checks that it is
// there before any test asks for help.
QString viewerProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/brimvale_help_viewer"); }

// The help file with bytes changed at the LZX control data: "LZXC" is stored
// plainly, 4 bytes into that object; at offsets 8, 12 and 16 after it follow
// the reset interval, the window size and the windows per reset.
QByteArray withControlData(int offsetAfterSignature, quint32 value)
{
    // Each call starts from a fresh copy of the built file, so one data row's damage never reaches
    // another.
    QByteArray bytes = Built();
    // The signature's first occurrence anchors the offsets; for example, offset 12 with value 0
    // makes the window size zero.
    const qsizetype at = bytes.indexOf("LZXC");
    // Without the signature the result is an empty array, not the unchanged file.
    if (at < 0)
        return QByteArray();
    // Four bytes, little-endian, the order the format keeps its numbers in; each offset used here
    // is 16 or less, so all four bytes lie after the signature.
    qToLittleEndian<quint32>(value, bytes.data() + at + offsetAfterSignature);
    return bytes;
}

// The help file with a number of its directory changed, at an offset from the
// directory header "ITSP": its chunk size at 0x10; its one listing chunk
// follows the header at 0x54, with the number of the next chunk 16 bytes in.
constexpr int kChunkSize = 0x10;
// The header is 0x54 bytes long, so the next-chunk number sits 0x64 bytes past "ITSP".
constexpr int kNextListing = 0x54 + 16;
QByteArray withDirectoryNumber(int offset, quint32 value)
{
    QByteArray bytes = Built();
    // The header is found by its signature, so these offsets hold wherever the directory lies in
    // the built file.
    qToLittleEndian<quint32>(value, bytes.data() + bytes.indexOf("ITSP") + offset);
    return bytes;
}

// The help file under another title of the same length.
QByteArray withTitle(const QByteArray &title)
{
    // Only a title of the same length keeps every later offset in the file valid.
    QByteArray bytes = Built();
    // A negative position means the title was not found.
    const qsizetype at = SystemTitleAt(bytes);
    // Either failure gives an empty array, which the caller checks before using it.
    if (at < 0 || title.size() != kTitle.size())
        return QByteArray();
    // Replaced in place, byte for byte, so the file's size stays the same.
    bytes.replace(at, title.size(), title);
    return bytes;
}

// The visible message boxes.
QList<QMessageBox *> shownBoxes()
{
    // Only visible top-level boxes count, so a box already closed but not yet deleted is left out.
    QList<QMessageBox *> boxes;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            boxes.append(box);
    return boxes;
}

// The text of the message box on the screen, which is then closed; empty
// when no box shows.
QString takeShownMessage(const QString &title)
{
    // The first visible box is taken; where only one box may show at a time, that is the box of
    // the latest message.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(window);
        if (!box || !box->isVisible())
            continue;
        // A box under another title gives "(titled ...)" instead of its text, so the caller's
        // comparison fails and shows which box was found.
        const QString text = box->windowTitle() == title ? box->text() : QStringLiteral("(titled %1)").arg(box->windowTitle());
        // Closed here so that the next check cannot find the same box again.
        box->close();
        return text;
    }
    // Nothing shown gives a null string, which differs from any expected message.
    return QString();
}

// Waits for the viewer's next answer, passing 20000 as TakeAnswer's limit.
HelpViewerLink::Answer nextAnswer()
{
    HelpViewerLink::Answer answer;
    // With no answer, Text says so, and the caller's comparison fails on that text instead of on
    // an empty answer.
    if (!HelpViewerLink::TakeAnswer(&answer, 20000))
        answer.Text = QStringLiteral("(no answer from the help viewer)");
    return answer;
}

// A right click at pos inside control, as the window system delivers it.
void rightClick(QWidget *control, const QPoint &pos)
{
    // A mouse-reason event with the local position and its global counterpart, sent straight to
    // control as a real right click would arrive.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, control->mapToGlobal(pos));
    QApplication::sendEvent(control, &event);
}

// The pop-up's text, and whether its top centre sits at control's top centre;
// a pop-up that would pass the screen's edge is moved along it to stay whole.
void verifyPopupAt(QWidget *control, int textId)
{
    // A QPointer turns null if the pop-up is deleted during the checks, so the guard below never
    // touches a deleted widget.
    QPointer<HelpPopup> popup = HelpPopup::Current();
    QVERIFY2(popup && popup->isVisible(), qPrintable(control->objectName()));
    // Closes the pop-up on every way out, a failed check among them, so the next control starts
    // with no pop-up open.
    auto closing = qScopeGuard([&] { if (popup) popup->close(); });
    // The pop-up must carry the string resource with the control's id.
    QCOMPARE(popup->text(), Resources::LoadString(textId));
    // The anchor is the control's top centre in global coordinates; x() and y() are relative to
    // the parent, so the point is mapped through it. A control at (40, 10), 100 wide, in a parent
    // at global (300, 200), gives (390, 210).
    const QPoint expected = control->parentWidget()->mapToGlobal(QPoint(control->x() + control->width() / 2, control->y()));
    const QRect shown = popup->geometry();
    const QRect screen = popup->screen()->availableGeometry();
    // The top must match exactly; only the horizontal place may shift.
    QCOMPARE(shown.top(), expected.y());
    // A pop-up shifted to stay on screen touches the screen's left or right edge.
    const bool atAnEdge = shown.left() == screen.left() || shown.right() == screen.right();
    // Centred allows one pixel, for the halving of an odd width.
    const bool centred = qAbs(shown.left() + shown.width() / 2 - expected.x()) <= 1;
    // Either centred on the anchor, or pushed against an edge while still spanning the anchor's x.
    QVERIFY2(centred || (atAnEdge && shown.left() <= expected.x() && expected.x() <= shown.right()),
             qPrintable(QStringLiteral("%1: %2 vs %3").arg(control->objectName()).arg(shown.center().x()).arg(expected.x())));
}
}

// Holds the main form and options dialog that all tests share. The global FormMain and FormOptions
// point at them for the application's code.
class TestHelp : public QObject
{
    Q_OBJECT
    std::unique_ptr<TFormMain> main;
    // Created with the main form as its argument, and reset before it in cleanupTestCase.
    std::unique_ptr<TFormOptions> options;

private slots:
    void initTestCase()
    {
        // Set before any form is built, so the forms and the viewer see this help file and title.
        Application::SetHelpFile(QStringLiteral("Brimvale System.chm"));
        Application::SetTitle(QStringLiteral("Brimvale License Manager"));
        PrepareQuietStart();
        main = std::make_unique<TFormMain>();
        // The application's code reaches the main form through this global; it is owned by main
        // here.
        FormMain = main.get();
        Application::SetMainForm(main.get());
        options = std::make_unique<TFormOptions>(main.get());
        FormOptions = options.get();
        // A fixed place and size on the screen, so the pop-up position checks start from known
        // geometry.
        main->setGeometry(150, 120, 1000, 800);
        main->show();
        // Checked once here so that every viewer test can rely on the program being present.
        QVERIFY(QFile::exists(viewerProgram()));
    }
    void cleanupTestCase()
    {
        // The dialog goes first, while the form it was created for still exists.
        options.reset();
        main.reset();
    }

    void theBuiltFileMapsTheContextIds_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("topic");
        QTest::newRow("General page") << 3501 << "/general_page.htm";
        QTest::newRow("options dialog") << 3510 << "/options.htm";
        QTest::newRow("project window") << 3513 << "/project_window.htm";
        // 42 is an id the map does not hold; the expected topic is empty.
        QTest::newRow("no such id") << 42 << "";
    }
    void theBuiltFileMapsTheContextIds()
    {
        QFETCH(int, id);
        QFETCH(QString, topic);
        ChmFile chm;
        QVERIFY2(chm.Open(HelpFile()), qPrintable(chm.Problem()));
        // TopicForContext gives the topic's path with a leading slash, or an empty string for an
        // id with no topic.
        QCOMPARE(chm.TopicForContext(quint32(id)), topic);
        // The map itself names the topic inside the file, with no folder before it.
        if (!topic.isEmpty())
            QCOMPARE(QLatin1Char('/') + chm.ContextMap().value(quint32(id)), topic);
        // The same open also checks the default topic, one contents root with at least six entries
        // beneath it, and a binary object read back whole.
        QCOMPARE(chm.System().DefaultTopic, QStringLiteral("index.htm"));
        const auto contents = chm.Contents();
        QCOMPARE(contents.size(), 1);
        QVERIFY(contents[0].Children.size() >= 6);
        QByteArray page;
        QVERIFY(chm.Read(QStringLiteral("/images/tip@2x.png"), &page));
        // The PNG signature shows that the image's bytes came back unchanged.
        QVERIFY(page.startsWith("\x89PNG"));
    }

    void contextMapRecords()
    {
        // 4 bytes for the leading number, then two 8-byte records, each an id and an offset into
        // strings.
        QByteArray ivb(4 + 16, '\0');
        // The length is given so the embedded NULs stay: offset 1 starts "sub\one.htm", which ends
        // at 12, and "/two.htm" runs from 13 to the NUL at 21, 22 bytes in all.
        const QByteArray strings("\0sub\\one.htm\0/two.htm\0", 22);
        qToLittleEndian<quint32>(16, ivb.data());
        qToLittleEndian<quint32>(3501, ivb.data() + 4);
        // Id 3501 points at offset 1, the first name.
        qToLittleEndian<quint32>(1, ivb.data() + 8);
        qToLittleEndian<quint32>(3510, ivb.data() + 12);
        // Offset 999 lies past the 22 bytes of strings, so id 3510 gets no entry.
        qToLittleEndian<quint32>(999, ivb.data() + 16);  // points outside: dropped
        const auto map = ChmFormat::ParseContextMap(ivb, strings);
        QCOMPARE(map.value(3501), QStringLiteral("sub\\one.htm"));
        QVERIFY(!map.contains(3510));
        // TopicPath turns backslashes into slashes and adds a leading slash; a path that already
        // starts with one is kept as it is.
        QCOMPARE(ChmFormat::TopicPath(map.value(3501)), QStringLiteral("/sub/one.htm"));
        QCOMPARE(ChmFormat::TopicPath(QStringLiteral("/two.htm")), QStringLiteral("/two.htm"));
    }

    // Files that chmlib must never see: it divides by the window size, and
    // sizes its buffers by the directory's and the reset table's numbers. Were
    // any of them to reach chmlib here, this test would crash.
    void damagedFilesAreRefusedBeforeChmlibReadsThem_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Every row but the first two is the built file with one fault, so each row tests a single
        // check.
        const QByteArray bytes = Built();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a help file") << QByteArray("not a help file");
        QTest::newRow("header only") << bytes.left(0x60);
        QTest::newRow("cut at a third") << bytes.left(bytes.size() / 3);
        QTest::newRow("cut before the last object") << bytes.left(bytes.size() - 20);
        // Zero is the divisor chmlib would use; 3 is kept as a separate row, a nonzero size that
        // must also be refused.
        QTest::newRow("LZX window size 0") << withControlData(12, 0);
        QTest::newRow("LZX window size 3") << withControlData(12, 3);
        QTest::newRow("LZX reset interval 0") << withControlData(8, 0);
        QTest::newRow("no windows per reset") << withControlData(16, 0);
        // Chunk sizes of 0x80000000 and of 0 are both refused, since chmlib sizes buffers from
        // this number.
        QTest::newRow("directory chunks of 2 GB") << withDirectoryNumber(kChunkSize, 0x80000000u);
        QTest::newRow("directory chunks of 0 bytes") << withDirectoryNumber(kChunkSize, 0);
        // The directory's one listing chunk is number 0, so 0 as the next chunk leads back to
        // itself, and 7 names a chunk the directory does not have.
        QTest::newRow("listing that leads to itself") << withDirectoryNumber(kNextListing, 0);
        QTest::newRow("listing that leads nowhere") << withDirectoryNumber(kNextListing, 7);
    }
    void damagedFilesAreRefusedBeforeChmlibReadsThem()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        ChmFile chm;
        // Open must refuse and leave a reason in Problem.
        QVERIFY(!chm.Open(WriteFile(dir, QStringLiteral("damaged.chm"), content)));
        QVERIFY(!chm.Problem().isEmpty());
        // The same check on an in-memory buffer gives a non-empty reason without going through a
        // file.
        QBuffer buffer(&content);
        buffer.open(QIODevice::ReadOnly);
        QVERIFY(!ChmFormat::CheckStructure(&buffer).isEmpty());
    }
    void theBuiltFilePassesTheStructureCheck()
    {
        // Non-const because QBuffer takes a pointer it may write through.
        QByteArray bytes = Built();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // An empty string is the structure check's answer for a sound file.
        QCOMPARE(ChmFormat::CheckStructure(&buffer), QString());
    }

    void toolButtonPopUps()
    {
        // Save is disabled at this point, and its pop-up is still checked below.
        QVERIFY(!Control<QToolButton>(*main, "ToolButtonSave")->isEnabled());  // a disabled button explains itself too
        const std::pair<QToolButton *, int> buttons[] = {{Control<QToolButton>(*main, "ToolButtonNew"), 1702}, {Control<QToolButton>(*main, "ToolButtonOpen"), 1703},
                                                          {Control<QToolButton>(*main, "ToolButtonSave"), 1704}, {Control<QToolButton>(*main, "ToolButtonOptions"), 1707},
                                                          {Control<QToolButton>(*main, "ToolButtonHelp"), 1701}};
        for (const auto &[button, id] : buttons) {
            // Two pixels in from the bottom-right corner: inside the button, but far from where
            // the pop-up belongs, so its place must come from the control, not from the click.
            rightClick(button, QPoint(button->width() - 2, button->height() - 2));
            verifyPopupAt(button, id);
        }
    }

    void optionsDialogPopUpsAndHelp()
    {
        // Fills the dialog's controls from the options before it shows.
        options->OptionsToControls();
        options->show();
        options->move(300, 200);
        const std::pair<QWidget *, int> boxes[] = {{Control<QGroupBox>(*options, "GroupBox4"), 1734}, {Control<QGroupBox>(*options, "GroupBox2"), 1735},
                                                    {Control<QGroupBox>(*options, "GroupBox3"), 1736}};
        for (const auto &[box, id] : boxes) {
            // A third of the way across and near the bottom, inside the box's frame.
            rightClick(box, QPoint(box->width() / 3, box->height() - 3));  // the lower part of the box
            verifyPopupAt(box, id);
        }
        // A right click on a check box inside a group reaches the group.
        rightClick(Control<QCheckBox>(*options, "CheckBoxShowTipsOnStartUp"), QPoint(3, 3));
        verifyPopupAt(Control<QGroupBox>(*options, "GroupBox4"), 1734);

        QTemporaryDir elsewhere;
        // The current folder is moved away first, to check where the help request leaves it.
        QDir::setCurrent(elsewhere.path());
        Control<QPushButton>(*options, "ButtonHelp")->click();
        const HelpViewerLink::Answer answer = nextAnswer();
        QCOMPARE(answer.Text, QStringLiteral("/options.htm"));
        QVERIFY(answer.Shown);
        // After the request the current folder is the executable's folder.
        QCOMPARE(QDir::currentPath(), Application::ExeDir());
        // Asking for help leaves the dialog open.
        QVERIFY(options->isVisible());
        options->hide();
    }

    void projectWindowPopUpsFollowTheWindow()
    {
        // Opens a new project window, which becomes the active one.
        main->ActionNewExecute();
        TFormProjectProperties *w = main->ActiveProjectWindow();
        auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        // Two places of the window frame, (0, 0) and (180, 60), show that the pop-up is placed
        // from where the box is at the time of the click.
        for (const QPoint &at : {QPoint(0, 0), QPoint(180, 60)}) {
            frame->move(at);
            const std::pair<QWidget *, int> boxes[] = {{Control<QGroupBox>(*w, "GroupBox14"), 1708}, {Control<QGroupBox>(*w, "GroupBox1"), 1709},
                                                        {Control<QGroupBox>(*w, "GroupBox8"), 1710}};
            for (const auto &[box, id] : boxes) {
                rightClick(box, QPoint(box->width() / 2, box->height() - 4));
                verifyPopupAt(box, id);
            }
        }
        frame->close();

        // Not under the main window: no pop-up.
        QWidget stranger;
        // A project window whose parent chain never reaches the main form.
        TFormProjectProperties orphan(&stranger);
        orphan.GroupBox8ContextPopup();
        // Asking it for a pop-up shows none.
        QVERIFY(!HelpPopup::Current());
    }

    // A screen reader finds the pop-up among the application's windows, as a
    // tool tip carrying its text, and the application under its title.
    void popUpIsReadableByAScreenReader()
    {
        // Set again because the application's accessible name is compared with this title below.
        Application::SetTitle(QStringLiteral("Brimvale License Manager"));
        main->ShowHelpPopup(1702, Control<QToolButton>(*main, "ToolButtonNew"));
        QPointer<HelpPopup> popup = HelpPopup::Current();
        QVERIFY(popup);
        auto closing = qScopeGuard([&] { if (popup) popup->close(); });
        QAccessibleInterface *tip = QAccessible::queryAccessibleInterface(popup.data());
        // Seen by assistive tools as a tool tip whose name is the pop-up's text.
        QCOMPARE(tip->role(), QAccessible::ToolTip);
        QCOMPARE(tip->text(QAccessible::Name), Resources::LoadString(1702));
        QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
        QCOMPARE(application->text(QAccessible::Name), QStringLiteral("Brimvale License Manager"));
        // The pop-up must appear among the application's accessible children, and its parent must
        // be the application.
        const int index = application->indexOfChild(tip);
        QVERIFY(index >= 0);
        QCOMPARE(application->child(index), tip);
        QCOMPARE(tip->parent(), application);
        popup->close();
        // Waits for the deferred deletion that follows closing.
        QTRY_VERIFY(!popup);
        // Once closed, no tool tip is left among the application's children.
        for (int i = 0; i < application->childCount(); ++i)
            QVERIFY(application->child(i)->role() != QAccessible::ToolTip);
    }

    void popUpClosesOnAKeyOrAClick()
    {
        main->ShowHelpPopup(1701, Control<QToolButton>(*main, "ToolButtonHelp"));
        QPointer<HelpPopup> popup = HelpPopup::Current();
        QVERIFY(popup);
        // Any key closes the pop-up, here A.
        QTest::keyClick(popup, Qt::Key_A);
        QTRY_VERIFY(!popup);
        main->ShowHelpPopup(1702, Control<QToolButton>(*main, "ToolButtonNew"));
        popup = HelpPopup::Current();
        // A click on the pop-up closes it too.
        QTest::mouseClick(popup, Qt::LeftButton);
        QTRY_VERIFY(!popup);
        // An id without a text gives an empty pop-up, quietly.
        main->ShowHelpPopup(4242, Control<QToolButton>(*main, "ToolButtonNew"));
        QVERIFY(HelpPopup::Current());
        QCOMPARE(HelpPopup::Current()->text(), QString());
        HelpPopup::Current()->close();
    }

    // A request from the keyboard: on X11 the context-menu event comes first
    // and the Menu key's press after it, to the pop-up that is then open.
    void popUpAskedForFromTheKeyboardStays()
    {
        options->OptionsToControls();
        options->show();
        options->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(options.get()));
        QWidget *box = Control<QCheckBox>(*options, "CheckBoxShowTipsOnStartUp");
        box->setFocus();
        // Keyboard reason, the way a context-menu key delivers it.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(box, &request);
        QPointer<HelpPopup> popup = HelpPopup::Current();
        QVERIFY(popup);
        // The Menu key's press that follows on X11 goes to the pop-up now open and must not close
        // it.
        QTest::keyClick(popup->windowHandle(), Qt::Key_Menu);
        // A short wait lets any close the key triggered take effect before the check.
        QTest::qWait(50);
        QVERIFY(popup && popup->isVisible());
        QCOMPARE(popup->text(), Resources::LoadString(1734));
        // The next key closes it; so does a second request.
        QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!popup);
        main->ShowHelpPopup(1701, Control<QToolButton>(*main, "ToolButtonHelp"));
        popup = HelpPopup::Current();
        // A second keyboard request, sent to the open pop-up itself, closes it.
        QContextMenuEvent again(QContextMenuEvent::Keyboard, QPoint(2, 2), popup->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(popup, &again);
        QTRY_VERIFY(!popup);
        options->hide();
    }

    // The border is the window's edge, the margin lies inside it, and lines
    // wrap only at the widest a pop-up may be.
    void popUpLook()
    {
        // The fill colour every pop-up must use inside its border.
        const QColor background(255, 255, 225);
        for (int id : {1734, 1735, 1701}) {
            main->ShowHelpPopup(id, Control<QToolButton>(*main, "ToolButtonHelp"));
            HelpPopup *popup = HelpPopup::Current();
            QVERIFY(popup);
            const QImage image = popup->grab().toImage();
            const int w = image.width(), h = image.height();
            // Corners and edge midpoints are black: the border is drawn on the window's outermost
            // pixels.
            for (const QPoint &edge : {QPoint(0, 0), QPoint(w - 1, h - 1), QPoint(w / 2, 0), QPoint(0, h / 2)})
                QCOMPARE(image.pixelColor(edge), QColor(Qt::black));
            // One pixel in from each corner is already background, so the border is one pixel
            // wide.
            QCOMPARE(image.pixelColor(1, 1), background);
            QCOMPARE(image.pixelColor(w - 2, h - 2), background);
            // The text starts after the 1-pixel border plus an 8-pixel margin.
            QVERIFY(popup->TextRect().left() >= 1 + 8 && popup->TextRect().top() >= 1 + 8);
            QVERIFY(popup->width() <= HelpPopup::MaximumWidth);

            // Every line that fits the widest text stays whole: as many lines
            // as the text has, when each one fits.
            const QFontMetrics metrics(popup->font());
            // The text's widest, which is the pop-up's widest less the border and margin on both
            // sides.
            const int widest = HelpPopup::MaximumWidth - 2 * (1 + 8);
            int lines = 0;
            // Each source line counts as its wrapped height at the widest width over the line
            // spacing; a line that fits counts 1, one that wraps once counts 2.
            for (const QString &line : popup->text().split(QLatin1Char('\n')))
                lines += metrics.boundingRect(QRect(0, 0, widest, 1 << 20), Qt::TextWordWrap, line).height()
                         / metrics.lineSpacing();
            // The text area must hold exactly that many lines, so no line wraps earlier than the
            // widest width forces it to.
            QCOMPARE(popup->TextRect().height() / metrics.lineSpacing(), lines);
            popup->close();
        }
        // A text of short lines gets a narrow pop-up.
        main->ShowHelpPopup(1734, Control<QToolButton>(*main, "ToolButtonHelp"));
        // Text 1734 is short-lined, so its pop-up must stay at least 20 pixels narrower than the
        // widest.
        QVERIFY(HelpPopup::Current()->width() < HelpPopup::MaximumWidth - 20);
        HelpPopup::Current()->close();
    }

    void helpCommandShowsContentsOrThePage()
    {
        QTemporaryDir elsewhere;
        QDir::setCurrent(elsewhere.path());
        // The Help command with no project window shows the contents, whose topic is index.htm.
        Control<QAction>(*main, "ActionHelp")->trigger();
        QCOMPARE(nextAnswer().Text, QStringLiteral("/index.htm"));
        // The current folder ends up at the executable's, as in the options dialog.
        QCOMPARE(QDir::currentPath(), Application::ExeDir());
        const qint64 viewer = HelpViewerLink::ViewerProcessId();
        QVERIFY(viewer > 0);

        main->ActionNewExecute();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        // F1 with a project window active asks for the General page's topic.
        QTest::keyClick(main.get(), Qt::Key_F1);
        QCOMPARE(nextAnswer().Text, QStringLiteral("/general_page.htm"));
        // The same process id shows that the running viewer was reused.
        QCOMPARE(HelpViewerLink::ViewerProcessId(), viewer);  // the same viewer, reused
        qobject_cast<QMdiSubWindow *>(main->ActiveProjectWindow()->parentWidget())->close();
    }

    void projectWindowHelpFindsTheFileBesideTheExecutable()
    {
        main->ActionNewExecute();
        TFormProjectProperties *w = main->ActiveProjectWindow();
        QTemporaryDir elsewhere;
        // From the executable's folder and from elsewhere the same topic is found, and here the
        // current folder is left where it was.
        for (const QString &folder : {Application::ExeDir(), elsewhere.path()}) {
            QDir::setCurrent(folder);
            Control<QPushButton>(*w, "ButtonPropertiesHelp")->click();
            QCOMPARE(nextAnswer().Text, QStringLiteral("/project_window.htm"));
            // Compared canonically, since the temporary folder's path may go through links.
            QCOMPARE(QDir::currentPath(), QDir(folder).canonicalPath());
        }
        qobject_cast<QMdiSubWindow *>(w->parentWidget())->close();
    }

    // A relative name is the current folder's at the time of the request,
    // not the viewer's, nor the folder current when the viewer started.
    void relativeNamesResolveAgainstTheCurrentFolder()
    {
        QTemporaryDir one, two;
        QVERIFY(QFile::copy(HelpFile(), one.filePath(QStringLiteral("copy.chm"))));
        // The copy exists only in one, so the name resolves against the current folder at the time
        // of each request.
        QDir::setCurrent(one.path());
        HtmlHelp(main.get(), QStringLiteral("copy.chm"), HH_HELP_CONTEXT, 3510);
        QCOMPARE(nextAnswer().Text, QStringLiteral("/options.htm"));
        QDir::setCurrent(two.path());
        // After the move to two, where no copy exists, the request must fail and name the file
        // under two.
        HtmlHelp(main.get(), QStringLiteral("copy.chm"), HH_DISPLAY_TOC, 0);
        const HelpViewerLink::Answer answer = nextAnswer();
        QVERIFY(!answer.Shown);
        QCOMPARE(answer.Text, QStringLiteral("Cannot open the help file \"%1\".").arg(QDir(two.path()).filePath("copy.chm")));
    }

    // The viewer says in a message box what it cannot show, answers with the
    // same text, and goes on: the same viewer answers the next request.
    void damagedFilesAndMissingTopicsAreReportedByTheViewer()
    {
        QTemporaryDir dir;
        const QByteArray bytes = Built();
        const std::pair<QString, QByteArray> files[] = {
            {QStringLiteral("empty.chm"), QByteArray()},
            {QStringLiteral("truncated.chm"), bytes.left(bytes.size() / 3)},
            {QStringLiteral("no window.chm"), withControlData(12, 0)},
            {QStringLiteral("huge chunks.chm"), withDirectoryNumber(kChunkSize, 0x8a000000u)},
        };
        {
            const QString title = QStringLiteral("Brimvale License Manager");
            // A viewer object in this process, so its message boxes can be read and closed by the
            // test.
            HelpViewer viewer(title);
            for (const auto &[name, content] : files) {
                const QString file = WriteFile(dir, name, content);
                // An empty, a truncated and two damaged files each fail to open, with the full
                // name in the text.
                const HelpViewerLink::Answer answer = viewer.Show({HH_HELP_CONTEXT, file, 3501});
                QVERIFY(!answer.Shown);
                QVERIFY2(answer.Text.startsWith(QStringLiteral("Cannot open the help file \"%1\"").arg(file)),
                         qPrintable(answer.Text));
                // The box shows the very text of the answer.
                QCOMPARE(takeShownMessage(title), answer.Text);
            }
            // 9999 is an id the built file does not map; this gives a different message from one
            // for a file that cannot be opened.
            const HelpViewerLink::Answer answer = viewer.Show({HH_HELP_CONTEXT, HelpFile(), 9999});
            QCOMPARE(takeShownMessage(title),
                     QStringLiteral("The help file \"%1\" has no topic for context id 9999.").arg(HelpFile()));
            QCOMPARE(answer.Text, QStringLiteral("The help file \"%1\" has no topic for context id 9999.").arg(HelpFile()));
        }

        // The same requests through the viewer process, started here by a contents request.
        HtmlHelp(main.get(), HelpFile(), HH_DISPLAY_TOC, 0);
        QVERIFY(nextAnswer().Shown);
        const qint64 viewer = HelpViewerLink::ViewerProcessId();
        for (const auto &[name, content] : files) {
            const QString file = WriteFile(dir, name, content);
            HtmlHelp(main.get(), file, HH_HELP_CONTEXT, 3501);
            const HelpViewerLink::Answer answer = nextAnswer();
            QVERIFY2(!answer.Shown && answer.Text.startsWith(QStringLiteral("Cannot open the help file \"%1\"").arg(file)),
                     qPrintable(answer.Text));
        }
        HtmlHelp(main.get(), HelpFile(), HH_HELP_CONTEXT, 9999);
        QCOMPARE(nextAnswer().Text, QStringLiteral("The help file \"%1\" has no topic for context id 9999.").arg(HelpFile()));
        // An empty name fails with an empty name quoted in the message.
        HtmlHelp(main.get(), QString(), HH_DISPLAY_TOC, 0);
        QCOMPARE(nextAnswer().Text, QStringLiteral("Cannot open the help file \"\"."));
        HtmlHelp(main.get(), HelpFile(), HH_HELP_CONTEXT, 3513);
        QCOMPARE(nextAnswer().Text, QStringLiteral("/project_window.htm"));
        // After every failure the same viewer process still answers.
        QCOMPARE(HelpViewerLink::ViewerProcessId(), viewer);
    }

    // Whatever ends the viewer, the program goes on, says so once, and the
    // next request starts a new viewer.
    void aViewerThatDiesIsReportedOnceAndStartedAgain()
    {
        HtmlHelp(main.get(), HelpFile(), HH_DISPLAY_TOC, 0);
        QVERIFY(nextAnswer().Shown);
        const qint64 viewer = HelpViewerLink::ViewerProcessId();
        QVERIFY(viewer > 0);
        // Presses OK on the message box the program shows, and records its text.
        ModalResponder responder;
        responder.ThenPress(QMessageBox::Ok);
        ::kill(pid_t(viewer), SIGSEGV);
        QTRY_COMPARE_WITH_TIMEOUT(responder.Texts.size(), 1, 10000);
        QVERIFY2(responder.Texts[0].startsWith(QLatin1String("The help viewer stopped unexpectedly")),
                 qPrintable(responder.Texts[0]));
        // Once the end is noticed, no viewer process id is known.
        QCOMPARE(HelpViewerLink::ViewerProcessId(), 0);

        HtmlHelp(main.get(), HelpFile(), HH_HELP_CONTEXT, 3510);
        QCOMPARE(nextAnswer().Text, QStringLiteral("/options.htm"));
        // The next request starts a new viewer process.
        QVERIFY(HelpViewerLink::ViewerProcessId() != viewer);
        QTest::qWait(100);
        // After 100 more, still one message: the end was reported only once.
        QCOMPARE(responder.Texts.size(), 1);
    }

    // The viewer program on its own: one answer a request, and its end when
    // its input closes.
    void theViewerProgramEndsWithItsInput()
    {
        QProcess viewer;
        viewer.start(viewerProgram(), {});
        QVERIFY(viewer.waitForStarted());
        // A line that is no request, sent first; the viewer must skip it and still answer the real
        // request after it.
        viewer.write("nonsense\n");
        HelpViewerLink::Request request;
        request.Command = HH_HELP_CONTEXT;
        request.File = HelpFile();
        request.Id = 3501;
        viewer.write(HelpViewerLink::EncodeRequest(request));
        QTRY_VERIFY_WITH_TIMEOUT(viewer.canReadLine() || viewer.waitForReadyRead(100), 20000);
        HelpViewerLink::Answer answer;
        // The answer line ends in a newline, which is chopped before decoding.
        QVERIFY(HelpViewerLink::DecodeAnswer(viewer.readLine().chopped(1), &answer));
        QCOMPARE(answer.Text, QStringLiteral("/general_page.htm"));
        // Closing the viewer's input must end it normally with exit code 0.
        viewer.closeWriteChannel();
        QVERIFY(viewer.waitForFinished(10000));
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), 0);
    }

    void requestsSurviveAnyFileName()
    {
        // Names with a newline, a space, shell characters and a percent sign, an empty name, and
        // non-ASCII characters.
        for (const QString &name : {QStringLiteral("/tmp/a b\nc;$(rm -rf x) %41.chm"), QString(), QStringLiteral("/ü/€.chm")}) {
            HelpViewerLink::Request request{HH_HELP_CONTEXT, name, 3513}, decoded;
            const QByteArray line = HelpViewerLink::EncodeRequest(request);
            // Exactly one newline, the line's end, so a newline inside a name is encoded.
            QCOMPARE(line.count('\n'), 1);
            QVERIFY(HelpViewerLink::DecodeRequest(line.chopped(1), &decoded));
            QCOMPARE(decoded.File, name);
            QCOMPARE(decoded.Id, 3513u);
            // Answers carry arbitrary text the same way; the name serves as that text here.
            HelpViewerLink::Answer answer{false, name}, back;
            QVERIFY(HelpViewerLink::DecodeAnswer(HelpViewerLink::EncodeAnswer(answer).chopped(1), &back));
            QCOMPARE(back.Text, name);
        }
    }

    // The viewer shows nothing of a topic that cannot be read whole, says that
    // the file is damaged, and says it again on the next request.
    void theViewerReportsDamagedFiles()
    {
        QTemporaryDir dir;
        const QString title = QStringLiteral("Brimvale License Manager");
        HelpViewer viewer(title);
        const QString zeroed = WriteFile(dir, QStringLiteral("zeroed.chm"), WithDamagedContent(0x00));
        // Twice, so a damaged file is reported again on the next request.
        for (int request = 0; request < 2; ++request) {
            const HelpViewerLink::Answer answer = viewer.Show({HH_HELP_CONTEXT, zeroed, 3501});
            QVERIFY(!answer.Shown);
            QVERIFY2(answer.Text.startsWith(QStringLiteral("The help file \"%1\" is damaged: ").arg(zeroed)), qPrintable(answer.Text));
            // Nothing of the topic reaches the browser.
            QCOMPARE(viewer.Browser()->toPlainText(), QString());
            QCOMPARE(takeShownMessage(title), answer.Text);
        }
        const QString garbled = WriteFile(dir, QStringLiteral("garbled.chm"), WithGarbledSystem());
        const HelpViewerLink::Answer answer = viewer.Show({HH_DISPLAY_TOC, garbled, 0});
        // A garbled #SYSTEM object is refused when the file is opened, with its own message.
        QCOMPARE(answer.Text, QStringLiteral("Cannot open the help file \"%1\": its system information (\"/#SYSTEM\") is garbled.").arg(garbled));
        QCOMPARE(takeShownMessage(title), answer.Text);
    }

    // Each request reads the file that is there now: rewritten in place,
    // replaced by a rename, or removed since the last one.
    void eachRequestReadsTheFileThatIsThereNow()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("help.chm"));
        // A title as long as the built one, so withTitle can swap it in place.
        const QByteArray other = withTitle("Another Title, Just As Long!!");
        QVERIFY(!other.isEmpty());
        QVERIFY(QFile::copy(HelpFile(), name));
        HelpViewer viewer(QStringLiteral("Brimvale License Manager"));
        const HelpViewerLink::Request request{HH_DISPLAY_TOC, name, 0};
        QVERIFY(viewer.Show(request).Shown);
        QCOMPARE(viewer.windowTitle(), QString::fromLatin1(kTitle));

        const QFileInfo before(name);
        {
            // Overwritten through the same file, not a new one.
            QFile inPlace(name);  // the same file, its bytes written over
            QVERIFY(inPlace.open(QIODevice::ReadWrite));
            QCOMPARE(inPlace.write(other), qint64(other.size()));
        }
        // The size is unchanged, so the viewer cannot tell the change by size alone.
        QCOMPARE(QFileInfo(name).size(), before.size());
        QVERIFY(viewer.Show(request).Shown);
        // The viewer read the new bytes: the window shows the new title.
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Another Title, Just As Long!!"));

        const QString replacement = dir.filePath(QStringLiteral("new.chm"));
        QVERIFY(QFile::copy(HelpFile(), replacement));
        // A rename puts another file under the same name; the viewer must read that file, not the
        // one it read before.
        QVERIFY(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(name).constData()) == 0);
        QVERIFY(viewer.Show(request).Shown);
        QCOMPARE(viewer.windowTitle(), QString::fromLatin1(kTitle));

        QVERIFY(QFile::remove(name));
        // A removed file gives the "Cannot open" answer and the same text in a box.
        const HelpViewerLink::Answer answer = viewer.Show(request);
        QVERIFY(!answer.Shown);
        QCOMPARE(answer.Text, QStringLiteral("Cannot open the help file \"%1\".").arg(name));
        QCOMPARE(takeShownMessage(QStringLiteral("Brimvale License Manager")), answer.Text);
    }

    // However often help is asked for, one box says what went wrong: a later
    // message takes the place of the one still open.
    void oneMessageBoxAtATime()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.chm"));
        HelpViewer viewer(QStringLiteral("Brimvale License Manager"));
        // Three failures in a row leave one box open, not three.
        for (int request = 0; request < 3; ++request)
            viewer.Show({HH_DISPLAY_TOC, missing, 0});
        QCOMPARE(shownBoxes().size(), 1);
        viewer.Show({HH_HELP_CONTEXT, HelpFile(), 9999});
        const QList<QMessageBox *> boxes = shownBoxes();
        QCOMPARE(boxes.size(), 1);
        // A later message replaces the text of the box still open.
        QCOMPARE(boxes[0]->text(), QStringLiteral("The help file \"%1\" has no topic for context id 9999.").arg(HelpFile()));
        // As wide as the program's own boxes make room for the title.
        QVERIFY(boxes[0]->sizeHint().width() >= QFontMetrics(boxes[0]->font()).horizontalAdvance(boxes[0]->windowTitle()) + 120);
        boxes[0]->close();
        QTRY_VERIFY(shownBoxes().isEmpty());
    }

    // The viewer's window: the file's style sheet, its keys, and the search
    // over the topics' titles and texts.
    void viewerLooksAndKeys()
    {
        HelpViewer viewer;
        QVERIFY(viewer.Show({HH_DISPLAY_TOC, HelpFile(), 0}).Shown);
        viewer.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&viewer));

        // Headings in the style sheet's colour, key names on its background.
        QColor heading, keyBackground;
        // Scans every fragment of the shown topic for the first heading's colour and the
        // background of the text "F1".
        for (QTextBlock block = viewer.Browser()->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (block.blockFormat().headingLevel() == 1 && !heading.isValid())
                    heading = fragment.charFormat().foreground().color();
                if (fragment.text() == QLatin1String("F1"))
                    keyBackground = fragment.charFormat().background().color();
            }
        }
        // These colours come from the file's style sheet.
        QCOMPARE(heading, QColor(0x1c, 0x3a, 0x61));
        QCOMPARE(keyBackground, QColor(0xee, 0xf0, 0xf2));

        viewer.Browser()->setSource(viewer.Browser()->source().resolved(QUrl(QStringLiteral("main_window.htm"))));
        QCOMPARE(viewer.CurrentTopic(), QStringLiteral("/main_window.htm"));
        // Alt+H goes back to the home topic, index.htm.
        QTest::keyClick(viewer.Browser(), Qt::Key_H, Qt::AltModifier);
        QCOMPARE(viewer.CurrentTopic(), QStringLiteral("/index.htm"));

        // Words of a topic's text find it, words of none find nothing.
        auto found = [&] {
            QStringList topics;
            for (QTreeWidgetItemIterator it(viewer.ContentsTree()); *it; ++it)
                if (!(*it)->isHidden())
                    topics << (*it)->text(0);
            return topics;
        };
        const int all = int(found().size());
        // Two words in other case must find the General page and not the tip of the day.
        viewer.SearchField()->setText(QStringLiteral("serial NUMBER"));
        QVERIFY2(found().contains(QStringLiteral("The General page")), qPrintable(found().join(',')));
        QVERIFY2(!found().contains(QStringLiteral("Tip of the day")), qPrintable(found().join(',')));
        // Return shows a found topic, whose text holds the searched words.
        QTest::keyClick(viewer.SearchField(), Qt::Key_Return);
        QVERIFY(viewer.Browser()->toPlainText().contains(QLatin1String("serial number"), Qt::CaseInsensitive));
        viewer.SearchField()->setText(QStringLiteral("xyzzy"));
        QVERIFY(found().isEmpty());
        // An empty search field shows every entry again.
        viewer.SearchField()->clear();
        QCOMPARE(found().size(), all);

        // Escape and Ctrl+W each hide the window; it is shown again before each key.
        for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            viewer.Show({HH_DISPLAY_TOC, HelpFile(), 0});
            viewer.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&viewer));
            QTest::keySequence(viewer.Browser(), key);
            QTRY_VERIFY2(!viewer.isVisible(), qPrintable(key.toString()));
        }
    }

    // Every picture of the help is drawn at twice the size its topic shows it,
    // and the viewer hands it to a screen of normal density at that size; the
    // tip's bulb stands on a transparent background, not on its red key colour.
    void picturesForDenseScreens()
    {
        ChmFile chm;
        QVERIFY(chm.Open(HelpFile()));
        // The pattern expects src, then width, then height within one img tag; a tag with its
        // attributes in another order is not checked.
        static const QRegularExpression picture(
            QStringLiteral("<img\\s[^>]*src=\"([^\"]+)\"[^>]*width=\"(\\d+)\"[^>]*height=\"(\\d+)\""));
        HelpViewer viewer;
        QVERIFY(viewer.Show({HH_DISPLAY_TOC, HelpFile(), 0}).Shown);
        QStringList checked;
        for (const QString &path : chm.Paths()) {
            QByteArray html;
            if (!path.endsWith(QLatin1String(".htm")) || !chm.Read(path, &html))
                continue;
            for (auto it = picture.globalMatch(QString::fromUtf8(html)); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                const QSize shown(match.captured(2).toInt(), match.captured(3).toInt());
                QByteArray bytes;
                QVERIFY2(chm.Read(ChmFormat::TopicPath(match.captured(1)), &bytes), qPrintable(match.captured(1)));
                // The stored picture is twice the size the topic gives.
                QCOMPARE(QImage::fromData(bytes).size(), shown * 2);
                const QImage onScreen = viewer.Browser()->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chm://") + ChmFormat::TopicPath(match.captured(1)))).value<QImage>();
                // The browser is handed the picture at the topic's size times the window's device
                // pixel ratio.
                QCOMPARE(onScreen.size(), shown * viewer.devicePixelRatio());
                checked << match.captured(1);
            }
        }
        // The tip image must be among those checked, so the loop cannot pass on a file with no
        // pictures.
        QVERIFY2(checked.contains(QStringLiteral("images/tip@2x.png")), qPrintable(checked.join(',')));
        QByteArray tip;
        QVERIFY(chm.Read(QStringLiteral("/images/tip@2x.png"), &tip));
        // Converted to ARGB32 so alpha can be read for each pixel.
        const QImage bulb = QImage::fromData(tip).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(bulb.pixelColor(0, 0).alpha(), 0);
        // No pixel is pure red, the key colour the bulb must not show.
        for (int y = 0; y < bulb.height(); ++y)
            for (int x = 0; x < bulb.width(); ++x)
                QVERIFY(bulb.pixelColor(x, y) != QColor(Qt::red));
    }

    // F1 in the options dialog does what its Help button does.
    void f1InTheOptionsDialog()
    {
        options->OptionsToControls();
        options->show();
        options->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(options.get()));
        // F1 on a control inside the dialog asks for the dialog's topic, as its Help button does.
        QTest::keyClick(Control<QCheckBox>(*options, "CheckBoxShowTipsOnStartUp"), Qt::Key_F1);
        const HelpViewerLink::Answer answer = nextAnswer();
        QCOMPARE(answer.Text, QStringLiteral("/options.htm"));
        QVERIFY(answer.Shown);
        options->hide();
    }

    // The viewer's window itself: contents tree, topics, links inside the file.
    void viewerWindowShowsTopicsAndFollowsLinks()
    {
        HelpViewer viewer;
        HelpViewerLink::Request request;
        request.Command = HH_DISPLAY_TOC;
        request.File = HelpFile();
        // A contents request answers with the default topic.
        QCOMPARE(viewer.Show(request).Text, QStringLiteral("/index.htm"));
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Brimvale License Manager Help"));
        QVERIFY(viewer.isVisible());
        QVERIFY(viewer.ContentsTree()->topLevelItemCount() > 0);
        QVERIFY(viewer.Browser()->toPlainText().contains(QLatin1String("License Projects")));

        request.Command = HH_HELP_CONTEXT;
        request.Id = 3501;
        // A minimized viewer is brought back by the next request.
        viewer.showMinimized();
        QCOMPARE(viewer.Show(request).Text, QStringLiteral("/general_page.htm"));
        QVERIFY(!viewer.isMinimized());
        // The contents tree marks the shown topic.
        QCOMPARE(viewer.ContentsTree()->currentItem()->text(0), QStringLiteral("The General page"));

        viewer.Browser()->setSource(viewer.Browser()->source().resolved(QUrl(QStringLiteral("project_files.htm"))));
        QCOMPARE(viewer.CurrentTopic(), QStringLiteral("/project_files.htm"));
        // Going back returns to the topic shown before the link was followed.
        viewer.Browser()->backward();
        QCOMPARE(viewer.CurrentTopic(), QStringLiteral("/general_page.htm"));
    }
};

// Runs TestHelp with the application set up for widget tests.
BRIMVALE_TEST_MAIN(TestHelp)
#include "tst_help.moc"
