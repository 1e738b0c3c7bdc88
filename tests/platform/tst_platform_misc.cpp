/*
 * Tests of assorted platform helpers: the caret blink control, file-name, copy and read rules with
 * their messages, the replace question, and date and clock text in many locales. They also cover
 * file dialog filters and start folders, messages for thrown errors, locating the program's own
 * files, the termination signal and Shift+F10. Each test drives one helper directly, mostly with
 * real files in a QTemporaryDir that is removed when the test ends, and compares the result with
 * literal values. Data-driven tests pair a _data function, whose rows are read back through
 * QFETCH, with the test of the same name.
 */
#include "Application.h"
#include "CaretBlink.h"
#include "Exception.h"
#include "DateTimeToStr.h"
#include "FileDialogs.h"
#include "Files.h"
#include "KeyboardContextMenu.h"
#include "ErrorText.h"
#include "ModalResponder.h"
#include "TestMain.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>

namespace {
// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Adds 1 for each paint event and 0 for any other; false passes every event on unchanged.
        paints += event->type() == QEvent::Paint;
        return false;
    }
};
}

class TestPlatformMisc : public QObject
{
    Q_OBJECT

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // QVERIFY here records a failure and returns from this helper only, so the calling test
        // goes on and fails at its own comparisons.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as <missing>, which no test writes, so a comparison
        // shows the failure instead of an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void caretBlinksOnlyWhileTheUserWorks()
    {
        // Qt's flash time is one full on-and-off cycle, so 200 makes the caret toggle about every
        // 100 ms.
        QApplication::setCursorFlashTime(200);
        CaretBlink blink(400);
        QLineEdit edit;
        edit.show();
        QApplication::setActiveWindow(&edit);
        edit.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        PaintCounter counter;
        edit.installEventFilter(&counter);

        QTest::qWait(300);
        // 300 ms at that rate leaves room for at least two caret repaints.
        QVERIFY2(counter.paints >= 2, "the caret blinks at first");
        // Without input, blinking stops on its own, and the application's flash time then reads 0.
        QTRY_VERIFY(!blink.isBlinking());
        QCOMPARE(QApplication::cursorFlashTime(), 0);
        // A short wait lets any last repaint pass before counting starts; 400 quiet milliseconds
        // then show a steady caret.
        QTest::qWait(50);
        counter.paints = 0;
        QTest::qWait(400);
        QCOMPARE(counter.paints, 0);

        // A key press restarts blinking and brings back the 200 ms flash time.
        QTest::keyClick(&edit, Qt::Key_A);
        QVERIFY(blink.isBlinking());
        QCOMPARE(QApplication::cursorFlashTime(), 200);
        counter.paints = 0;
        QTest::qWait(300);
        QVERIFY2(counter.paints >= 2, "a key press makes it blink again");
    }

