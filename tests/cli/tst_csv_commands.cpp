// The spreadsheet commands: --import-csv and --export-csv as a script runs
// them, with Python's csv module as the other spreadsheet program.
#include "CoreTestMain.h"
#include "CsvCommands.h"
#include "KeyStore.h"
#include "LicFile.h"
#include "LicenseHistory.h"
#include "../licence/LicenceFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QUuid>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {
struct Result
{
    int Status = -1;
    QString Out, Err;
};

QString readBack(std::FILE *stream)
{
    // The flush must come before the rewind, or output that CsvCommands::Run left in the stdio
    // buffer would never reach the file and would not be read back.
    std::fflush(stream);
    std::rewind(stream);
    QByteArray bytes;
    char buffer[4096];
    // Reads in 4096-byte chunks until fread returns 0, at end of file or on an error; the captured
    // text can be any length.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        bytes.append(buffer, qsizetype(n));
    // Closing a tmpfile stream also deletes it, so each stream can be read back only once.
    std::fclose(stream);
    return QString::fromLocal8Bit(bytes);
}

// The command as the program runs it: a command line that does not parse is a
// usage error (exit 2), as the program's entry answers it.
Result run(const QStringList &arguments)
{
    // A command line that does not parse never reaches CsvCommands::Run: status 2 and the parser's
    // message stand in for what the program prints.
    Result result;
    const CommandLine line = CommandLine::Parse(arguments);
    if (line.What == CommandLine::Request::Error) {
        result.Status = 2;
        result.Err = line.Error;
        return result;
    }
    // A valid command line that is not a spreadsheet command keeps Status at -1, which matches
    // none of the 0 to 3 the tests expect.
    if (!line.IsCsvCommand()) {
        result.Err = QStringLiteral("not a spreadsheet command");
        return result;
    }
    // Run writes to two anonymous temporary files instead of the real standard streams, so each
    // test can compare what would have been printed.
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    result.Status = CsvCommands::Run(line, out, err);
    result.Out = readBack(out);
    result.Err = readBack(err);
    return result;
}

// Python's csv module: writes rows (JSON) as a spreadsheet program would, or
// reads a file back into rows.
QByteArray python(const QString &script, const QByteArray &input, const QString &argument)
{
    QProcess process;
    // The argument becomes sys.argv[1] in the script, which is the CSV file's name in both
    // callers.
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, argument});
    process.write(input);
    // Closing the write channel gives the script end of input, so json.load(sys.stdin) can finish
    // even when input is empty.
    process.closeWriteChannel();
    // A timeout or a non-zero exit only warns; the callers catch the failure later, through a
    // missing file or an empty JSON array.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        qWarning("python3: %s", process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

void writeCsvWithPython(const QString &fileName, const QList<QStringList> &rows)
{
    QJsonArray table;
    for (const QStringList &row : rows)
        table.append(QJsonArray::fromStringList(row));
    // Python's default csv dialect writes commas and CRLF endings, and quotes any cell holding a
    // comma, quote or line break; newline='' stops Python translating the embedded breaks, and no
    // byte-order mark is written.
    python(QStringLiteral("import csv, json, sys\n"
                          "with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:\n"
                          "    csv.writer(f).writerows(json.load(sys.stdin))\n"),
           QJsonDocument(table).toJson(), fileName);
    // Confirms that the Python script really produced the file before the import is run on it.
    QVERIFY(QFile::exists(fileName));
}

