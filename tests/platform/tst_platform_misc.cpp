#include "Application.h"
#include "CaretBlink.h"
#include "Exception.h"
#include "DateTimeToStr.h"
#include "FileDialogs.h"
#include "Files.h"
#include "KeyboardContextMenu.h"
#include "TestMain.h"

#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QListView>
#include <QTimer>

#include <csignal>
#include <stdexcept>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>

namespace {
// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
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
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void caretBlinksOnlyWhileTheUserWorks()
    {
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
        QVERIFY2(counter.paints >= 2, "the caret blinks at first");
        QTRY_VERIFY(!blink.isBlinking());
        QCOMPARE(QApplication::cursorFlashTime(), 0);
        QTest::qWait(50);
        counter.paints = 0;
        QTest::qWait(400);
        QCOMPARE(counter.paints, 0);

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
        QTest::newRow("two periods") << "x.tar.gz" << "x.tar.gz" << ".gz" << "x.tar.lpj";
        QTest::newRow("capital LPJ") << "/p/Q.LPJ" << "Q.LPJ" << ".LPJ" << "/p/Q.lpj";
        QTest::newRow("backslash is a character") << "/p/a\\b.c\\d" << "a\\b.c\\d" << ".c\\d" << "/p/a\\b.lpj";
        QTest::newRow("colon is a character") << "C:name" << "C:name" << "" << "C:name.lpj";
        QTest::newRow("trailing period") << "/p/name." << "name." << "." << "/p/name.lpj";
        QTest::newRow("hidden file") << "/p/.hidden" << ".hidden" << ".hidden" << "/p/.lpj";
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
        QVERIFY(Files::CopyFileReplacing(source, target));
        QCOMPARE(readFile(target), QByteArray("new"));
        // Onto itself: nothing changes.
        QVERIFY(Files::CopyFileReplacing(source, source));
        QCOMPARE(readFile(source), QByteArray("new"));
        // A failing copy leaves the old target whole.
        QVERIFY(!Files::CopyFileReplacing(dir.filePath(QStringLiteral("missing")), target));
        QCOMPARE(readFile(target), QByteArray("new"));
        QVERIFY(!Files::CopyFileReplacing(source, dir.filePath(QStringLiteral("no/such/folder/x"))));
        QVERIFY(Files::FileExists(source));
        QVERIFY(!Files::FileExists(dir.path()));
        QVERIFY(!Files::FileExists(QString()));
    }

    void dateTimeText()
    {
        const QLocale locale = QLocale::system();
        const QDate day(2026, 3, 4);
        const QString date = locale.toString(day, QLocale::ShortFormat);
        QCOMPARE(DateTimeToStr(QDateTime(day, QTime(0, 0, 0))), date);
        const QString withTime = DateTimeToStr(QDateTime(day, QTime(13, 5, 9)));
        QVERIFY2(withTime.startsWith(date + QLatin1Char(' ')), qPrintable(withTime));
        QVERIFY2(withTime.contains(QLatin1String("05")) && withTime.contains(QLatin1String("09")), qPrintable(withTime));
        // No zone name, whatever the locale's long format says.
        const QString zone = QDateTime::currentDateTime().timeZoneAbbreviation();
        QVERIFY2(zone.isEmpty() || !withTime.endsWith(zone), qPrintable(withTime));
        // One second past midnight shows the time.
        QVERIFY(DateTimeToStr(QDateTime(day, QTime(0, 0, 1))).size() > date.size());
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
        component.Filter = QStringLiteral("License Projects (*.lpj)|*.lpj|Any File (*.*)|*.*|Texts|*.txt;*.text");
        component.InitialDir = dir.path();
        QFileDialog dialog;
        component.Configure(dialog);
        auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        QCOMPARE(shown, QStringList({"License Projects (*.lpj)", "Any File (*.*)", "Texts (*.txt *.text)"}));

        const auto listed = [&dialog] {
            const auto *view = dialog.findChild<QListView *>(QStringLiteral("listView"));
            QStringList names;
            for (int row = 0; view && row < view->model()->rowCount(view->rootIndex()); ++row)
                names << view->model()->index(row, 0, view->rootIndex()).data().toString();
            names.sort();
            return names;
        };
        dialog.show();
        QTRY_COMPARE(listed(), QStringList({"a.lpj"}));
        dialog.selectNameFilter(dialog.nameFilters().at(1));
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
        QTest::newRow("ours, empty") << 1 << "An unexpected error occurred.";
        QTest::newRow("out of memory") << 2 << "There is not enough memory to complete this operation.";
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
        QVERIFY(QDir::setCurrent(QCoreApplication::applicationDirPath()));
        QCOMPARE(dialog.StartFolder(), QDir::homePath());
        QVERIFY(QDir::setCurrent(dir.path()));
        QCOMPARE(QDir(dialog.StartFolder()), QDir(dir.path()));
        dialog.InitialDir = QStringLiteral("/tmp");
        QCOMPARE(dialog.StartFolder(), QStringLiteral("/tmp"));
        QDir::setCurrent(previous);
    }

    // SIGTERM ends the event loop, as File, Exit does, so the settings are written.
    void terminationSignalEndsTheLoop()
    {
        Application::EndOnTerminationSignal();
        QEventLoop loop;
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        QTimer::singleShot(2000, &loop, [&loop] { loop.exit(42); });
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
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        int requests = 0;
        connect(&window, &QWidget::customContextMenuRequested, &window, [&requests] { ++requests; });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(requests, 1);
        QTest::keyClick(edit, Qt::Key_F10);
        QCOMPARE(requests, 1);
    }
};

BRIMVALE_TEST_MAIN(TestPlatformMisc)
#include "tst_platform_misc.moc"
