// The licence dialogs and the Projects list on other desktops: a dark palette,
// large fonts, a time zone far from UTC, the help key, and the environment
// handed to the programs the program starts.
#include "Application.h"
#include "ChildEnvironment.h"
#include "Controls.h"
#include "HtmlHelp.h"
#include "KeyStore.h"
#include "LicenseDialogs.h"
#include "MainForm.h"
#include "ModalResponder.h"
#include "PaletteColours.h"
#include "ProgramStyle.h"
#include "ProjectProperties.h"
#include "QuietStart.h"
#include "TestMain.h"
#include "UtcDates.h"
#include "WindowPixels.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <ctime>

namespace {
// The cheapest Argon2id libsodium allows: the dialogs, not the cost, are under test.
constexpr quint64 kOps = 1, kMem = 8192;

// QPalette built from a single colour works out the other roles from it; Base is set to the window
// colour too, so edits and lists sit on the background the contrast is measured against.
QPalette paletteOf(const QColor &window, const QColor &text)
{
    QPalette palette(window);  // buttons and the rest reckoned from the window's colour
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Text, text);
    return palette;
}

QColor over(const QColor &pixel, const QColor &background)
{
    const double a = pixel.alphaF();
    return QColor::fromRgbF(float(pixel.redF() * a + background.redF() * (1 - a)),
                            float(pixel.greenF() * a + background.greenF() * (1 - a)),
                            float(pixel.blueF() * a + background.blueF() * (1 - a)));
}

// The strongest contrast any pixel of the picture has against background: the
// colour of the text or the lines drawn, where they cover a whole pixel.
double strongestContrast(const QImage &picture, const QColor &background)
{
    // ARGB32 is not premultiplied, so the alpha and colour values that over() blends come out as
    // stored, whatever format the grab had.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // Starting at 1 means an empty picture, or one that is only background, yields 1 and fails any
    // threshold above it.
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = qMax(best, PaletteColours::Contrast(over(QColor::fromRgba(image.pixel(x, y)), background), background));
    return best;
}

