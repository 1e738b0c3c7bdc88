#include "Application.h"
#include "ChmFile.h"
#include "HelpPopup.h"
#include "HelpViewer.h"
#include "MainForm.h"
#include "ModalResponder.h"
#include "Options.h"
#include "OptionsDlg.h"
#include "ProjectProperties.h"
#include "Resources.h"
#include "QuietStart.h"
#include "TestMain.h"
#include "ui_OptionsDlg.h"
#include "ui_ProjectProperties.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QtEndian>

namespace {
QString helpFile() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Brimvale System.chm"); }

// A right click at pos inside control, as the window system delivers it.
void rightClick(QWidget *control, const QPoint &pos)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, control->mapToGlobal(pos));
    QApplication::sendEvent(control, &event);
}

// The pop-up's text, and whether its top centre sits at control's top centre.
void verifyPopupAt(QWidget *control, int textId)
{
    HelpPopup *popup = HelpPopup::Current();
    QVERIFY2(popup && popup->isVisible(), qPrintable(control->objectName()));
    QCOMPARE(popup->text(), Resources::LoadString(textId));
    const QPoint expected = control->parentWidget()->mapToGlobal(QPoint(control->x() + control->width() / 2, control->y()));
    const QRect shown = popup->geometry();
    QCOMPARE(shown.top(), expected.y());
    QVERIFY2(qAbs(shown.left() + shown.width() / 2 - expected.x()) <= 1,
             qPrintable(QStringLiteral("%1: %2 vs %3").arg(control->objectName()).arg(shown.center().x()).arg(expected.x())));
    popup->close();
}
}

class TestHelp : public QObject
{
    Q_OBJECT
    std::unique_ptr<TFormMain> main;
    std::unique_ptr<TFormOptions> options;

private slots:
    void initTestCase()
    {
        Application::SetHelpFile(QStringLiteral("Brimvale System.chm"));
        Application::SetTitle(QStringLiteral("Brimvale License Manager"));
        PrepareQuietStart();
        main = std::make_unique<TFormMain>();
        FormMain = main.get();
        Application::SetMainForm(main.get());
        options = std::make_unique<TFormOptions>(main.get());
        FormOptions = options.get();
        main->setGeometry(150, 120, 1000, 800);
        main->show();
    }
    void cleanupTestCase()
    {
        options.reset();
        main.reset();
        delete HelpViewer::Existing();
    }