    void fileNameRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("withLpj");
        QTest::newRow("plain") << "/a/b/file.txt" << "file.txt" << ".txt" << "/a/b/file.lpj";
        QTest::newRow("no extension") << "/a/b/file" << "file" << "" << "/a/b/file.lpj";
        QTest::newRow("period in folder") << "/a/v1.2/file" << "file" << "" << "/a/v1.2/file.lpj";
        // Only the last period counts: x.tar.gz keeps .tar and has .gz replaced.
        QTest::newRow("two periods") << "x.tar.gz" << "x.tar.gz" << ".gz" << "x.tar.lpj";
        QTest::newRow("capital LPJ") << "/p/Q.LPJ" << "Q.LPJ" << ".LPJ" << "/p/Q.lpj";
        // Only a forward slash separates folders, so the last period here lies inside the name and
        // the extension is .c\d.
        QTest::newRow("backslash is a character") << "/p/a\\b.c\\d" << "a\\b.c\\d" << ".c\\d" << "/p/a\\b.lpj";
        // A colon has no meaning: C:name has neither a period nor a slash, so all of it is the
        // name.
        QTest::newRow("colon is a character") << "C:name" << "C:name" << "" << "C:name.lpj";
        QTest::newRow("trailing period") << "/p/name." << "name." << "." << "/p/name.lpj";
        // A leading period also starts an extension, so .hidden is all extension and the changed
        // name keeps only the folder.
        QTest::newRow("hidden file") << "/p/.hidden" << ".hidden" << ".hidden" << "/p/.lpj";
        // Empty input gives empty parts, and changing its extension yields just .lpj.
        QTest::newRow("empty") << "" << "" << "" << ".lpj";
    }
    void fileNameRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QFETCH(QString, ext);
        QFETCH(QString, withLpj);
        QCOMPARE(Files::ExtractFileName(name), fileName);
        QCOMPARE(Files::ExtractFileExt(name), ext);
        QCOMPARE(Files::ChangeFileExt(name, QStringLiteral(".lpj")), withLpj);
    }

    void copyNeverHarmsItsSource()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("p.lpj"));
        const QString target = dir.filePath(QStringLiteral("p.BAK"));
        writeFile(source, "new");
        writeFile(target, "old backup");
        // An existing target is overwritten with the source's bytes.
        QVERIFY(Files::CopyFileReplacing(source, target));
        QCOMPARE(readFile(target), QByteArray("new"));
        // Onto itself: nothing changes.
        QVERIFY(Files::CopyFileReplacing(source, source));
        QCOMPARE(readFile(source), QByteArray("new"));
        // A failing copy leaves the old target whole.
        QVERIFY(!Files::CopyFileReplacing(dir.filePath(QStringLiteral("missing")), target));
        QCOMPARE(readFile(target), QByteArray("new"));
        // A target in a folder that does not exist fails, and the source stays.
        QVERIFY(!Files::CopyFileReplacing(source, dir.filePath(QStringLiteral("no/such/folder/x"))));
        QVERIFY(Files::FileExists(source));
        // FileExists is false for a folder and for an empty name.
        QVERIFY(!Files::FileExists(dir.path()));
        QVERIFY(!Files::FileExists(QString()));
    }

    // The one "replace?" question: asked about anything at the name (a link
    // to nowhere too), never about nothing or a folder; only Yes replaces.
    void replaceQuestion_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("asked");
        QTest::newRow("nothing") << "nothing" << false;
        QTest::newRow("file") << "file" << true;
        QTest::newRow("link to a file") << "link" << true;
        QTest::newRow("link to nowhere") << "dangling" << true;
        QTest::newRow("folder") << "folder" << false;
    }
    void replaceQuestion()
    {
        QFETCH(QString, what);
        QFETCH(bool, asked);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("out.lic"));
        // Builds the row's kind of entry at the name; the nothing row leaves the name free.
        if (what == QLatin1String("file"))
            writeFile(name, "old");
        else if (what == QLatin1String("link")) {
            writeFile(dir.filePath(QStringLiteral("real")), "old");
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("real")), name));
        }
        else if (what == QLatin1String("dangling"))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), name));
        else if (what == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(name));
        // Each answer gets a fresh responder. ThenPress queues the button for the next box, and
        // Texts collects the text of each box shown.
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            ModalResponder responder;
            if (asked)
                responder.ThenPress(answer);
            // MayReplace is true when nothing needs asking, and otherwise only when Yes was
            // pressed.
            QCOMPARE(MayReplace(name), !asked || answer == QMessageBox::Yes);
            // Zero pending means that any queued press was used, so a question asked must have
            // been asked exactly once.
            QCOMPARE(responder.Pending(), 0);
            // The text names the full path in quotes. When nothing is asked, no box appears at
            // all.
            QCOMPARE(responder.Texts, asked ? QStringList{QStringLiteral("\"%1\" already exists.\nDo you want to replace it?").arg(name)}
                                            : QStringList());
        }
    }

    // Each way a read fails has one message, naming the file as shown.
    void readFailureNamesTheFile()
    {
        QTemporaryDir dir;
        const QString big = dir.filePath(QStringLiteral("big"));
        writeFile(big, QByteArray(100, 'x'));
        const auto failure = [](const QString &fileName, const QString &shown) {
            // At most 10 bytes are allowed, and the too-large text is built from the size found.
            // For the 100-byte file this gives "100 bytes, too many".
            const Files::ReadResult read = Files::ReadRegularFile(fileName, 10);
            return Files::ReadFailure(read, shown, QStringLiteral("%1 bytes, too many").arg(read.Size));
        };
        QCOMPARE(failure(big, QStringLiteral("B")), QStringLiteral("100 bytes, too many"));
        // A folder fails as "not a file", named by the shown name D rather than its path.
        QCOMPARE(failure(dir.path(), QStringLiteral("D")), QStringLiteral("\"D\" is not a file."));
        // A missing file gives the open failure text followed by the system's wording for ENOENT.
        QCOMPARE(failure(dir.filePath(QStringLiteral("none")), QStringLiteral("N")),
                 QStringLiteral("Cannot open file \"N\". ") + qt_error_string(ENOENT));
        const QString small = dir.filePath(QStringLiteral("small"));
        writeFile(small, "ok");
        const Files::ReadResult read = Files::ReadRegularFile(small, 10);
        // A good read has no failure text, and BytesOrThrow hands back its bytes.
        QCOMPARE(Files::ReadFailure(read, small, QStringLiteral("too large")), QString());
        QCOMPARE(Files::BytesOrThrow(read, small, QStringLiteral("too large")), QByteArray("ok"));
        // On a failed read BytesOrThrow throws; ErrorText catches it and returns its message, here
        // the too-large text.
        QCOMPARE(ErrorText([&] { Files::BytesOrThrow(Files::ReadRegularFile(big, 10), QStringLiteral("B"), QStringLiteral("too large")); }),
                 QStringLiteral("too large"));
    }

    // The clock's text in locales whose long time format has the zone's name
    // in brackets, after a comma, in front, or a day period Qt does not know.
    void dateTimeText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("afternoon");
        QTest::addColumn<QString>("midnight");
        const auto row = [](const char *locale, const QString &afternoon, const QString &midnight) {
            QTest::newRow(locale) << QString::fromLatin1(locale) << afternoon << midnight;
        };
        row("es_ES", QStringLiteral("14/12/26 14:17:12"), QStringLiteral("14/12/26"));  // "H:mm:ss (t)"
        row("ca_ES", QStringLiteral("14/12/26 14:17:12"), QStringLiteral("14/12/26"));
        row("zh_TW", QStringLiteral("2026/12/14 下午2:17:12"), QStringLiteral("2026/12/14"));  // "Bh:mm:ss [t]"
        row("be_BY", QStringLiteral("14.12.26 14:17:12"), QStringLiteral("14.12.26"));  // "HH:mm:ss, t"
        row("sq_AL", QStringLiteral("14.12.26 2:17:12 E PASDITES"), QStringLiteral("14.12.26"));  // "h:mm:ss AP, t"
        row("my_MM", QStringLiteral("၁၄-၁၂-၂၆ ၁၄:၁၇:၁၂"), QStringLiteral("၁၄-၁၂-၂၆"));  // "t HH:mm:ss"
        row("bg_BG", QStringLiteral("14.12.26 г. 14:17:12 ч."), QStringLiteral("14.12.26 г."));  // quoted literal before the zone
        row("de_DE", QStringLiteral("14.12.26 14:17:12"), QStringLiteral("14.12.26"));
        row("en_US", QStringLiteral("12/14/26 2:17:12 PM"), QStringLiteral("12/14/26"));
        row("ar_EG", QStringLiteral("١٤\u200f/١٢\u200f/٢٠٢٦ ٢:١٧:١٢ م"), QStringLiteral("١٤\u200f/١٢\u200f/٢٠٢٦"));
        row("fr_CA", QStringLiteral("2026-12-14 14 h 17 min 12 s"), QStringLiteral("2026-12-14"));
    }

    void dateTimeText()
    {
        QFETCH(QString, locale);
        QFETCH(QString, afternoon);
        QFETCH(QString, midnight);
        const QLocale chosen(locale);
        // 14 December puts day 14 and month 12 in different places, so any swap of day and month
        // shows up.
        const QDate day(2026, 12, 14);
        QCOMPARE(DateTimeToStr(QDateTime(day, QTime(14, 17, 12)), chosen), afternoon);
        // At exactly midnight only the date is shown; one second later the text must grow.
        QCOMPARE(DateTimeToStr(QDateTime(day, QTime(0, 0, 0)), chosen), midnight);
        // One second past midnight shows the time.
        QVERIFY(DateTimeToStr(QDateTime(day, QTime(0, 0, 1)), chosen).size() > midnight.size());
    }

    // A tick's text is DateTimeToStr's for the same moment, second by second,
    // across minutes and hours, midnight, a clock set back, a change of
    // zone, and summer time beginning and ending.
    void clockText_data() { dateTimeText_data(); }

    void clockText()
    {
        QFETCH(QString, locale);
        const QLocale chosen(locale);
        // Each second the clock gives for a moment and zone is compared with DateTimeToStr for the
        // same local time.
        ClockText clock(chosen);
        const QTimeZone berlin("Europe/Berlin"), stJohns("America/St_Johns");
        QVERIFY(berlin.isValid() && stJohns.isValid());
        // Turns a wall-clock time in a zone into milliseconds since the epoch.
        const auto at = [](const QTimeZone &zone, int month, int day, int hour, int minute, int second) {
            return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), zone).toMSecsSinceEpoch();
        };
        struct Run {
            QTimeZone zone;
            qint64 from;
            int seconds;
        };
        // The runs go in order through the same clock object, so a run starting before the
        // previous one ended makes the clock go backwards.
        const QList<Run> runs = {
            {berlin, at(berlin, 12, 13, 23, 58, 58), 70},           // past midnight
            {berlin, at(berlin, 12, 14, 9, 59, 30) + 999, 40},      // late in each second
            {berlin, at(berlin, 12, 14, 9, 59, 50), 5},             // set back by 40 s
            {stJohns, at(stJohns, 12, 14, 9, 59, 58), 4},           // another zone, half an hour off
            {berlin, at(berlin, 3, 29, 1, 59, 55), 10},             // summer time begins
            {berlin, at(berlin, 10, 25, 2, 59, 55) + 3600000, 10},  // and ends: 2:59 twice
        };
        int midnights = 0;
        for (const Run &run : runs) {
            for (int second = 0; second < run.seconds; ++second) {
                const qint64 moment = run.from + second * 1000;
                const QDateTime local = QDateTime::fromMSecsSinceEpoch(moment, run.zone);
                const QString expected = DateTimeToStr(local, chosen);
                QCOMPARE(clock.At(moment, run.zone), expected);
                // Counts moments at exactly 00:00:00. Only the first run crosses midnight, at
                // second 62 (23:58:58 plus 62 s), so the total must be 1.
                midnights += local.time() == QTime(0, 0);
            }
        }
        QCOMPARE(midnights, 1);
    }

    // The clock's time now agrees with Qt's local time, zone offset included.
    // (A zone with a half-hour offset, so that an offset of zero cannot pass.)
    void clockTextNow()
    {
        const QByteArray oldZone = qgetenv("TZ");
        qputenv("TZ", "America/St_Johns");
        // The guard puts TZ back, or unsets it if it was unset, even when a check returns early.
        auto restore = qScopeGuard([&] { oldZone.isNull() ? qunsetenv("TZ") : qputenv("TZ", oldZone); });
        // St John's is a half hour off the hour, so a non-zero remainder proves the zone took
        // effect.
        QVERIFY(QDateTime::currentDateTime().offsetFromUtc() % 3600 != 0);
        const QLocale chosen(QStringLiteral("de_DE"));
        ClockText clock(chosen);
        // Now is read between two readings of Qt's clock, so it must equal one of them even if a
        // second ticks over in between.
        const QString before = DateTimeToStr(QDateTime::currentDateTime(), chosen);
        const QString ours = clock.Now();
        const QString after = DateTimeToStr(QDateTime::currentDateTime(), chosen);
        QVERIFY2(ours == before || ours == after, qPrintable(ours + QStringLiteral(" / ") + before));
    }

    // The formats themselves: the zone in front goes with its blank, quoted
    // words stay as they are.
    void timeFormatWithoutZone()
    {
        QCOMPARE(LongTimeFormatWithoutZone(QLocale(QStringLiteral("es_ES"))), QStringLiteral("H:mm:ss"));
        QCOMPARE(LongTimeFormatWithoutZone(QLocale(QStringLiteral("zh_HK"))), QStringLiteral("APh:mm:ss"));
        QCOMPARE(LongTimeFormatWithoutZone(QLocale(QStringLiteral("eo"))), QStringLiteral("H-'a' 'horo' 'kaj' m:ss"));
    }

    // The dialog shows each filter's own words, and "Any File (*.*)" lists
    // every file, a name without a period too.
    void filterNotation()
    {
        QTemporaryDir dir;
        for (const char *name : {"noext", "a.lpj", "b.txt"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        FileDialog component(FileDialog::Kind::Open);
        // Entries alternate between description and pattern, separated by bars; patterns within
        // one entry are separated by semicolons.
        component.Filter = QStringLiteral("License Projects (*.lpj)|*.lpj|Any File (*.*)|*.*|Texts|*.txt;*.text");
        component.InitialDir = dir.path();
        QFileDialog dialog;
        component.Configure(dialog);
        // Found by object name, so this needs Qt's widget-based dialog rather than a native one.
        auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        // A description that already names its patterns is shown as is. Texts gets its patterns
        // added in parentheses, with spaces in place of semicolons.
        QCOMPARE(shown, QStringList({"License Projects (*.lpj)", "Any File (*.*)", "Texts (*.txt *.text)"}));

        // Sorted names currently in the dialog's list, or none if the list view is absent.
        const auto listed = [&dialog] {
            const auto *view = dialog.findChild<QListView *>(QStringLiteral("listView"));
            QStringList names;
            for (int row = 0; view && row < view->model()->rowCount(view->rootIndex()); ++row)
                names << view->model()->index(row, 0, view->rootIndex()).data().toString();
            names.sort();
            return names;
        };
        dialog.show();
        // QTRY_COMPARE retries while the folder's contents load in the background.
        QTRY_COMPARE(listed(), QStringList({"a.lpj"}));
        dialog.selectNameFilter(dialog.nameFilters().at(1));
        // *.* lists noext too, though that name has no period.
        QTRY_COMPARE(listed(), QStringList({"a.lpj", "b.txt", "noext"}));
        dialog.selectNameFilter(dialog.nameFilters().at(2));
        QTRY_COMPARE(listed(), QStringList({"b.txt"}));
    }

    // Every failure gets words in its box, whatever was thrown.
    void everyFailureHasAMessage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("ours") << 0 << "Cannot write.";
        // An Exception without text falls back to the general message.
        QTest::newRow("ours, empty") << 1 << "An unexpected error occurred.";
        QTest::newRow("out of memory") << 2 << "There is not enough memory to complete this operation.";
        // A standard exception gives its what() text unchanged.
        QTest::newRow("standard") << 3 << "vector::_M_range_check";
        QTest::newRow("anything") << 4 << "An unexpected error occurred.";
    }
    void everyFailureHasAMessage()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        std::exception_ptr error;
        try {
            switch (kind) {
            case 0: throw Exception(QStringLiteral("Cannot write."));
            case 1: throw Exception(QString());
            case 2: throw std::bad_alloc();
            case 3: throw std::out_of_range("vector::_M_range_check");
            default: throw 42;
            }
        } catch (...) {
            // Keeping the exception as an exception_ptr lets MessageOf see each kind as thrown,
            // the int included.
            error = std::current_exception();
        }
        QCOMPARE(MessageOf(error), message);
    }

    // A file dialog starts where the user was last, or where it is told, and
    // never in the program's own folder that the help commands make current.
    void fileDialogStartFolder()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        FileDialog dialog(FileDialog::Kind::Open);
        // With the program's own folder current, the dialog starts in the home folder instead.
        QVERIFY(QDir::setCurrent(QCoreApplication::applicationDirPath()));
        QCOMPARE(dialog.StartFolder(), QDir::homePath());
        QVERIFY(QDir::setCurrent(dir.path()));
        // Any other current folder is used; comparing as QDir ignores differences in how the path
        // is spelled.
        QCOMPARE(QDir(dialog.StartFolder()), QDir(dir.path()));
        dialog.InitialDir = QStringLiteral("/tmp");
        // InitialDir, once set, wins over the current folder.
        QCOMPARE(dialog.StartFolder(), QStringLiteral("/tmp"));
        QDir::setCurrent(previous);
    }

    // The help viewer and the help file: beside the executable first (a build
    // folder), else in an installation's folders under the executable's prefix.
    void ownFilesBesideOrInstalled_data()
    {
        QTest::addColumn<bool>("program");        // the viewer, else the help file
        QTest::addColumn<QStringList>("present");  // files and folders made under the prefix
        QTest::addColumn<QString>("asked");        // relative to the prefix
        QTest::addColumn<QString>("expected");

        const QString viewer = QStringLiteral("bin/brimvale_help_viewer");
        const QString help = QStringLiteral("bin/Brimvale System.chm");
        const QString libexec = QStringLiteral("libexec/brimvale-license-manager/");
        const QString share = QStringLiteral("share/brimvale-license-manager/");
        // A viewer beside the executable wins even when an installed one exists as well.
        QTest::newRow("viewer beside wins") << true << QStringList{viewer, libexec + "brimvale_help_viewer"} << viewer << viewer;
        QTest::newRow("viewer installed") << true << QStringList{libexec + "brimvale_help_viewer"} << viewer
                                          << libexec + "brimvale_help_viewer";
        QTest::newRow("help beside wins") << false << QStringList{help, share + "Brimvale System.chm"} << help << help;
        QTest::newRow("help installed") << false << QStringList{share + "Brimvale System.chm"} << help
                                        << share + "Brimvale System.chm";
        // The kinds keep to their own folders.
        QTest::newRow("help not taken from libexec") << false << QStringList{libexec + "Brimvale System.chm"} << help
                                                     << help;
        // Missing everywhere: an installed tree names the installed place, a build folder its own.
        QTest::newRow("help gone from an install") << false << QStringList{share} << help << share + "Brimvale System.chm";
        // With no share folder, the prefix looks like a build folder, and the asked path comes
        // back as it was given.
        QTest::newRow("help gone from a build folder") << false << QStringList{} << help << help;
        // A file named elsewhere is the caller's own choice, found or not.
        QTest::newRow("other folder") << false << QStringList{share + "Brimvale System.chm"}
                                      << QStringLiteral("elsewhere/Brimvale System.chm")
                                      << QStringLiteral("elsewhere/Brimvale System.chm");
    }
    void ownFilesBesideOrInstalled()
    {
        QFETCH(bool, program);
        QFETCH(QStringList, present);
        QFETCH(QString, asked);
        QFETCH(QString, expected);
        QTemporaryDir prefix;
        // bin always exists, as the executable's folder that is passed in.
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
        for (const QString &entry : present) {
            QVERIFY(QDir(prefix.path()).mkpath(QFileInfo(prefix.filePath(entry)).path()));
            // Entries ending in a slash become folders only; all others become one-byte files.
            if (!entry.endsWith(QLatin1Char('/')))
                writeFile(prefix.filePath(entry), "x");
        }
        const auto kind = program ? Application::OwnFile::Program : Application::OwnFile::Data;
        // Asked and expected paths are both relative to the temporary prefix, so the rows do not
        // depend on where the test runs.
        QCOMPARE(Application::LocateOwnFile(prefix.filePath(QStringLiteral("bin")), prefix.filePath(asked), kind),
                 prefix.filePath(expected));
    }

    // SIGTERM ends the event loop, as File, Exit does, so the settings are written.
    void terminationSignalEndsTheLoop()
    {
        Application::EndOnTerminationSignal();
        QEventLoop loop;
        // A zero-delay timer raises SIGTERM once the loop is running.
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        // Exiting with 42 after two seconds makes a missed signal fail the comparison instead of
        // hanging.
        QTimer::singleShot(2000, &loop, [&loop] { loop.exit(42); });
        // The signal must end the loop the normal way, with code 0.
        QCOMPARE(loop.exec(), 0);
    }

    // Shift+F10 asks the focused control for its context menu; a control
    // without one hands the request to its parent, as the Menu key does.
    void shiftF10AsksForTheContextMenu()
    {
        KeyboardContextMenu keyboard;
        QWidget window;
        window.setContextMenuPolicy(Qt::CustomContextMenu);
        auto *edit = new QLineEdit(&window);
        // The edit refuses context menus, so the request must go on to the window. The window's
        // custom policy turns it into customContextMenuRequested.
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        int requests = 0;
        connect(&window, &QWidget::customContextMenuRequested, &window, [&requests] { ++requests; });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(requests, 1);
        // Plain F10 makes no request.
        QTest::keyClick(edit, Qt::Key_F10);
        QCOMPARE(requests, 1);
    }
};

BRIMVALE_TEST_MAIN(TestPlatformMisc)
#include "tst_platform_misc.moc"