// Keeps a picture of the window to look at, when BRIMVALE_ARTIFACTS names a folder.
void keepPicture(QWidget *window, const QString &name)
{
    // With the variable unset nothing is written; a failed save of the picture is not checked.
    const QString folder = qEnvironmentVariable("BRIMVALE_ARTIFACTS");
    if (!folder.isEmpty())
        window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Unlike the crash test's helper, a file that cannot be opened reads as an empty string.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// An empty zone unsets TZ so the system default applies again; tzset makes the C library read TZ
// anew, or local-time calls would keep the old zone.
void setTimeZone(const QByteArray &zone)
{
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

// Only the line and the two ids vary between rows; the issue and expiry values are fixed so the
// rows differ only where the test says.
HistoryEntry entry(int line, const QString &licenseId, const QString &keyId)
{
    HistoryEntry e;
    e.Line = line;
    e.LicenseId = licenseId;
    e.KeyId = keyId;
    e.Issued = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
    e.Expires = QDate(2027, 12, 1);
    return e;
}

// A Verification filled in by hand with the Expired verdict, so the report dialog can be shown
// without signing or checking a real licence.
Verification expiredLicence()
{
    LicenseContent c;
    c.LicenseId = QStringLiteral("3f2a9c1e-5b7d-4e8f-9a0b-1c2d3e4f5a6b");
    c.KeyId = QStringLiteral("9f86d081884c7d65");
    c.Issued = QDateTime(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
    c.Starts = QDate(2025, 1, 1);
    c.Expires = QDate(2025, 12, 31);
    c.ProductName = QStringLiteral("Widget Pro");
    c.Company = QStringLiteral("Acme Ltd");
    c.User = QStringLiteral("Jo Bloggs");
    Verification v;
    v.What = Verdict::Expired;
    v.Content = c;
    return v;
}
}

class TestDesktop : public QObject
{
    Q_OBJECT

    QPalette m_palette;
    QFont m_font;
    // Made anew in init for each test, so keys and files never carry from one test to the next.
    std::unique_ptr<QTemporaryDir> dir;

    QString keyDir() const { return dir->filePath(QStringLiteral("keys")); }
    void makeKey(const QString &name)
    {
        // The passphrase is "pw" and the Argon2id cost the lowest allowed, so creating a key costs
        // little time.
        KeyStore(keyDir()).Create(name, SecretBytes::FromUtf8(QStringLiteral("pw")), kOps, kMem);
    }

    std::unique_ptr<TFormMain> showMain()
    {
        // FormMain and the application's main form both point at the new window, so code that
        // looks up the main form finds it; cleanup clears FormMain because the unique_ptr destroys
        // the window when the test ends.
        PrepareQuietStart();
        auto main = std::make_unique<TFormMain>();
        FormMain = main.get();
        Application::SetMainForm(main.get());
        main->show();
        main->activateWindow();
        // A window that does not become active only warns; the tests that need focus check it
        // themselves.
        if (!QTest::qWaitForWindowActive(main.get()))
            qWarning("the main window did not become active");
        return main;
    }

private slots:
    void initTestCase()
    {
        // A help file name is set so F1 and help commands have something to open.
        Application::SetHelpFile(QStringLiteral("Brimvale System.chm"));
        // As the program does once its application object exists.
        ChildEnvironment::RouteDesktopOpenings();
        // Captured once, after the test framework has set up the application, so cleanup can
        // restore them.
        m_palette = QApplication::palette();
        m_font = QApplication::font();
    }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        // Keys made by makeKey go to this test's own folder.
        qputenv("BRIMVALE_KEY_DIR", keyDir().toUtf8());
    }
    void cleanup()
    {
        // A test that changes the palette or font cannot leave it for the next one.
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
        FormMain = nullptr;
    }

    // --- Dark themes ---------------------------------------------------------

    void errorTextReadsOnLightAndDarkPalettes_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(0xef, 0xef, 0xef) << QColor(Qt::black);
        QTest::newRow("dark") << QColor(0x35, 0x35, 0x35) << QColor(0xf0, 0xf0, 0xf0);
        QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black);
    }
    void errorTextReadsOnLightAndDarkPalettes()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QApplication::setPalette(paletteOf(window, text));
        QCOMPARE(QApplication::palette().color(QPalette::Window), window);
        // 4.5:1 is the WCAG level for normal text; the palette's error colour is checked before
        // any drawing.
        QVERIFY(PaletteColours::Contrast(PaletteColours::ErrorText(QApplication::palette()), window) >= 4.5);

        // The three dialogs share CheckedDialog, so each shows its problem through the same
        // ShowProblem call.
        NewKeyDialog newKey(nullptr, {});
        PassphraseDialog unlock(nullptr, QStringLiteral("main"));
        ChangePassphraseDialog change(nullptr, QStringLiteral("main"));
        for (CheckedDialog *dialog : std::initializer_list<CheckedDialog *>{&newKey, &unlock, &change}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            dialog->ShowProblem(QStringLiteral("The passphrase is wrong. WMW"));
            auto *problem = Control<QLabel>(*dialog, "LabelProblem");
            QVERIFY(problem->isVisible());
            // The rendered label is measured rather than its palette, so a colour set some other
            // way would still be caught.
            const double contrast = strongestContrast(problem->grab().toImage(), window);
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(dialog->objectName()).arg(contrast)));
            // Names the picture after the dialog and the data tag, for instance the dialog's name
            // followed by "-dark".
            keepPicture(dialog, dialog->objectName() + QLatin1Char('-') + QLatin1String(QTest::currentDataTag()));
            dialog->hide();
        }
    }

    void errorTextFollowsAPaletteChangedWhileShown()
    {
        NewKeyDialog dialog(nullptr, {});
        dialog.show();
        dialog.ShowProblem(QStringLiteral("The two passphrases differ."));
        auto *problem = Control<QLabel>(dialog, "LabelProblem");
        const QColor dark(0x30, 0x30, 0x30);
        QApplication::setPalette(paletteOf(dark, Qt::white));
        // The palette is changed while the dialog is shown; QTRY_VERIFY waits for the label to
        // take in the change before its colour is measured.
        QTRY_VERIFY(PaletteColours::Contrast(problem->palette().color(QPalette::WindowText), dark) >= 4.5);
        QVERIFY(strongestContrast(problem->grab().toImage(), dark) >= 4.5);
    }

    // The dock's float and close buttons and the tool bar's overflow arrow, on
    // a dark palette: at least 3:1 against the window, the level for pictures.
    void dockButtonsAndOverflowArrowShowOnADarkPalette()
    {
        // The application takes ownership of the style; ProgramStyle is what draws the buttons
        // measured here.
        QApplication::setStyle(new ProgramStyle);
        const QColor window(0x35, 0x35, 0x35);
        QApplication::setPalette(paletteOf(window, QColor(0xf0, 0xf0, 0xf0)));
        QMainWindow main;
        auto *dock = new QDockWidget(QStringLiteral("Projects"), &main);
        dock->setWidget(new QLabel(QStringLiteral("rows")));
        main.addDockWidget(Qt::LeftDockWidgetArea, dock);
        QToolBar *bar = main.addToolBar(QStringLiteral("Tools"));
        // Thirty commands cannot fit in a window 400 pixels wide, so the tool bar shows its
        // overflow button.
        for (int i = 0; i < 30; ++i)
            bar->addAction(QStringLiteral("Command %1").arg(i));
        main.setCentralWidget(new QLabel(QStringLiteral("centre")));
        main.resize(400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // These are the object names Qt gives the dock's float and close buttons and the tool
        // bar's extension button.
        const QList<QAbstractButton *> buttons{
            Control<QAbstractButton>(*dock, "qt_dockwidget_floatbutton"),
            Control<QAbstractButton>(*dock, "qt_dockwidget_closebutton"),
            Control<QAbstractButton>(*bar, "qt_toolbar_ext_button")};
        for (QAbstractButton *button : buttons) {
            QVERIFY2(button->isVisible(), qPrintable(button->objectName()));
            // The icon is drawn at 16 pixels and measured against the window colour, since these
            // buttons show a picture, not text.
            const double contrast = strongestContrast(button->icon().pixmap(16).toImage(), window);
            QVERIFY2(contrast >= 3, qPrintable(QStringLiteral("%1: %2:1").arg(button->objectName()).arg(contrast)));
        }
        keepPicture(&main, QStringLiteral("dock-and-toolbar-dark"));
    }

    // --- What the program hands on ----------------------------------------------

    void startedProgramsGetTheEnvironmentWithoutTheProgramsOwnSetting()
    {
        // Set as the program sets it, before the application object (main() below).
        QCOMPARE(qgetenv("QT_XCB_NO_MITSHM"), QByteArray("1"));
        // A desktop's opener that writes down the environment it got.
        const QString bin = dir->filePath(QStringLiteral("bin"));
        // The fake opener lives in its own folder, which is put first on PATH below.
        QVERIFY(QDir().mkpath(bin));
        const QString seen = dir->filePath(QStringLiteral("seen.txt"));
        QFile opener(bin + QStringLiteral("/xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        // The script writes to a ".part" file and renames it when done, so the file the test waits
        // for only appears once it is complete.
        opener.write(QStringLiteral("#!/bin/sh\nenv > \"%1.part\"\necho \"url=$1\" >> \"%1.part\"\nmv \"%1.part\" \"%1\"\n")
                         .arg(seen)
                         .toUtf8());
        opener.close();
        // Owner execute permission lets the shell run it as a program.
        QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        // The guard puts PATH back on every way out of the test, a failed QVERIFY included.
        const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });

        // As Qt's own openings come, through QDesktopServices.
        QVERIFY(QDesktopServices::openUrl(QUrl::fromLocalFile(dir->path())));
        // Waits up to ten seconds for the opener, started in the background, to finish.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(seen), 10000);
        const QStringList environment = readAll(seen).split(QLatin1Char('\n'));
        // The URL line shows the file came from this opening; HOME shows ordinary variables pass
        // through.
        QVERIFY(environment.contains(QStringLiteral("url=") + QUrl::fromLocalFile(dir->path()).toString()));
        QVERIFY(environment.contains(QStringLiteral("HOME=") + qEnvironmentVariable("HOME")));
        for (const QString &line : environment) {
            // The program's own settings must not reach programs it starts.
            QVERIFY2(!line.startsWith(QLatin1String("QT_XCB_NO_MITSHM=")), qPrintable(line));
            QVERIFY2(!line.startsWith(QLatin1String("BRIMVALE_OWN_ENVIRONMENT=")), qPrintable(line));
        }
        // The program itself, and so the help viewer it starts, keeps it.
        QCOMPARE(qgetenv("QT_XCB_NO_MITSHM"), QByteArray("1"));
        // What the user set is the user's: handed on as it came.
        qputenv("BRIMVALE_USERS_OWN", "kept");
        ChildEnvironment::SetForThisProgram("BRIMVALE_USERS_OWN", "changed");
        // Setting a value for the program itself leaves the user's value as the one other programs
        // get.
        QCOMPARE(ChildEnvironment::ForOtherPrograms().value(QStringLiteral("BRIMVALE_USERS_OWN")), QStringLiteral("kept"));
        qunsetenv("BRIMVALE_USERS_OWN");
    }

    // --- Time zones -----------------------------------------------------------------

    void startsDefaultsToTheUtcDateAndSaysSo_data()
    {
        QTest::addColumn<QByteArray>("zone");
        // At +14 the local date is ahead of UTC from 10:00 UTC on, at -12 behind it before 12:00
        // UTC, so at any hour at least one row tests a differing date.
        QTest::newRow("UTC+14") << QByteArray("Pacific/Kiritimati");
        // Etc/GMT+12 is twelve hours behind UTC; in the POSIX-style Etc names the sign is
        // reversed.
        QTest::newRow("UTC-12") << QByteArray("Etc/GMT+12");
    }
    void startsDefaultsToTheUtcDateAndSaysSo()
    {
        QFETCH(QByteArray, zone);
        const QByteArray before = qgetenv("TZ");
        // Whether TZ was set is kept apart from its value, so an unset TZ is put back unset.
        const bool wasSet = qEnvironmentVariableIsSet("TZ");
        setTimeZone(zone);
        const auto restore = qScopeGuard([&] { setTimeZone(wasSet ? before : QByteArray()); });
        IssueLicenseDialog dialog(nullptr, QStringLiteral("Widget Pro"), {QStringLiteral("main")}, QString());
        const QDate utc = QDateTime::currentDateTimeUtc().date();
        auto *starts = Control<QDateEdit>(dialog, "DateStarts");
        // The start date defaults to the UTC date, not the local one.
        QCOMPARE(starts->date(), utc);
        for (const char *note : {"LabelStartsUtc", "LabelExpiresUtc"})
            QCOMPARE(Control<QLabel>(dialog, note)->text(), QStringLiteral("UTC"));
        QVERIFY(starts->accessibleDescription().contains(QLatin1String("UTC")));
        dialog.show();
        QVERIFY(Control<QLabel>(dialog, "LabelStartsUtc")->isVisible());
        keepPicture(&dialog, QStringLiteral("IssueLicense"));
        // The case that matters: here and now the local date is another one.
        if (QDate::currentDate() == utc)
            QSKIP("at this hour the local date in this zone is the UTC date");
        QVERIFY(starts->date() != QDate::currentDate());
    }

    // --- Words and help -----------------------------------------------------------

    void saveQuestionNamesTheFile_data()
    {
        QTest::addColumn<bool>("neverSaved");
        QTest::addColumn<QString>("named");
        // A project never saved is named in words; a saved one by its file name in quotes.
        QTest::newRow("never saved") << true << "the new project";
        QTest::newRow("saved, then changed") << false << "\"p.lpj\"";
    }
    void saveQuestionNamesTheFile()
    {
        QFETCH(bool, neverSaved);
        QFETCH(QString, named);
        makeKey(QStringLiteral("main"));
        auto main = showMain();
        if (neverSaved) {
            main->ActionNewExecute();
        } else {
            TLicFile lic;
            lic.SetHostProductName(QStringLiteral("Widget Pro"));
            lic.SaveToFile(dir->filePath(QStringLiteral("p.lpj")));
            QVERIFY(main->OpenProjectInNewWindow(dir->filePath(QStringLiteral("p.lpj"))));
        }
        TFormProjectProperties *window = main->ActiveProjectWindow();
        // Editing a field makes the project unsaved, so issuing a licence asks about saving first.
        Control<QLineEdit>(*window, "EditCoName")->setText(QStringLiteral("Changed"));
        ModalResponder responder;
        // Two answers in order: No to the save question, then Ok to the message that follows.
        responder.ThenPress(QMessageBox::No);
        responder.ThenPress(QMessageBox::Ok);
        Control<QAction>(*main, "ActionIssueLicense")->trigger();
        // No answer left over means both boxes appeared; both their texts are then checked.
        QCOMPARE(responder.Pending(), 0);
        QCOMPARE(responder.Texts.size(), 2);
        for (const QString &text : std::as_const(responder.Texts)) {
            QVERIFY2(text.contains(named), qPrintable(text));
            // The texts name the project, not the window's title or its type.
            QVERIFY2(!text.contains(QLatin1String("License File Properties")), qPrintable(text));
            QVERIFY2(!text.contains(QLatin1String("License Project\"")), qPrintable(text));
        }
    }

    void f1OpensTheDialogsTopic()
    {
        makeKey(QStringLiteral("main"));
        NewKeyDialog newKey(nullptr, {});
        PassphraseDialog unlock(nullptr, QStringLiteral("main"));
        ChangePassphraseDialog change(nullptr, QStringLiteral("main"));
        IssueLicenseDialog issue(nullptr, QStringLiteral("Widget Pro"), {QStringLiteral("main")}, QString());
        IssuedLicensesDialog issued(nullptr, QStringLiteral("p"), {}, {}, QStringLiteral("p.lic"));
        LicenseReportDialog report(nullptr, QStringLiteral("/tmp/expired.lic"), expiredLicence());
        const QList<QPair<QDialog *, QString>> dialogs{
            {&newKey, QStringLiteral("/signing_key_dialogs.htm")}, {&unlock, QStringLiteral("/signing_key_dialogs.htm")},
            {&change, QStringLiteral("/signing_key_dialogs.htm")}, {&issue, QStringLiteral("/issue_license.htm")},
            {&issued, QStringLiteral("/issued_licenses.htm")},     {&report, QStringLiteral("/license_verdict.htm")}};
        for (const auto &[dialog, topic] : dialogs) {
            dialog->show();
            dialog->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            // F1 goes to whatever has focus, or to the dialog itself when nothing does.
            QWidget *focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QTest::keyClick(focus, Qt::Key_F1);
            HelpViewerLink::Answer answer;
            QVERIFY2(HelpViewerLink::TakeAnswer(&answer, 20000), qPrintable(dialog->objectName()));
            QVERIFY2(answer.Shown, qPrintable(answer.Text));
            // Each dialog must open its own topic, not a general one.
            QCOMPARE(answer.Text, topic);
            dialog->hide();
        }
    }

    void projectsListHasAWayToItsTopic()
    {
        auto main = showMain();
        Control<QAction>(*main, "ActionProjectsList")->trigger();
        auto *view = Control<QWidget>(*main, "ProjectsView");
        QAction *help = nullptr;
        // Searches the list's context-menu actions by object name; with several matches the last
        // is kept.
        for (QAction *action : view->actions())
            if (action->objectName() == QLatin1String("ActionHelpTopic"))
                help = action;
        QVERIFY2(help, "no help command in the list's context menu");
        help->trigger();
        HelpViewerLink::Answer answer;
        QVERIFY(HelpViewerLink::TakeAnswer(&answer, 20000));
        QCOMPARE(answer.Text, QStringLiteral("/projects_list.htm"));
    }

    // --- Screen readers, what needs no bus ---------------------------------------------

    void verdictOpensFirstAndItsIdsAreReachedWithTab()
    {
        LicenseReportDialog report(nullptr, QStringLiteral("/tmp/expired.lic"), expiredLicence());
        report.show();
        report.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&report));
        // The verdict takes focus when the report opens, so it is read first.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("LabelVerdict"));
        QStringList reached;
        // Once round, back to the verdict.
        for (int i = 0; i < 40 && !reached.contains(QStringLiteral("LabelVerdict")); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget()->objectName();
        }
        for (const char *name : {"LabelLicenseId", "LabelKeyId", "LabelExpires", "ButtonClose"})
            QVERIFY2(reached.contains(QLatin1String(name)), qPrintable(reached.join(QLatin1Char(' '))));
        // Enter still closes, from the verdict.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("LabelVerdict"));
        // Return pressed on the verdict closes the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!report.isVisible());
    }

    void wrongOldPassphraseGoesBackToItsField()
    {
        makeKey(QStringLiteral("main"));
        auto main = showMain();
        ModalResponder responder;
        QString focusAfter, problem;
        // The first dialog gets a wrong old passphrase and matching new ones, with focus left in
        // the repeat field before Change is pressed.
        responder.Then([](QWidget *d) {
            Control<QLineEdit>(*d, "EditOldPassphrase")->setText(QStringLiteral("not it"));
            Control<QLineEdit>(*d, "EditPassphrase")->setText(QStringLiteral("new"));
            auto *repeat = Control<QLineEdit>(*d, "EditRepeat");
            repeat->setText(QStringLiteral("new"));
            // Typed last, as a user does before Change.
            repeat->setFocus();
            Control<QPushButton>(*d, "ButtonOk")->click();
        });
        // The same dialog stays open after the failure, so the second step reads its problem and
        // focus, then closes it.
        responder.Then([&](QWidget *d) {
            problem = Control<QLabel>(*d, "LabelProblem")->text();
            focusAfter = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            qobject_cast<QDialog *>(d)->reject();
        });
        Control<QAction>(*main, "ActionChangePassphrase")->trigger();
        QCOMPARE(responder.Pending(), 0);
        QVERIFY2(problem.contains(QLatin1String("wrong")), qPrintable(problem));
        // Focus moves back to the field that was wrong, not the one typed in last.
        QCOMPARE(focusAfter, QStringLiteral("EditOldPassphrase"));
    }

    // --- Large fonts -------------------------------------------------------------------

    void largeFonts_data()
    {
        QTest::addColumn<int>("dpi");
        // 144 and 192 dpi are 150% and 200% of the 96 dpi the fonts are scaled from.
        QTest::newRow("144 dpi") << 144;
        QTest::newRow("192 dpi") << 192;
    }

    void issuedLicensesShowEveryColumnWhole_data() { largeFonts_data(); }
    void issuedLicensesShowEveryColumnWhole()
    {
        QFETCH(int, dpi);
        QFont large = m_font;
        // The point size is scaled by dpi over 96; 9 points at 144 dpi gives 13.5.
        large.setPointSizeF(QFontInfo(m_font).pointSizeF() * dpi / 96);
        QApplication::setFont(large);
        const QVector<HistoryEntry> entries{entry(3, QStringLiteral("3f2a9c1e-5b7d-4e8f-9a0b-1c2d3e4f5a6b"), QStringLiteral("9f86d081884c7d65")),
                                            entry(1, QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), QStringLiteral("9f86d081884c7d65"))};
        IssuedLicensesDialog dialog(nullptr, QStringLiteral("acme"), entries, {}, QStringLiteral("acme.lic"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        keepPicture(&dialog, QStringLiteral("IssuedLicenses-%1dpi").arg(dpi));
        auto *list = Control<QTreeWidget>(dialog, "ListIssued");
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        for (int column = 0; column < list->columnCount(); ++column) {
            // A column needs the wider of its contents and its header text.
            const int needed = qMax(static_cast<const QAbstractItemView *>(list)->sizeHintForColumn(column),
                                    list->header()->sectionSizeHint(column));
            QVERIFY2(list->columnWidth(column) >= needed,
                     qPrintable(QStringLiteral("column %1: %2 < %3").arg(column).arg(list->columnWidth(column)).arg(needed)));
        }
        // The last column ends inside the view.
        QVERIFY(list->header()->sectionViewportPosition(4) + list->columnWidth(4) <= list->viewport()->width());
    }

    void keyChooserHoldsItsTitle_data() { largeFonts_data(); }
    void keyChooserHoldsItsTitle()
    {
        QFETCH(int, dpi);
        QFont large = m_font;
        large.setPointSizeF(QFontInfo(m_font).pointSizeF() * dpi / 96);
        QApplication::setFont(large);
        makeKey(QStringLiteral("a"));
        makeKey(QStringLiteral("b"));
        auto main = showMain();
        ModalResponder responder;
        int width = 0, titleWidth = 0, buttonsWidth = 0;
        responder.Then([&](QWidget *d) {
            QFont bold = d->font();
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            // The title bar draws its title in bold, so the bold font is used to measure it.
            titleWidth = metrics.horizontalAdvance(d->windowTitle());
            // An icon and three title bar buttons, each at least as wide as a line is high.
            buttonsWidth = 4 * metrics.height();
            width = d->width();
            qobject_cast<QDialog *>(d)->reject();
        });
        Control<QAction>(*main, "ActionChangePassphrase")->trigger();
        QCOMPARE(responder.Pending(), 0);
        // The dialog must be wide enough for its whole title beside the title bar's buttons.
        QVERIFY2(width >= titleWidth + buttonsWidth,
                 qPrintable(QStringLiteral("%1 < %2 + %3").arg(width).arg(titleWidth).arg(buttonsWidth)));
    }
};

int main(int argc, char **argv)
{
    TestDesktop test;
    // As the program starts: its own setting of the environment made before the application.
    return RunIsolatedTest(argc, argv, &test, [] {
        // A screen as large as those that come with 144 and 192 dpi (the
        // virtual one is 800 pixels wide), for the dialogs that grow with their text.
        const QString screen = qEnvironmentVariable("BRIMVALE_SOURCE_DIR") + QStringLiteral("/tests/desktop/large_screen.json");
        // The large screen is only used when the file exists and the platform is plain offscreen,
        // leaving any other choice alone.
        if (QFile::exists(screen) && qgetenv("QT_QPA_PLATFORM") == "offscreen")
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen));
        // Cleared here so the value 1 that the environment test finds comes from the program's own
        // start-up setting, not from the shell.
        qunsetenv("QT_XCB_NO_MITSHM");
        SendWindowPixelsOverConnection();
    });
}
#include "tst_desktop.moc"
