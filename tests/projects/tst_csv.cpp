/*
 * Exercises the CSV side of license projects: Csv::Parse turns bytes into rows with the line each
 * starts on, per-record errors, and the delimiter and encoding it used, while Csv::Write and
 * Csv::ExportRows go the other way. Guard and Unguard add and remove the apostrophe that stops
 * spreadsheets from running a cell as a formula. Import ties these together: a parsed Table plus a
 * Mapping from GuessMapping becomes one project file per data row in a folder, each row described
 * by a RowReport. Several tests load the written files back, and the last ones check the
 * DurableWrite rules the import depends on: never replacing an existing file, and clearing old
 * leftover temporaries.
 */
#include "CoreTestMain.h"
#include "Csv.h"
#include "DurableWrite.h"
#include "Exception.h"
#include "LicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

// Registers the row-list type with Qt's meta-type system so it can travel inside a QVariant.
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {
// Rows written as "a|b/c|d" read well in a table of cases: '|' between cells, '/' between rows.
QList<QStringList> rowsOf(const QString &spec)
{
    // Splitting on '/' first means a '|' can never join two rows; an empty spec still gives one
    // row holding one empty cell.
    QList<QStringList> rows;
    for (const QString &row : spec.split(QLatin1Char('/')))
        rows.append(row.split(QLatin1Char('|')));
    return rows;
}

QString show(const QList<QStringList> &rows)
{
    // The reverse of rowsOf: {{a,b},{c,d}} becomes a|b/c|d, and an empty cell shows as nothing
    // between bars, so a||/|b| is two rows of three cells.
    QStringList out;
    for (const QStringList &row : rows)
        out << row.join(QLatin1Char('|'));
    return out.join(QLatin1Char('/'));
}

QString readProjectField(const QString &fileName, int field)
{
    // Loads a project file as Import wrote it and returns one field by its TLicFile::Field index,
    // so tests can check what was stored without the form.
    TLicFile project;
    project.LoadFromFile(fileName);
    return project.FieldValue(field);
}
}