    void theBuiltFileMapsTheContextIds_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("topic");
        QTest::newRow("General page") << 3501 << "/general_page.htm";
        QTest::newRow("options dialog") << 3510 << "/options.htm";
        QTest::newRow("project window") << 3513 << "/project_window.htm";
        QTest::newRow("no such id") << 42 << "";
    }
    void theBuiltFileMapsTheContextIds()
    {
        QFETCH(int, id);
        QFETCH(QString, topic);
        ChmFile chm;
        QVERIFY(chm.Open(helpFile()));
        QCOMPARE(chm.TopicForContext(quint32(id)), topic);
        QCOMPARE(chm.System().DefaultTopic, QStringLiteral("index.htm"));
        const auto contents = chm.Contents();
        QCOMPARE(contents.size(), 1);
        QVERIFY(contents[0].Children.size() >= 6);
        QByteArray page;
        QVERIFY(chm.Read(QStringLiteral("/images/tip.png"), &page));
        QVERIFY(page.startsWith("\x89PNG"));
    }

    void topicPathsOfAnotherMachineResolve()
    {
        QCOMPARE(ChmFormat::TopicCandidates(QStringLiteral("/home/build/help/work/a.htm")),
                 QStringList({"/home/build/help/work/a.htm", "/build/help/work/a.htm", "/help/work/a.htm",
                              "/work/a.htm", "/a.htm"}));
        QCOMPARE(ChmFormat::TopicCandidates(QStringLiteral("C:\\help\\b.htm")),
                 QStringList({"/C:/help/b.htm", "/help/b.htm", "/b.htm"}));
        QByteArray ivb(4 + 16, '\0');
        const QByteArray strings("\0/x/one.htm\0/two.htm\0", 21);
        qToLittleEndian<quint32>(16, ivb.data());
        qToLittleEndian<quint32>(3501, ivb.data() + 4);
        qToLittleEndian<quint32>(1, ivb.data() + 8);
        qToLittleEndian<quint32>(3510, ivb.data() + 12);
        qToLittleEndian<quint32>(999, ivb.data() + 16);  // points outside: dropped
        const auto map = ChmFormat::ParseContextMap(ivb, strings);
        QCOMPARE(map.value(3501), QStringLiteral("/x/one.htm"));
        QVERIFY(!map.contains(3510));
    }

    void toolButtonPopUps()
    {
        QVERIFY(!main->ToolButtonSave->isEnabled());  // a disabled button explains itself too
        const std::pair<QToolButton *, int> buttons[] = {{main->ToolButtonNew, 1702}, {main->ToolButtonOpen, 1703},
                                                          {main->ToolButtonSave, 1704}, {main->ToolButtonOptions, 1707},
                                                          {main->ToolButtonHelp, 1701}};
        for (const auto &[button, id] : buttons) {
            rightClick(button, QPoint(button->width() - 2, button->height() - 2));
            verifyPopupAt(button, id);
        }
    }

    void optionsDialogPopUpsAndHelp()
    {
        options->OptionsToControls();
        options->show();
        options->move(300, 200);
        const std::pair<QWidget *, int> boxes[] = {{options->ui()->GroupBox4, 1734}, {options->ui()->GroupBox2, 1735},
                                                    {options->ui()->GroupBox3, 1736}};
        for (const auto &[box, id] : boxes) {
            rightClick(box, QPoint(box->width() / 3, box->height() - 3));  // the lower part of the box
            verifyPopupAt(box, id);
        }
        // A right click on a check box inside a group reaches the group.
        rightClick(options->ui()->CheckBoxShowTipsOnStartUp, QPoint(3, 3));
        verifyPopupAt(options->ui()->GroupBox4, 1734);

        QTemporaryDir elsewhere;
        QDir::setCurrent(elsewhere.path());
        options->ui()->ButtonHelp->click();
        QCOMPARE(HelpViewer::Instance()->CurrentTopic(), QStringLiteral("/options.htm"));
        QCOMPARE(QDir::currentPath(), Application::ExeDir());
        QVERIFY(options->isVisible());
        options->hide();
    }

    void projectWindowPopUpsFollowTheWindow()
    {
        main->ActionNewExecute();
        TFormProjectProperties *w = main->ActiveProjectWindow();
        auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        for (const QPoint &at : {QPoint(0, 0), QPoint(180, 60)}) {
            frame->move(at);
            const std::pair<QWidget *, int> boxes[] = {{w->ui->GroupBox14, 1708}, {w->ui->GroupBox1, 1709},
                                                        {w->ui->GroupBox8, 1710}};
            for (const auto &[box, id] : boxes) {
                rightClick(box, QPoint(box->width() / 2, box->height() - 4));
                verifyPopupAt(box, id);
            }
        }
        frame->close();

        // Not under the main window: no pop-up.
        QWidget stranger;
        TFormProjectProperties orphan(&stranger);
        orphan.GroupBox8ContextPopup();
        QVERIFY(!HelpPopup::Current());
    }

    void popUpClosesOnAKeyOrAClick()
    {
        main->ShowHelpPopup(1701, main->ToolButtonHelp);
        QPointer<HelpPopup> popup = HelpPopup::Current();
        QVERIFY(popup);
        QTest::keyClick(popup, Qt::Key_A);
        QTRY_VERIFY(!popup);
        main->ShowHelpPopup(1702, main->ToolButtonNew);
        popup = HelpPopup::Current();
        QTest::mouseClick(popup, Qt::LeftButton);
        QTRY_VERIFY(!popup);
        // An id without a text gives an empty pop-up, quietly.
        main->ShowHelpPopup(4242, main->ToolButtonNew);
        QVERIFY(HelpPopup::Current());
        QCOMPARE(HelpPopup::Current()->text(), QString());
        HelpPopup::Current()->close();
    }

    void helpCommandShowsContentsOrThePage()
    {
        QTemporaryDir elsewhere;
        QDir::setCurrent(elsewhere.path());
        main->ActionHelp->trigger();
        HelpViewer *viewer = HelpViewer::Existing();
        QVERIFY(viewer && viewer->isVisible());
        QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/index.htm"));
        QCOMPARE(QDir::currentPath(), Application::ExeDir());
        QVERIFY(viewer->ContentsTree()->topLevelItemCount() > 0);
        QVERIFY(viewer->Browser()->toPlainText().contains(QLatin1String("License Projects")));

        main->ActionNewExecute();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        QTest::keyClick(main.get(), Qt::Key_F1);
        QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/general_page.htm"));
        QCOMPARE(viewer->ContentsTree()->currentItem()->text(0), QStringLiteral("The General page"));

        // Links inside the file, and back.
        viewer->Browser()->setSource(viewer->Browser()->source().resolved(QUrl(QStringLiteral("project_files.htm"))));
        QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/project_files.htm"));
        viewer->Browser()->backward();
        QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/general_page.htm"));
        qobject_cast<QMdiSubWindow *>(main->ActiveProjectWindow()->parentWidget())->close();
    }

    void projectWindowHelpUsesTheCurrentFolder()
    {
        main->ActionNewExecute();
        TFormProjectProperties *w = main->ActiveProjectWindow();
        QDir::setCurrent(Application::ExeDir());
        w->ui->ButtonPropertiesHelp->click();
        QCOMPARE(HelpViewer::Existing()->CurrentTopic(), QStringLiteral("/project_window.htm"));

        QTemporaryDir elsewhere;
        QDir::setCurrent(elsewhere.path());
        ModalResponder responder;
        responder.ThenPress(QMessageBox::Ok);
        w->ui->ButtonPropertiesHelp->click();
        QCOMPARE(responder.Texts, QStringList({"Cannot open the help file \"Brimvale System.chm\"."}));
        QCOMPARE(QDir::currentPath(), QDir(elsewhere.path()).canonicalPath());
        qobject_cast<QMdiSubWindow *>(w->parentWidget())->close();
    }

    void damagedFilesAndMissingTopicsAreReported()
    {
        QTemporaryDir dir;
        QFile original(helpFile());
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        const std::pair<QString, QByteArray> files[] = {
            {QStringLiteral("empty.chm"), QByteArray()},
            {QStringLiteral("text.chm"), QByteArray("not a help file")},
            {QStringLiteral("truncated.chm"), bytes.left(bytes.size() / 3)},
            {QStringLiteral("header-only.chm"), bytes.left(0x60)},
        };
        for (const auto &[name, content] : files) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
            f.close();
            ModalResponder responder;
            responder.ThenPress(QMessageBox::Ok);
            responder.ThenPress(QMessageBox::Ok);
            HtmlHelp(main.get(), f.fileName(), HH_HELP_CONTEXT, 3501);
            HtmlHelp(main.get(), f.fileName(), HH_DISPLAY_TOC, 0);
            QTest::qWait(20);
            for (const QString &text : responder.Texts)
                QVERIFY2(text.startsWith(QLatin1String("Cannot open the help file")) || text.contains(QLatin1String("no topic")),
                         qPrintable(text));
        }
        ModalResponder responder;
        responder.ThenPress(QMessageBox::Ok);
        HtmlHelp(main.get(), helpFile(), HH_HELP_CONTEXT, 9999);
        QCOMPARE(responder.Texts, QStringList({QStringLiteral("The help file \"%1\" has no topic for context id 9999.").arg(helpFile())}));
    }
};

BRIMVALE_TEST_MAIN(TestHelp)
#include "tst_help.moc"