QList<QStringList> readCsvWithPython(const QString &fileName)
{
    // The utf-8-sig encoding drops the byte-order mark the export writes, so the first header cell
    // reads as "HostProductName" and not with a mark in front.
    const QByteArray json = python(QStringLiteral("import csv, json, sys\n"
                                                  "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                                  "    print(json.dumps(list(csv.reader(f))))\n"),
                                   QByteArray(), fileName);
    QList<QStringList> rows;
    // Output that is not a JSON array yields an empty array here, so a failed read gives zero rows
    // and the row-count checks fail.
    for (const QJsonValue &row : QJsonDocument::fromJson(json).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

QByteArray fileBytes(const QString &name)
{
    QFile file(name);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the name so a call can be nested inside another expression, as the CSV and size-limit
// setups do.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(name));
    return name;
}

QStringList projectsIn(const QString &folder)
{
    // Lists only files, hidden ones included, sorted by name; subfolders are left out, so the
    // result compares directly with a sorted list of expected project names.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Makes folder read-only even for root (who is not stopped by permissions):
// the immutable attribute. False when neither works here.
bool makeReadOnly(const QString &folder)
{
    // An ordinary user loses write permission on the folder; root ignores permissions, so the
    // immutable attribute is set instead, and a chattr that fails or cannot start returns false.
    if (::geteuid() != 0)
        return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
}
void makeWritable(const QString &folder)
{
    // The immutable attribute must go first: while it is set, even root cannot change the
    // permissions. Write access is needed again so QTemporaryDir can delete the folder.
    if (::geteuid() == 0)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The ten columns the export writes first, in this order; it appends LatestExpiry and File, so an
// exported row has twelve cells, with the expiry at index 10 and the file path at index 11.
const QStringList kHeader{"HostProductName", "HostDescription", "HostSerialNumber", "CoName", "UserName",
                          "UserAddress1", "UserAddress2", "UserAddress3", "UserPhone", "UserEMail"};
}

// Each slot ending in _data supplies rows that QtTest feeds, one at a time, to the slot of the
// same name without the suffix.
class TestCsvCommands : public QObject
{
    Q_OBJECT

private slots:
    // Tricky cells from another spreadsheet program become projects with the
    // right report, and export back to the same cells.
    void roundTripThroughPython()
    {
        QTemporaryDir work;
        const QString into = work.filePath(QStringLiteral("projects"));
        QVERIFY(QDir().mkpath(into));
        // Longer than 50 characters, so the SN-3 row must produce the "cut to 50 characters"
        // report and come back truncated.
        const QString longCompany = QStringLiteral("Ünïcode Holdings and Partners International Group Limited");
        QVERIFY(longCompany.size() > 50);
        // The serial numbers SN-1 to SN-4 give the rows an order that survives export, and the
        // cells starting with an apostrophe test the guard character in front of =, + and @.
        const QList<QStringList> rows{
            kHeader,
            {"Widget, \"Pro\"", "Line one, line two, three", "SN-1", "Acme, Ltd", "Jo \"JB\" Bloggs", "1 High St",
             "", "Townsville", "'+44 20 7946 0000", "jo@acme.example"},
            {"Widget Pro", "Для всех", "SN-2", "株式会社サンプル", "שלום עולם", "شارع النيل 12", "القاهرة", "", "'=HYPERLINK(\"x\")",
             "'@user"},
            {"Widget Pro", "plain", "SN-3", longCompany, "Max", "", "", "", "", "max@example.org"},
            // A line break is part of no field: the row is left for the user to mend.
            {"Widget Pro", "Line one\nLine two\r\nthree", "SN-4", "Acme", "", "", "", "", "", ""},
        };
        const QString csv = work.filePath(QStringLiteral("in.csv"));
        writeCsvWithPython(csv, rows);

        const Result imported = run({"--import-csv", csv, "--into", into});
        QCOMPARE(imported.Err, QString());
        QCOMPARE(imported.Status, 1);  // one row cut
        const QStringList lines = imported.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Four data rows give four report lines: two created, one cut and one skipped.
        QCOMPARE(lines.size(), 4);
        // A project file is named "HostProductName - CoName.lpj", and commas and quotes are kept
        // in the name.
        QCOMPARE(lines[0], QStringLiteral("line 2: created %1/Widget, \"Pro\" - Acme, Ltd.lpj").arg(into));
        QCOMPARE(lines[1], QStringLiteral("line 3: created %1/Widget Pro - 株式会社サンプル.lpj").arg(into));
        // The first break inside the Description cell is the \n after "Line one", so the report
        // names U+000A and not the later \r.
        QCOMPARE(lines[3], QStringLiteral("line 5: skipped: the Description field holds a line break (U+000A)"));
        // The middle of the name depends on the truncated company, so only its start and end are
        // checked.
        QVERIFY2(lines[2].startsWith(QStringLiteral("line 4: cut %1/Widget Pro - ").arg(into)) &&
                     lines[2].endsWith(QStringLiteral(": cut to 50 characters: CoName")),
                 qPrintable(lines[2]));

        // In the project the guard apostrophe is gone: the text is the spreadsheet's.
        TLicFile second;
        second.LoadFromFile(into + QStringLiteral("/Widget Pro - 株式会社サンプル.lpj"));
        // The leading apostrophe on "'=HYPERLINK" in the CSV is removed, leaving the formula text
        // as plain data in the project.
        QCOMPARE(second.UserPhone(), QStringLiteral("=HYPERLINK(\"x\")"));
        QCOMPARE(second.UserEMail(), QStringLiteral("@user"));
        QCOMPARE(second.UserName(), QStringLiteral("שלום עולם"));

        const QString out = work.filePath(QStringLiteral("out.csv"));
        const Result exported = run({"--export-csv", into, "-o", out});
        QCOMPARE(exported.Err, QString());
        QCOMPARE(exported.Status, 0);
        // The export begins with the UTF-8 byte-order mark, the bytes EF BB BF.
        QVERIFY(fileBytes(out).startsWith("\xEF\xBB\xBF"));
        QList<QStringList> back = readCsvWithPython(out);
        // Five input rows minus the skipped SN-4 row leave the header and three projects.
        QCOMPARE(back.size(), rows.size() - 1);
        QCOMPARE(back[0], kHeader + QStringList({"LatestExpiry", "File"}));
        back.removeFirst();
        // Sorting by HostSerialNumber (index 2) puts the rows in SN-1, SN-2, SN-3 order, so
        // back[r] lines up with rows[r + 1] whatever order the export used.
        std::sort(back.begin(), back.end(), [](const QStringList &a, const QStringList &b) { return a[2] < b[2]; });
        for (int r = 0; r < back.size(); ++r) {
            QStringList expected = rows[r + 1];
            // r == 2 is the SN-3 row, whose company came back as its first 50 characters.
            if (r == 2)
                expected[3] = longCompany.left(50);
            // The expected cells still carry the guard apostrophes, so the export puts them back
            // on the phone and e-mail cells.
            QCOMPARE(back[r].mid(0, 10), expected);
            QCOMPARE(back[r][10], QString());  // no licence issued
            // lines[0] to lines[2] report SN-1 to SN-3 in that order, so each exported File path
            // must appear in the report of the row that created it.
            QVERIFY2(lines[r].contains(back[r][11]), qPrintable(back[r][11]));
        }
    }

    // Rows that cannot become projects, the options, and names already taken.
    void importRows_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("report");  // a pattern per line
        QTest::addColumn<QStringList>("files");   // what the folder holds afterwards

        // Three columns only, so every row that does not have exactly three cells is rejected.
        const QByteArray header = "HostProductName,CoName,UserEMail\r\n";
        QTest::newRow("whole") << header + "P,A,a@x\r\nP,B,b@x\r\n" << QStringList() << 0
                               << QStringList({"^line 2: created .*/P - A\\.lpj$", "^line 3: created .*/P - B\\.lpj$"})
                               << QStringList({"P - A.lpj", "P - B.lpj"});
        QTest::newRow("unterminated quote: that row skipped, the next kept")
            << header + "P,\"A,a@x\r\nP,B,b@x\r\n" << QStringList() << 1
            << QStringList({"^line 2: skipped: a quote opened on line 2 is never closed$", "^line 3: created .*/P - B\\.lpj$"})
            << QStringList({"P - B.lpj"});
        // The row ",," holds three empty cells yet is reported as having no cells, so it is
        // skipped and not turned into an unnamed project.
        QTest::newRow("too many and too few cells, an empty row")
            << header + "P,A,a@x,extra\r\nP,B\r\n,,\r\nP,C,c@x\r\n" << QStringList() << 1
            << QStringList({"^line 2: skipped: the row has 4 cells where 3 are expected$",
                            "^line 3: skipped: the row has 2 cells where 3 are expected$",
                            "^line 4: skipped: the row has no cells$", "^line 5: created .*/P - C\\.lpj$"})
            << QStringList({"P - C.lpj"});
        // "Old - Co.lpj" already exists, because importRows writes it in every case, so the Old
        // row becomes "(2)"; the second P,A row collides with the first. Numbering is not a
        // failure, so the status is 0.
        QTest::newRow("same names numbered, the existing file kept")
            << header + "Old,Co,x\r\nP,A,1\r\nP,A,2\r\n" << QStringList() << 0
            << QStringList({"^line 2: created .*/Old - Co \\(2\\)\\.lpj$", "^line 3: created .*/P - A\\.lpj$",
                            "^line 4: created .*/P - A \\(2\\)\\.lpj$"})
            << QStringList({"Old - Co (2).lpj", "Old - Co.lpj", "P - A (2).lpj", "P - A.lpj"});
        // With UTF-8 forced, the lone byte \xFC is invalid, so that row is skipped. The pattern
        // has no $ because the message may go on.
        QTest::newRow("invalid UTF-8 read as UTF-8: that row skipped")
            << header + "P,M\xFCller,m@x\r\nP,B,b@x\r\n" << QStringList({"--encoding", "utf-8"}) << 1
            << QStringList({"^line 2: skipped: the row is not valid UTF-8", "^line 3: created .*/P - B\\.lpj$"})
            << QStringList({"P - B.lpj"});
        // With no encoding given, the invalid bytes make the file read as Windows-1252, where \xFC
        // is ü and \x80 is €.
        QTest::newRow("invalid UTF-8 detected as Windows-1252")
            << header + "P,M\xFCller \x80,m@x\r\n" << QStringList() << 0
            << QStringList({"^line 2: created .*/P - Müller €\\.lpj$"}) << QStringList({"P - Müller €.lpj"});
        // The literal is split after \x9F so that "e" is not read as a further hex digit. C3 BC C3
        // 9F is UTF-8 for üß, and the semicolon delimiter and the byte-order mark are found
        // without options.
        QTest::newRow("semicolons and a byte-order mark, detected")
            << QByteArray("\xEF\xBB\xBFProduct;Company;E-mail\r\nP;Gr\xC3\xBC\xC3\x9F" "e;g@x\r\n") << QStringList() << 0
            << QStringList({"^line 2: created .*/P - Grüße\\.lpj$"}) << QStringList({"P - Grüße.lpj"});
        QTest::newRow("tab chosen, no header: the first row is a project")
            << QByteArray("HostProductName\tx\ty\tCoName\r\nQ\tD\tS\tB,C\r\n") << QStringList({"--delimiter", "tab", "--no-header"})
            << 0 << QStringList({"^line 1: created .*/HostProductName - CoName\\.lpj$", "^line 2: created .*/Q - B,C\\.lpj$"})
            << QStringList({"HostProductName - CoName.lpj", "Q - B,C.lpj"});
        // Slashes become underscores, so "../c" cannot name a path outside the folder and gives
        // ".._c".
        QTest::newRow("a slash in the name") << header + "a/b,../c,x\r\n" << QStringList() << 0
                                            << QStringList({"^line 2: created .*/a_b - \\.\\._c\\.lpj$"})
                                            << QStringList({"a_b - .._c.lpj"});
    }
    void importRows()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QStringList, report);
        QFETCH(QStringList, files);
        QTemporaryDir work;
        const QString into = work.filePath(QStringLiteral("into"));
        QVERIFY(QDir().mkpath(into));
        // Content that is not a project sits under a name that every case could collide with; it
        // must survive each import byte for byte.
        const QByteArray old = "not a project, and left alone";
        writeFile(into + QStringLiteral("/Old - Co.lpj"), old);
        const QString file = writeFile(work.filePath(QStringLiteral("in.csv")), csv);

        const Result result = run(QStringList({"--import-csv", file, "--into", into}) + options);
        QCOMPARE(result.Err, QString());
        const QStringList lines = result.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The line count is checked before the patterns, so a missing or extra report line fails
        // here and not as an index error.
        QCOMPARE(lines.size(), report.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(QRegularExpression(report[i]).match(lines[i]).hasMatch(), qPrintable(lines[i]));
        QCOMPARE(result.Status, status);
        QStringList expected = files;
        // The old file is always expected, whether or not the case lists it.
        if (!expected.contains(QStringLiteral("Old - Co.lpj")))
            expected << QStringLiteral("Old - Co.lpj");
        expected.sort();
        QCOMPARE(projectsIn(into), expected);
        QCOMPARE(fileBytes(into + QStringLiteral("/Old - Co.lpj")), old);
        // Every file made is a whole project.
        for (const QString &name : files) {
            if (name == QLatin1String("Old - Co.lpj"))
                continue;
            TLicFile project;
            project.LoadFromFile(into + QLatin1Char('/') + name);
        }
    }

    // Files and folders that cannot be read or written: exit 3, one line on
    // standard error naming the file, nothing made.
    void fileErrors_data()
    {
        // %W stands for the work folder's path and is replaced in both the arguments and the
        // expected error.
        QTest::addColumn<QStringList>("arguments");  // %W is the work folder
        QTest::addColumn<QString>("error");
        QTest::newRow("no such CSV") << QStringList({"--import-csv", "%W/none.csv", "--into", "%W/into"})
                                     << "Cannot open file \"%W/none.csv\"";
        QTest::newRow("CSV is a folder") << QStringList({"--import-csv", "%W/into", "--into", "%W/into"})
                                         << "\"%W/into\" is not a file";
        // resize makes the file one byte over Csv::kSizeLimit without writing that data, so the
        // size check is hit without a large write.
        QTest::newRow("CSV above the limit (sparse)")
            << QStringList({"--import-csv", "%W/huge.csv", "--into", "%W/into"}) << "\"%W/huge.csv\" is too large";
        QTest::newRow("no such folder") << QStringList({"--import-csv", "%W/in.csv", "--into", "%W/none"})
                                        << "%W/none: there is no such folder";
        QTest::newRow("folder is a file") << QStringList({"--import-csv", "%W/in.csv", "--into", "%W/in.csv"})
                                          << "%W/in.csv: is not a folder";
        QTest::newRow("read-only folder") << QStringList({"--import-csv", "%W/in.csv", "--into", "%W/locked"})
                                          << "%W/locked: the folder is read-only";
        QTest::newRow("export of no folder") << QStringList({"--export-csv", "%W/none", "-o", "%W/out.csv"})
                                             << "%W/none: there is no such folder";
        QTest::newRow("export into no folder") << QStringList({"--export-csv", "%W/into", "-o", "%W/none/out.csv"})
                                               << "%W/none/out.csv: cannot be written";
        QTest::newRow("export into a read-only folder")
            << QStringList({"--export-csv", "%W/into", "-o", "%W/locked/out.csv"}) << "%W/locked/out.csv: cannot be written";
    }
    void fileErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QTemporaryDir work;
        QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("into"))));
        QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("locked"))));
        writeFile(work.filePath(QStringLiteral("in.csv")), "HostProductName,CoName\r\nP,A\r\n");
        // The oversized file is made for every case, but only the size-limit case names it.
        QVERIFY(QFile(writeFile(work.filePath(QStringLiteral("huge.csv")), "P,A\r\n")).resize(Csv::kSizeLimit + 1));
        // Every case needs the locked folder to exist, so where it cannot be made read-only the
        // whole row is skipped, including rows that never touch it.
        if (!makeReadOnly(work.filePath(QStringLiteral("locked"))))
            QSKIP("no read-only folder can be made here");
        // Declared after work, this guard runs before QTemporaryDir's destructor, so the locked
        // folder is writable again when the tree is deleted.
        const auto unlock = qScopeGuard([&] { makeWritable(work.filePath(QStringLiteral("locked"))); });
        for (QString &argument : arguments)
            argument.replace(QLatin1String("%W"), work.path());
        error.replace(QLatin1String("%W"), work.path());

        const Result result = run(arguments);
        // Exit 3, nothing on standard output, exactly one stderr line with the program prefix, and
        // both folders still hold no files.
        QCOMPARE(result.Status, 3);
        QCOMPARE(result.Out, QString());
        QVERIFY2(result.Err.startsWith(QStringLiteral("brimvale_license_manager: ") + error), qPrintable(result.Err));
        QCOMPARE(result.Err.count(QLatin1Char('\n')), 1);
        QCOMPARE(projectsIn(work.filePath(QStringLiteral("into"))), QStringList());
        QCOMPARE(projectsIn(work.filePath(QStringLiteral("locked"))), QStringList());
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        // Each case is rejected by CommandLine::Parse, which run() turns into status 2; only part
        // of the message is matched.
        QTest::newRow("import without --into") << QStringList({"--import-csv", "a.csv"}) << "needs option \"--into\"";
        QTest::newRow("export without -o") << QStringList({"--export-csv", "f"}) << "needs option \"-o\"";
        QTest::newRow("no such delimiter") << QStringList({"--import-csv", "a.csv", "--into", "f", "--delimiter", "|"})
                                           << "\"--delimiter\" takes";
        QTest::newRow("no such encoding") << QStringList({"--import-csv", "a.csv", "--into", "f", "--encoding", "latin1"})
                                          << "\"--encoding\" takes";
        QTest::newRow("an import option on export")
            << QStringList({"--export-csv", "f", "-o", "o.csv", "--no-header"}) << "belongs to --import-csv";
        QTest::newRow("both commands") << QStringList({"--export-csv", "f", "-o", "o.csv", "--import-csv", "a.csv"})
                                       << "cannot be given together";
        QTest::newRow("a licence option") << QStringList({"--import-csv", "a.csv", "--into", "f", "--seats", "2"})
                                          << "belongs to --issue";
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Result result = run(arguments);
        QCOMPARE(result.Status, 2);
        QVERIFY2(result.Err.contains(error), qPrintable(result.Err));
    }

    void delimiterSpellings()
    {
        // The delimiter is case-insensitive for "tab" and also accepts a literal tab; the form
        // "--opt=value" is accepted as well.
        for (const auto &[given, expected] : {std::pair<const char *, char>{",", ','}, {";", ';'}, {"tab", '\t'},
                                              {"\t", '\t'}, {"TAB", '\t'}}) {
            const CommandLine line =
                CommandLine::Parse({"--import-csv", "a.csv", "--into=f", QStringLiteral("--delimiter=") + given});
            QCOMPARE(int(line.What), int(CommandLine::Request::ImportCsv));
            QCOMPARE(line.Spreadsheet.Delimiter, QLatin1Char(expected));
            // A relative --into is made absolute against the current directory when the line is
            // parsed.
            QCOMPARE(line.Spreadsheet.Into, QDir::current().absoluteFilePath(QStringLiteral("f")));
        }
    }

    // A damaged project is named on standard error and left out (exit 1);
    // the latest expiry comes from the history of issued licences.
    void exportWithHistoryAndDamagedFile()
    {
        QTemporaryDir work;
        const QString folder = work.filePath(QStringLiteral("p"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
        const QString keys = work.filePath(QStringLiteral("keys"));
        // Points the key store and its history at the temporary folder; the guard unsets the
        // variable afterwards so later tests do not inherit it.
        qputenv("BRIMVALE_KEY_DIR", keys.toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("BRIMVALE_KEY_DIR"); });

        TLicFile a, b, c;
        a.SetHostProductName(QStringLiteral("A"));
        a.SetProjectId(QStringLiteral("11111111-1111-1111-1111-111111111111"));
        b.SetHostProductName(QStringLiteral("B"));
        b.SetProjectId(QStringLiteral("22222222-2222-2222-2222-222222222222"));
        // C gets no ProjectId, so no history line can match it and its LatestExpiry stays empty.
        c.SetHostProductName(QStringLiteral("C"));
        a.SaveToFile(folder + QStringLiteral("/a.lpj"));
        // Placed in a subfolder, so the export must descend into subfolders to find it.
        b.SaveToFile(folder + QStringLiteral("/sub/b.lpj"));
        c.SaveToFile(folder + QStringLiteral("/c.lpj"));
        // A file cut off inside its JSON, which must be named on stderr and left out of the CSV.
        writeFile(folder + QStringLiteral("/damaged.lpj"), "{\"format\": ");

        KeyStore store;
        store.Create(QStringLiteral("k"), Pass("pw"), kLowOps, kLowMem);
        const auto key = store.Read(QStringLiteral("k")).Unlock(Pass("pw"));
        LicenseHistory history(store.HistoryFile());
        // Each call appends one history line signed with key "k" for the given project.
        const auto issue = [&](const TLicFile &project, QDate expires) {
            HistoryEntry e;
            e.LicenseId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            e.KeyId = key->Public().KeyId();  // a line counts only when it names the key that signed it
            e.Issued = QDateTime::currentDateTimeUtc();
            e.Expires = expires;
            e.ProjectId = project.ProjectId();
            e.Product = project.HostProductName();
            e.LicenseText = "x";
            history.Append(e, *key);
        };
        // The latest of the three dates, 2029-01-15, must win, not the last appended (2028-06-01).
        issue(a, QDate(2027, 12, 31));
        issue(a, QDate(2029, 1, 15));
        issue(a, QDate(2028, 6, 1));
        // An invalid QDate exports as "never".
        issue(b, QDate());  // never expires

        const QString out = work.filePath(QStringLiteral("out.csv"));
        const Result result = run({"--export-csv", folder, "-o", out});
        // The damaged file makes the status 1 but does not stop the other projects being exported.
        QCOMPARE(result.Status, 1);
        QVERIFY2(result.Err.startsWith(QStringLiteral("brimvale_license_manager: %1/damaged.lpj: ").arg(folder)),
                 qPrintable(result.Err));
        QCOMPARE(result.Err.count(QLatin1Char('\n')), 1);
        const QList<QStringList> rows = readCsvWithPython(out);
        // A header plus A, B and C; the damaged file has no row.
        QCOMPARE(rows.size(), 4);
        QStringList expiries;
        for (const QStringList &row : rows.mid(1))
            expiries << row[0] + QLatin1Char(' ') + row[10] + QLatin1Char(' ') + row[11];
        // The expected order is a.lpj, c.lpj, then sub/b.lpj.
        QCOMPARE(expiries, QStringList({QStringLiteral("A 2029-01-15 %1/a.lpj").arg(folder),
                                        QStringLiteral("C  %1/c.lpj").arg(folder),
                                        QStringLiteral("B never %1/sub/b.lpj").arg(folder)}));
    }

    // Lines of the history that do not verify (appended by someone without
    // the key) change no project's LatestExpiry, and each is named.
private:
    // A project "A" in folder, with a key "k" and one genuine history line
    // for it per expiry.
    static TLicFile projectWithHistory(const QString &folder, KeyStore &store, const QList<QDate> &expiries)
    {
        // Makes the folder, saves project A under a fixed ProjectId and creates key "k", then
        // appends one signed line per date, each through a new LicenseHistory on the same file.
        QDir().mkpath(folder);
        TLicFile a;
        a.SetHostProductName(QStringLiteral("A"));
        a.SetProjectId(QStringLiteral("11111111-1111-1111-1111-111111111111"));
        a.SaveToFile(folder + QStringLiteral("/a.lpj"));
        store.Create(QStringLiteral("k"), Pass("pw"), kLowOps, kLowMem);
        const auto key = store.Read(QStringLiteral("k")).Unlock(Pass("pw"));
        for (const QDate &expires : expiries) {
            HistoryEntry e;
            e.LicenseId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            e.KeyId = key->Public().KeyId();
            e.Issued = QDateTime::currentDateTimeUtc();
            e.Expires = expires;
            e.ProjectId = a.ProjectId();
            e.Product = a.HostProductName();
            e.LicenseText = "x";
            LicenseHistory(store.HistoryFile()).Append(e, *key);
        }
        return a;
    }

private slots:
    void forgedHistoryLinesLeaveTheExpiry()
    {
        QTemporaryDir work;
        const QString folder = work.filePath(QStringLiteral("projects"));
        qputenv("BRIMVALE_KEY_DIR", work.filePath(QStringLiteral("keys")).toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("BRIMVALE_KEY_DIR"); });
        KeyStore store;
        const TLicFile a = projectWithHistory(folder, store, {QDate(2027, 12, 31)});
        // The 2099 date would be the latest if it counted, and the second forged line carries a
        // null expiry.
        AppendForgedHistoryLine(store.HistoryFile(), a.ProjectId(), QStringLiteral("2099-12-31"));
        AppendForgedHistoryLine(store.HistoryFile(), a.ProjectId(), QJsonValue());

        const QString out = work.filePath(QStringLiteral("out.csv"));
        const Result result = run({"--export-csv", folder, "-o", out});
        // Unverified lines are reported on stderr but do not change the exit status.
        QCOMPARE(result.Status, 0);
        QCOMPARE(result.Err, QStringLiteral("brimvale_license_manager: %1: line 2: signature does not match; it is not counted\n"
                                            "brimvale_license_manager: %1: line 3: signature does not match; it is not counted\n")
                                 .arg(store.HistoryFile()));
        const QList<QStringList> rows = readCsvWithPython(out);
        QCOMPARE(rows.size(), 2);
        // The expiry comes only from the genuine line.
        QCOMPARE(rows[1][10], QStringLiteral("2027-12-31"));
    }

    // A genuine line removed from the middle of the history is said on
    // standard error; the genuine lines after it still count.
    void aLineRemovedFromTheHistoryIsSaid()
    {
        QTemporaryDir work;
        const QString folder = work.filePath(QStringLiteral("projects"));
        qputenv("BRIMVALE_KEY_DIR", work.filePath(QStringLiteral("keys")).toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("BRIMVALE_KEY_DIR"); });
        KeyStore store;
        projectWithHistory(folder, store, {QDate(2027, 1, 31), QDate(2028, 1, 31), QDate(2029, 1, 31)});
        QFile history(store.HistoryFile());
        QVERIFY(history.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = history.readAll().split('\n');
        history.close();
        lines.removeAt(1);
        QVERIFY(history.open(QIODevice::WriteOnly | QIODevice::Truncate));
        history.write(lines.join('\n'));
        history.close();
        // The index file named by IndexFileName is deleted too, leaving only the edited history
        // file.
        QFile::remove(LicenseHistory(store.HistoryFile()).IndexFileName());

        const QString out = work.filePath(QStringLiteral("out.csv"));
        const Result result = run({"--export-csv", folder, "-o", out});
        QCOMPARE(result.Status, 0);
        QVERIFY2(result.Err.contains(QStringLiteral("line 2: sequence number 3 where 2 was expected")), qPrintable(result.Err));
        QVERIFY2(result.Err.contains(QStringLiteral("line 2: does not follow the line before it")), qPrintable(result.Err));
        const QList<QStringList> rows = readCsvWithPython(out);
        QCOMPARE(rows.size(), 2);
        // The line after the gap still counts, so its 2029-01-31 is the latest expiry.
        QCOMPARE(rows[1][10], QStringLiteral("2029-01-31"));
    }
};

// The .moc include is needed because Q_OBJECT is declared in this .cpp file and not in a header.
BRIMVALE_CORE_TEST_MAIN(TestCsvCommands)
#include "tst_csv_commands.moc"