class TestCsv : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QChar>("delimiter");  // null: detected
        QTest::addColumn<QString>("rows");
        // RowLines holds the source line each record starts on and errorLines the lines of refused
        // records, both counted from 1.
        QTest::addColumn<QVector<int>>("rowLines");
        QTest::addColumn<QVector<int>>("errorLines");
        QTest::addColumn<QChar>("usedDelimiter");

        // A default-constructed QChar is the null character, which asks Parse to find the
        // delimiter itself.
        const QChar detect;
        QTest::newRow("comma, CRLF") << QByteArray("a,b\r\nc,d\r\n") << detect << "a|b/c|d" << QVector<int>{1, 2}
                                     << QVector<int>{} << QChar(',');
        // A missing final line end still gives a row, and trailing delimiters give empty cells:
        // a,, has three cells.
        QTest::newRow("LF, no last line end, empty cells")
            << QByteArray("a,,\n,b,") << detect << "a||/|b|" << QVector<int>{1, 2} << QVector<int>{} << QChar(',');
        // The commas sit inside a quoted cell and are not counted, so the two semicolons on the
        // first line decide.
        QTest::newRow("semicolon detected over the commas in a cell")
            << QByteArray("\"x,y\";b;c\n1;2;3\n") << detect << "x,y|b|c/1|2|3" << QVector<int>{1, 2} << QVector<int>{}
            << QChar(';');
        // Two tabs against one comma: the tab wins, and b,c stays one cell.
        QTest::newRow("tab detected") << QByteArray("a\tb,c\td\n") << detect << "a|b,c|d" << QVector<int>{1} << QVector<int>{}
                                      << QChar('\t');
        QTest::newRow("delimiter given wins") << QByteArray("a;b,c\n") << QChar(',') << "a;b|c" << QVector<int>{1}
                                              << QVector<int>{} << QChar(',');
        QTest::newRow("quotes doubled, line breaks inside quotes, lines counted")
            << QByteArray("\"say \"\"hi\"\"\",\"two\r\nlines\"\r\nnext,row\r\n") << detect
            << "say \"hi\"|two\r\nlines/next|row" << QVector<int>{1, 3} << QVector<int>{} << QChar(',');
        QTest::newRow("unterminated quote: that record reported, the rest kept")
            << QByteArray("a,b\nc,\"oops\nd,e\nf,g\n") << detect << "a|b/d|e/f|g" << QVector<int>{1, 3, 4}
            << QVector<int>{2} << QChar(',');
        QTest::newRow("unterminated quote on the last line")
            << QByteArray("a,b\n\"c") << detect << "a|b" << QVector<int>{1} << QVector<int>{2} << QChar(',');
        // A leading apostrophe is removed once, and only when what follows starts like a formula
        // or is itself guarded: '=1+1 gives =1+1 and ''@y gives '@y, while 'abc and a lone ' stay
        // as they are.
        QTest::newRow("formula guard removed exactly once")
            << QByteArray("'=1+1,'-x,'abc,''@y,'\n") << detect << "=1+1|-x|'abc|'@y|'" << QVector<int>{1}
            << QVector<int>{} << QChar(',');
        // The mark must not end up in the first cell, so that cell reads exactly Name.
        QTest::newRow("byte-order mark dropped") << QByteArray("\xEF\xBB\xBFName,x\n") << detect << "Name|x"
                                                 << QVector<int>{1} << QVector<int>{} << QChar(',');
    }
    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QChar, delimiter);
        QFETCH(QString, rows);
        QFETCH(QVector<int>, rowLines);
        QFETCH(QVector<int>, errorLines);
        QFETCH(QChar, usedDelimiter);
        Csv::ReadOptions options;
        options.Delimiter = delimiter;
        const Csv::Table table = Csv::Parse(bytes, options);
        QCOMPARE(show(table.Rows), rows);
        QCOMPARE(table.RowLines, rowLines);
        QVector<int> errors;
        for (const Csv::RowError &e : table.Errors) {
            // e.Row is compared with line numbers, so an error names the line its record began on.
            errors << e.Row;
            QVERIFY(e.Reason.contains(QLatin1String("never closed")));
        }
        QCOMPARE(errors, errorLines);
        // Checks which delimiter was used, whether detected or given.
        QCOMPARE(table.Delimiter, usedDelimiter);
    }

    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("given");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("used");
        // The enum travels through int columns, so the data table needs no extra meta-type.
        const int detect = int(Csv::Encoding::Detect), utf8 = int(Csv::Encoding::Utf8),
                  cp1252 = int(Csv::Encoding::Windows1252);
        // Valid UTF-8 throughout, so detection settles on UTF-8.
        QTest::newRow("UTF-8") << QByteArray("Caf\xC3\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D") << detect
                               << QString::fromUtf8("Café שלום") << utf8;
        // Bytes that are not valid UTF-8 make detection fall back to Windows-1252, one character
        // per byte, as the expected text shows.
        QTest::newRow("not UTF-8: Windows-1252") << QByteArray("Caf\xE9 \x80 \x93q\x94") << detect
                                                 << QString::fromUtf8("Café € “q”") << cp1252;
        // A given encoding wins even over bytes that are valid UTF-8, so these two bytes give two
        // characters.
        QTest::newRow("Windows-1252 given over valid UTF-8") << QByteArray("\xC3\xA9") << cp1252
                                                             << QString::fromUtf8("Ã©") << cp1252;
        // No text: the record is refused rather than read with a replacement character.
        QTest::newRow("UTF-8 given: a bad byte refuses its record") << QByteArray("a\xE9") << utf8 << QString() << utf8;
        // A leading byte-order mark pins the encoding to UTF-8 just as giving it does, so the bad
        // byte refuses the record rather than switching to Windows-1252.
        QTest::newRow("marked as UTF-8: a bad byte refuses its record")
            << QByteArray("\xEF\xBB\xBF" "a\xE9") << detect << QString() << utf8;
        // Valid bytes that decode to the replacement character are kept: a record is refused for
        // undecodable bytes, not for that character in the text.
        QTest::newRow("a replacement character the file holds stays")
            << QByteArray("a\xEF\xBF\xBD") << utf8 << QString::fromUtf8("a\xEF\xBF\xBD") << utf8;
    }
    void encodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, given);
        QFETCH(QString, text);
        QFETCH(int, used);
        Csv::ReadOptions options;
        options.Encoding = Csv::Encoding(given);
        const Csv::Table table = Csv::Parse(bytes, options);
        QCOMPARE(int(table.Encoding), used);
        // A null expected text marks the refused-record cases: no row and exactly one error.
        if (text.isNull()) {
            QCOMPARE(table.Rows.size(), 0);
            QCOMPARE(table.Errors.size(), 1);
            QVERIFY2(table.Errors[0].Reason.contains(QLatin1String("not valid UTF-8")), qPrintable(table.Errors[0].Reason));
            return;
        }
        QCOMPARE(table.Errors.size(), 0);
        QCOMPARE(table.Rows.size(), 1);
        // Each case is a single cell in a single row, so the first cell holds all the text.
        QCOMPARE(table.Rows[0].value(0), text);
    }

    // What spreadsheets would run as a formula is written with one apostrophe
    // more, and reading takes exactly that one away again.
    void guardRoundTrip_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("written");
        // None of these gets a guard: empty text, a run of apostrophes, an apostrophe before
        // ordinary text, or a formula sign after the first character.
        const QStringList plain{"", "abc", "'", "''", "'abc", "a=b", "1-2", "x@y.example"};
        for (const QString &cell : plain)
            QTest::newRow(qPrintable(QStringLiteral("plain ") + cell)) << cell << cell;
        // Each of these starts with =, +, -, @, a tab or a CR, possibly after apostrophes, and so
        // gets one apostrophe more: '=x is written ''=x, and reading drops only the added one.
        const QStringList formulas{"=SUM(A1)", "+1", "-1", "@x", "\tx", "\rx", "'=x", "''+x"};
        for (const QString &cell : formulas)
            QTest::newRow(qPrintable(QStringLiteral("formula ") + cell)) << cell << QLatin1Char('\'') + cell;
    }
    void guardRoundTrip()
    {
        QFETCH(QString, cell);
        QFETCH(QString, written);
        QCOMPARE(Csv::Guard(cell), written);
        QCOMPARE(Csv::Unguard(written), cell);
        // Writing and then parsing unguards on the way in, so the original cell comes back; the
        // end cell gives every case a second column.
        const Csv::Table table = Csv::Parse(Csv::Write({{cell, QStringLiteral("end")}}));
        QCOMPARE(table.Rows, (QList<QStringList>{{cell, QStringLiteral("end")}}));
    }

    void writeFormat()
    {
        const QByteArray bytes = Csv::Write({{"a,b", "say \"hi\"", "two\nlines", "=1", "plain"}, {"x"}});
        // Write starts with the byte-order mark, quotes cells that hold the delimiter, a quote or
        // a line break, doubles inner quotes, writes =1 guarded as '=1 without quotes, and ends
        // each row with CRLF, while the LF inside the quoted cell stays as it is.
        QCOMPARE(bytes, QByteArray("\xEF\xBB\xBF\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",'=1,plain\r\nx\r\n"));
    }

    // Python's csv module, as a sales team's script would use it, reads the
    // export back cell for cell (the guarded cell with its apostrophe).
    void pythonReadsExport()
    {
        TLicFile tricky;
        // Values with a delimiter and quotes, mixed line breaks, non-Latin text, a leading plus
        // and a formula, so the export must both quote and guard.
        tricky.SetHostProductName(QStringLiteral("Widget, \"Pro\""));
        tricky.SetHostDescription(QStringLiteral("line one\r\nline two\nline three"));
        tricky.SetCoName(QString::fromUtf8("株式会社ブリム"));
        tricky.SetUserName(QString::fromUtf8("שלום עליכם"));
        tricky.SetUserAddress1(QString::fromUtf8("مرحبا, 12"));
        tricky.SetUserPhone(QStringLiteral("+44 20 7946 0000"));
        tricky.SetUserEMail(QStringLiteral("=HYPERLINK(\"http://x.example\")"));
        TLicFile empty;
        const QList<QStringList> rows =
            Csv::ExportRows({{tricky, QStringLiteral("2027-01-31"), QStringLiteral("/p/a b.lpj")},
                             {empty, QString(), QStringLiteral("/p/e.lpj")}});
        // The first row is the header: the ten project fields in document order, then LatestExpiry
        // and File, twelve columns in all.
        QCOMPARE(rows[0], (QStringList{"HostProductName", "HostDescription", "HostSerialNumber", "CoName", "UserName",
                                       "UserAddress1", "UserAddress2", "UserAddress3", "UserPhone", "UserEMail",
                                       "LatestExpiry", "File"}));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString csv = dir.filePath(QStringLiteral("out.csv"));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Csv::Write(rows));
        file.close();

        // Python reads the cells as stored, apostrophes included, so the expected cells are the
        // guarded forms.
        QJsonArray expected;
        for (const QStringList &row : rows) {
            QJsonArray cells;
            for (const QString &cell : row)
                cells.append(Csv::Guard(cell));
            expected.append(cells);
        }
        QProcess python;
        // utf-8-sig drops the byte-order mark that Write adds, and newline='' leaves the line
        // breaks inside quoted cells to the csv reader; on a mismatch the script prints both lists
        // and exits with 1.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv, json, sys\n"
                                     "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                     "    rows = list(csv.reader(f))\n"
                                     "expected = json.loads(sys.stdin.read())\n"
                                     "if rows != expected:\n"
                                     "    print(repr(rows)); print(repr(expected)); sys.exit(1)\n"),
                      csv});
        QVERIFY(python.waitForStarted());
        // The expected rows go in on standard input as JSON, and closing the channel ends the
        // script's read.
        python.write(QJsonDocument(expected).toJson());
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished(30000));
        // On failure, the script's output becomes the message, showing both lists.
        QVERIFY2(python.exitCode() == 0, python.readAllStandardOutput() + python.readAllStandardError());
        // And we read it back unguarded, as it was.
        QCOMPARE(Csv::ReadFile(csv).Rows, rows);
    }

    void readFileRefusals()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString big = dir.filePath(QStringLiteral("big.csv"));
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over kSizeLimit is enough to be refused, and resizing makes the file without
        // writing its contents.
        QVERIFY(file.resize(Csv::kSizeLimit + 1));  // sparse: refused before it is read
        file.close();
        const QString fifo = dir.filePath(QStringLiteral("fifo.csv"));
        // A FIFO is not a regular file, and a blocking open for reading would wait for a writer,
        // so ReadFile has to refuse it before reading.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const struct {
            QString name;
            const char *fault;
        } cases[] = {{big, "too large"}, {fifo, "is not a file"}, {dir.filePath(QStringLiteral("none.csv")), "Cannot open"}};
        for (const auto &c : cases) {
            try {
                Csv::ReadFile(c.name);
                // Reaching this line means ReadFile returned instead of throwing.
                QFAIL(qPrintable(c.name + QStringLiteral(" was read")));
            } catch (const Exception &e) {
                QVERIFY2(e.Message().contains(c.name) && e.Message().contains(QLatin1String(c.fault)),
                         qPrintable(e.Message()));
            }
        }
    }

    void guessMapping_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QVector<int>>("mapping");
        QTest::addColumn<bool>("isHeader");
        // Header cells match property names in any order; LatestExpiry is not a project field and
        // maps to None.
        QTest::newRow("property names, in another order, with extras")
            << QStringList{"UserEMail", "HostProductName", "LatestExpiry", "CoName"}
            << QVector<int>{TLicFile::Field::UserEMail, TLicFile::Field::HostProductName, TLicFile::Field::None, TLicFile::Field::CoName} << true;
        // The form's labels count too, and the trailing space after Serial Number is ignored.
        QTest::newRow("the project window's labels")
            << QStringList{"Host Product", "Serial Number ", "Company Name", "email", "Address1", "Phone"}
            << QVector<int>{TLicFile::Field::HostProductName, TLicFile::Field::HostSerialNumber, TLicFile::Field::CoName, TLicFile::Field::UserEMail,
                            TLicFile::Field::UserAddress1, TLicFile::Field::UserPhone}
            << true;
        // Matching ignores case, so company and Company both name CoName; the first one wins and
        // the second maps to None.
        QTest::newRow("usual spellings; a field named twice is taken once")
            << QStringList{"E-Mail", "company", "Company"} << QVector<int>{TLicFile::Field::UserEMail, TLicFile::Field::CoName, TLicFile::Field::None}
            << true;
        // When the first row names no field it is taken as data, and the columns map to fields by
        // position, 0 to 9; the eleventh column has no field.
        QTest::newRow("no header: the document's order")
            << QStringList{"Widget", "Desc", "SN-1", "ACME", "Ann", "a1", "a2", "a3", "555", "ann@x", "extra"}
            << QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, TLicFile::Field::None} << false;
    }
    void guessMapping()
    {
        QFETCH(QStringList, header);
        QFETCH(QVector<int>, mapping);
        QFETCH(bool, isHeader);
        // Starting from the opposite value proves that GuessMapping sets the flag in both
        // directions.
        bool header_ = !isHeader;
        QCOMPARE(Csv::GuessMapping(header, &header_), mapping);
        QCOMPARE(header_, isHeader);
    }

    // A spreadsheet of good, over-long, short and broken rows: every row gets
    // its report, the files are whole, and nothing existing is replaced.
    void import()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // An empty file already holds the plain name the first data row would get, so Import has
        // to choose another.
        const QString existing = dir.filePath(QStringLiteral("Widget - ACME.lpj"));
        QVERIFY(QFile(existing).open(QIODevice::WriteOnly));
        // Sixty characters, longer than the short field length, so the company name gets cut.
        const QString longCompany = QString(60, QLatin1Char('C'));
        const QByteArray csv = "Host Product;Company Name;email\r\n"
                               "Widget;ACME;ann@example.com\r\n"
                               "Gadget;" + longCompany.toUtf8() + ";bob@example.com\r\n"
                               "Short;only two\r\n"
                               "Broken;\"never closed;x\r\n"
                               "../up/../Tool;'=evil;cy@example.com\r\n"
                               ";;\r\n";
        const Csv::Table table = Csv::Parse(csv);
        bool hasHeader = false;
        const Csv::Mapping mapping = Csv::GuessMapping(table.Rows.value(0), &hasHeader);
        QVERIFY(hasHeader);
        const QList<Csv::RowReport> reports = Csv::Import(table, mapping, hasHeader, dir.path());

        QCOMPARE(reports.size(), 6);
        struct Want {
            int row;
            Csv::RowReport::Status what;
            const char *file;
            const char *reason;
        };
        // Row 2 gets (2) because the plain name is taken; row 3 is made but Cut, naming CoName,
        // and its file uses the cut name; row 4 has two cells for a three-column mapping; row 5
        // holds the unclosed quote; row 6's slashes turn into underscores and its leading dots go,
        // so its file stays in the folder, with the unguarded =evil in the name; row 7 is all
        // empty.
        const Want want[] = {
            {2, Csv::RowReport::Created, "Widget - ACME (2).lpj", ""},
            {3, Csv::RowReport::Cut, "Gadget - CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC.lpj", "CoName"},
            {4, Csv::RowReport::Skipped, "", "2 cells where 3"},
            {5, Csv::RowReport::Skipped, "", "never closed"},
            {6, Csv::RowReport::Created, "_up_.._Tool - =evil.lpj", ""},
            {7, Csv::RowReport::Skipped, "", "no cells"},
        };
        for (int i = 0; i < 6; ++i) {
            const Csv::RowReport &r = reports[i];
            QCOMPARE(r.Row, want[i].row);
            QCOMPARE(r.What, want[i].what);
            // An empty file name in the table means no file was made for that row.
            QCOMPARE(r.File, *want[i].file ? dir.filePath(QString::fromUtf8(want[i].file)) : QString());
            QVERIFY2(r.Reason.contains(QLatin1String(want[i].reason)), qPrintable(r.Reason));
        }
        // Size 0: the existing file was neither replaced nor written to.
        QCOMPARE(QFileInfo(existing).size(), 0);  // the file that was there is untouched
        QCOMPARE(readProjectField(reports[0].File, TLicFile::Field::UserEMail), QStringLiteral("ann@example.com"));
        // The stored company name is the long one cut to ShortFieldLength.
        QCOMPARE(readProjectField(reports[1].File, TLicFile::Field::CoName), longCompany.left(TLicFile::ShortFieldLength));
        // The apostrophe was taken away on reading, so the project holds =evil itself.
        QCOMPARE(readProjectField(reports[4].File, TLicFile::Field::CoName), QStringLiteral("=evil"));
        // The existing file plus the three made for rows 2, 3 and 6 gives four.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);  // no temporary left
    }

    // A cell holding what no project field may (the same rule as the project
    // window's and issuing's): the row is skipped, its report names the field,
    // and the rows around it are made.
    void importRefusesCharactersNoFieldHolds()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // No header; the mapping passed below puts the three columns into product, company and
        // address 1.
        QByteArray csv = "Widget,ACME,1 High St\r\n"
                         "Widget,Beta,\"1 Low St\r\nLondon\"\r\n"
                         "Widget,Ga\\u0000mma,x\r\n"
                         "Widget,Delta,\tindented\r\n";
        // A NUL inside a C string literal would end the byte array there, so a marker is replaced
        // by a real NUL byte afterwards.
        csv.replace("\\u0000", QByteArray(1, '\0'));
        const QList<Csv::RowReport> reports =
            Csv::Import(Csv::Parse(csv), {TLicFile::Field::HostProductName, TLicFile::Field::CoName, TLicFile::Field::UserAddress1}, false, dir.path());
        QCOMPARE(reports.size(), 4);
        QCOMPARE(reports[0].What, Csv::RowReport::Created);
        // Each reason names the field by its form label and gives the first offending character:
        // the quoted CRLF gives U+000D, the NUL U+0000 and the leading tab U+0009; index 0 is
        // unused because row 1 is made.
        const QStringList reasons{QString(), QStringLiteral("the Address1 field holds a line break (U+000D)"),
                                  QStringLiteral("the Company Name field holds a control character (U+0000)"),
                                  QStringLiteral("the Address1 field holds a control character (U+0009)")};
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(reports[i].What, Csv::RowReport::Skipped);
            QCOMPARE(reports[i].Reason, reasons[i]);
            QCOMPARE(reports[i].File, QString());
        }
        // Only the first row's file exists.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Widget - ACME.lpj")});
    }

    // A folder that cannot take the files: each row skipped with the reason, no file made.
    void importIntoMissingFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // This folder inside the temporary directory is never created.
        const QString folder = dir.filePath(QStringLiteral("gone"));
        const Csv::Table table = Csv::Parse("Widget,ACME\nGadget,Beta\n");
        const QList<Csv::RowReport> reports = Csv::Import(table, {TLicFile::Field::HostProductName, TLicFile::Field::CoName}, false, folder);
        QCOMPARE(reports.size(), 2);
        for (const Csv::RowReport &r : reports) {
            QCOMPARE(r.What, Csv::RowReport::Skipped);
            // Each reason names the folder, so the user can see where writing failed.
            QVERIFY2(r.Reason.contains(folder), qPrintable(r.Reason));
        }
        // Import made neither the folder nor anything else in its parent.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
    }

    // Many rows of one product and company, written by several threads: each
    // gets a name of its own and a whole file.
    void importManyOfOneName()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QByteArray csv;
        // A hundred rows of the same product and company, differing only in e-mail.
        for (int i = 0; i < 100; ++i)
            csv += "Widget,ACME,user" + QByteArray::number(i) + "@x\r\n";
        const QList<Csv::RowReport> reports =
            Csv::Import(Csv::Parse(csv), {TLicFile::Field::HostProductName, TLicFile::Field::CoName, TLicFile::Field::UserEMail}, false, dir.path());
        QCOMPARE(reports.size(), 100);
        QSet<QString> names;
        for (int i = 0; i < 100; ++i) {
            QCOMPARE(reports[i].What, Csv::RowReport::Created);
            // With no header, row numbers run from 1.
            QCOMPARE(reports[i].Row, i + 1);
            // The e-mail shows that each file holds its own row's data.
            QCOMPARE(readProjectField(reports[i].File, TLicFile::Field::UserEMail), QStringLiteral("user%1@x").arg(i));
            names.insert(reports[i].File);
        }
        QCOMPARE(names.size(), 100);
        // Numbering starts at (2) for the second file, so the hundredth is (100).
        QCOMPARE(reports[0].File, dir.filePath(QStringLiteral("Widget - ACME.lpj")));
        QCOMPARE(reports[99].File, dir.filePath(QStringLiteral("Widget - ACME (100).lpj")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 100);
    }

    // A new file never replaces one that took its name while it was written:
    // the other file stays, nothing of the new one is left, and SaveAsNew says so.
    void newFileNeverReplacesOne()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("p.lpj"));
        DurableWrite::Batch batch;
        {
            // RefuseExisting makes Commit fail rather than replace a file already at the name.
            DurableWrite::File file(name);
            file.RefuseExisting();
            file.SetBatch(&batch);
            QVERIFY(file.Open(3));
            QVERIFY(file.Write("new", 3));
            // Another writer takes the name after Open and before Commit.
            QFile other(name);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("other");
            other.close();
            QVERIFY(!file.Commit());
            // Commit finds the name taken and reports Exists.
            QCOMPARE(file.Error().What, DurableWrite::Failure::Exists);
        }
        // Once the File is out of scope, the other writer's content is kept and no temporary of
        // the new write remains.
        QFile kept(name);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("other"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("p.lpj")});
        TLicFile project;
        // SaveAsNew returns false for the taken name and succeeds for a free one in the same
        // batch.
        QVERIFY(!project.SaveAsNew(name, batch));
        QVERIFY(project.SaveAsNew(dir.filePath(QStringLiteral("q.lpj")), batch));
        batch.Finish();
        // Read after Finish: an empty project saved anew reads back with an empty company name.
        QCOMPARE(readProjectField(dir.filePath(QStringLiteral("q.lpj")), TLicFile::Field::CoName), QString());
    }

    // A killed save's temporary file beside a name the import writes is
    // cleared when the batch ends, as a single save clears it; a young one
    // (a save perhaps still running) stays.
    void importClearsOldLeftovers()
    {
        QTemporaryDir dir;
        // Leftover names: the target name, a dot and a six-character suffix.
        const QString old = dir.filePath(QStringLiteral("Widget - ACME.lpj.Ab3dE9"));
        const QString young = dir.filePath(QStringLiteral("Widget - ACME.lpj.Zz9yX8"));
        for (const QString &name : {old, young}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Twice the age limit, so the old leftover is well past it.
        const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-2 * DurableWrite::LeftoverAgeSeconds);
        {
            // setFileTime needs an open file, and ReadWrite opens it without truncating.
            QFile file(old);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
        // The single row targets the name that both leftovers sit beside.
        const QList<Csv::RowReport> reports =
            Csv::Import(Csv::Parse("Widget,ACME\n"), {TLicFile::Field::HostProductName, TLicFile::Field::CoName}, false, dir.path());
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].What, Csv::RowReport::Created);
        QVERIFY(!QFile::exists(old));
        // The young leftover may belong to a save that is still running, so it stays.
        QVERIFY(QFile::exists(young));
    }

    // An export read back imports the same projects.
    void exportImportRoundTrip()
    {
        TLicFile p;
        // The comma and quotes need quoting, and the leading minus and at sign need guarding; the
        // round trip must carry both through.
        p.SetHostProductName(QString::fromUtf8("Ünïcödé, \"Suite\""));
        p.SetHostDescription(QStringLiteral("-two lines"));
        p.SetCoName(QString::fromUtf8("עברית"));
        p.SetUserEMail(QStringLiteral("@handle"));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Export, write and parse in a row, after which GuessMapping recognises the ExportRows
        // header as a header.
        const Csv::Table table = Csv::Parse(Csv::Write(Csv::ExportRows({{p, QString(), QString()}})));
        bool hasHeader = false;
        const Csv::Mapping mapping = Csv::GuessMapping(table.Rows.value(0), &hasHeader);
        QVERIFY(hasHeader);
        // Columns with no project field, such as LatestExpiry, map to None and are not stored.
        const QList<Csv::RowReport> reports = Csv::Import(table, mapping, hasHeader, dir.path());
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].What, Csv::RowReport::Created);
        TLicFile back;
        back.LoadFromFile(reports[0].File);
        // Comparing the whole serialized projects shows that no field was lost, cut or changed.
        QCOMPARE(back.ToBytes(), p.ToBytes());
    }
};

// Expands to the core test program's entry point for this class; the moc include after it supplies
// the code Q_OBJECT needs.
BRIMVALE_CORE_TEST_MAIN(TestCsv)
#include "tst_csv.moc"
