// The one way licences are issued (LicenseIssuer): each named after its own
// project file, checked before it is written, and the licence file and its
// history line there together or not at all, whatever fails on the way.
#include "CoreTestMain.h"
#include "LicenceFixtures.h"
#include "LicenseIssuer.h"
#include "SmallFileSystem.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Counts newline characters, so each history line ended by '\n' counts once; a file that cannot be
// opened for reading counts as 0. A folder standing in the history's place cannot be opened, so it
// also gives 0.
int linesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

// Lists only files, sorted by name so two listings compare equal. Hidden and System widen the list
// so that entries a plain Files listing skips still count in the before/after comparisons, such as
// a leftover hidden temporary file or the dangling link.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}
}

class TestLicenseIssuer : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // One key for the whole test object, kept across test functions. Only the temporary folder is
    // renewed for each test.
    std::unique_ptr<UnlockedKey> m_key = LowCostKey(QStringLiteral("main"));

    // Resolves against the current test's temporary folder, so it needs init() to have run first.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Lies under keys/, which init() creates, so the history's folder always exists unless a test
    // changes it.
    QString historyFile() const { return path(QStringLiteral("keys/issued-licenses.jsonl")); }

    QString writeProject(const QString &name, const TLicFile &project = SampleProject())
    {
        project.SaveToFile(path(name));
        return path(name);
    }

    // Opens a fresh LicenseHistory on every call, so each issue sees the history file as it is on
    // disk at that moment. Without a given issuer, a throwaway one is used, and its Issued signal
    // goes unobserved. The far expiry keeps the issued licence Valid when it is checked against
    // the current time.
    IssueOutcome issue(const QString &project, const QString &target, LicenseTarget how, LicenseIssuer *issuer = nullptr)
    {
        LicenseHistory history(historyFile());
        LicenseIssuer own;
        LicenseTerms terms;
        terms.Expires = QDate(2099, 12, 31);
        return (issuer ? issuer : &own)->Issue(project, target, how, *m_key, terms, history);
    }

private slots:
    // QTest calls this before every test function, so each test starts with an empty folder
    // holding only keys/.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(path(QStringLiteral("keys"))));
    }

    // Projects whose names differ only in a number or a final period each get
    // the licence named after their own file; a name already taken gets the
    // next number, and the outcome says so.
    void eachLicenceIsNamedAfterItsOwnProject()
    {
        // chopped(4) drops ".lpj". The stems differ only by " (2)", " (3)" or a trailing period,
        // so a rule that dropped numbers or final periods would send two projects to one licence
        // name.
        const QStringList projects = {QStringLiteral("Falcon Robotics Corp. (2).lpj"),
                                      QStringLiteral("Falcon Robotics Corp. (3).lpj"),
                                      QStringLiteral("Falcon Robotics Corp..lpj")};
        QStringList companies;
        for (const QString &name : projects) {
            TLicFile p = SampleProject();
            // The company name is the file stem, which lets the verified licence show which
            // project it came from.
            p.SetCoName(name.chopped(4));
            companies << p.CoName();
            writeProject(name, p);
        }
        // Pre-existing file at the second project's natural name. Only i == 1 collides, and
        // Numbered then adds " (2)" after the stem instead of overwriting.
        WriteAll(path(QStringLiteral("Falcon Robotics Corp. (3).lic")), "someone else's\n");
        LicenseIssuer issuer;
        QSignalSpy told(&issuer, &LicenseIssuer::Issued);
        for (int i = 0; i < projects.size(); ++i) {
            const QString project = path(projects[i]);
            // The static name rule is checked first: the stem plus ".lic" in the project's folder.
            // For example, "Falcon Robotics Corp..lpj" gives "Falcon Robotics Corp..lic".
            const QString wanted = LicenseIssuer::LicenseFileFor(project);
            QCOMPARE(wanted, path(projects[i].chopped(4) + QStringLiteral(".lic")));
            const IssueOutcome out = issue(project, wanted, LicenseTarget::Numbered, &issuer);
            QVERIFY2(out.What == IssueOutcome::Issued, qPrintable(out.Message));
            const bool taken = i == 1;
            QCOMPARE(out.Renumbered, taken);
            QCOMPARE(out.LicenseFile, taken ? path(QStringLiteral("Falcon Robotics Corp. (3) (2).lic")) : wanted);
            const Verification v = License::Verify(ReadAll(out.LicenseFile), {m_key->Public()}, QString(), QString(),
                                                   QDateTime::currentDateTimeUtc());
            QCOMPARE(int(v.What), int(Verdict::Valid));
            QCOMPARE(v.Content->Company, companies[i]);
            TLicFile saved;
            // The id is read back from the project file, so issuing must have saved it there. The
            // licence, the outcome and the file must all agree on it.
            saved.LoadFromFile(project);
            QCOMPARE(v.Content->ProjectId, saved.ProjectId());
            QCOMPARE(out.ProjectId, saved.ProjectId());
            // Exactly one Issued signal per successful issue. Arguments 1 and 2 carry the licence
            // file actually written and the licence id.
            QCOMPARE(told.size(), i + 1);
            QCOMPARE(told.last().value(1).toString(), out.LicenseFile);
            QCOMPARE(told.last().value(2).toString(), out.Content.LicenseId);
        }
        QCOMPARE(ReadAll(path(QStringLiteral("Falcon Robotics Corp. (3).lic"))), QByteArray("someone else's\n"));
        // One history line per issued licence: three projects give three lines.
        QCOMPARE(linesOf(historyFile()), 3);
    }

    // Whatever stops the licence file, nothing is recorded, nothing is left
    // behind, and what was at the name is as it was.
    void aFileThatCannotBeWrittenRecordsNothing_data()
    {
        QTest::addColumn<QString>("target");
        // Bit 1 << int(how), so 7 tries all three ways. This depends on New, Numbered and Replace
        // having the values 0, 1 and 2.
        QTest::addColumn<int>("ways");  // 1: New, 2: Numbered, 4: Replace
        QTest::addColumn<QString>("said");
        // Each expected message keeps %1, which the test fills with the full target path.
        const QString exists = QStringLiteral("\"%1\" exists already, and it is not replaced");
        QTest::newRow("existing file") << "taken.lic" << 1 << exists;
        QTest::newRow("link to nowhere") << "dangling.lic" << 1 << exists;
        // An absolute target is used as given. Under New, a device counts as an existing name and
        // is refused before writing; only Replace reaches the "not a file" check.
        QTest::newRow("device") << "/dev/full" << 1 << exists;
        QTest::newRow("device, replacing") << "/dev/full" << 4 << "Cannot save \"%1\": it is not a file";
        QTest::newRow("missing folder") << "no/such/x.lic" << 7 << "Cannot create file \"%1\"";
        QTest::newRow("the project itself") << "p.lpj" << 7 << "\"%1\" is the project it is made from";
        QTest::newRow("the history") << "keys/issued-licenses.jsonl" << 7 << "\"%1\" is the history of issued licenses";
    }
    void aFileThatCannotBeWrittenRecordsNothing()
    {
        QFETCH(QString, target);
        QFETCH(int, ways);
        QFETCH(QString, said);
        const QString project = writeProject(QStringLiteral("p.lpj"));
        // A first successful issue writes the project's id and one history line. The snapshots
        // taken afterwards therefore test only the later refused attempts.
        const IssueOutcome first = issue(project, path(QStringLiteral("first.lic")), LicenseTarget::New);
        QVERIFY2(first.What == IssueOutcome::Issued, qPrintable(first.Message));
        WriteAll(path(QStringLiteral("taken.lic")), "taken\n");
        // The link points into a folder that does not exist. The check that "nowhere" stays absent
        // shows the refused issue never followed the link to create its target.
        QVERIFY(QFile::link(path(QStringLiteral("nowhere/x.lic")), path(QStringLiteral("dangling.lic"))));
        const QString file = target.startsWith(QLatin1Char('/')) ? target : path(target);
        const QByteArray projectBefore = ReadAll(project), historyBefore = ReadAll(historyFile());
        const QStringList before = filesIn(m_dir->path());

        int tried = 0;
        for (LicenseTarget how : {LicenseTarget::New, LicenseTarget::Numbered, LicenseTarget::Replace}) {
            // Skips the ways this row does not select.
            if (!(ways & (1 << int(how))))
                continue;
            const IssueOutcome out = issue(project, file, how);
            QCOMPARE(int(out.What), int(IssueOutcome::NotIssued));
            QVERIFY2(out.Message.contains(said.arg(file)), qPrintable(out.Message));
            QVERIFY2(out.Message.startsWith(QLatin1String("No license")), qPrintable(out.Message));
            ++tried;
        }
        // Guards against a row whose mask selects no way at all, which would otherwise pass
        // without testing anything.
        QVERIFY(tried > 0);
        QCOMPARE(ReadAll(historyFile()), historyBefore);
        QCOMPARE(ReadAll(project), projectBefore);
        // The same file names before and after show that no partial licence or temporary file was
        // left behind.
        QCOMPARE(filesIn(m_dir->path()), before);
        QCOMPARE(ReadAll(path(QStringLiteral("taken.lic"))), QByteArray("taken\n"));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("nowhere"))));
    }

    // The history refuses the line: the licence file just written goes again.
    // A licence the user let replace an old file: the old file stays.
    void aLicenceTheHistoryRefusesIsNotLeftBehind()
    {
        const QString project = writeProject(QStringLiteral("p.lpj"));
        // A folder where the history's file should be: no line can be appended.
        QVERIFY(QDir().mkpath(historyFile()));
        WriteAll(path(QStringLiteral("old.lic")), "old\n");
        LicenseIssuer issuer;
        QSignalSpy told(&issuer, &LicenseIssuer::Issued);

        // New to a free name: the licence file is written, the history append fails, and the file
        // is removed again. The message names both the history and that removal.
        const IssueOutcome fresh = issue(project, path(QStringLiteral("p.lic")), LicenseTarget::New, &issuer);
        QCOMPARE(int(fresh.What), int(IssueOutcome::NotIssued));
        QVERIFY2(fresh.Message.contains(historyFile()), qPrintable(fresh.Message));
        QVERIFY2(fresh.Message.contains(QLatin1String("written and then removed again")), qPrintable(fresh.Message));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("p.lic"))));

        // Replace must keep the old content when the history refuses. This means the old file is
        // only given up once the line is recorded.
        const IssueOutcome replacing = issue(project, path(QStringLiteral("old.lic")), LicenseTarget::Replace, &issuer);
        QCOMPARE(int(replacing.What), int(IssueOutcome::NotIssued));
        QCOMPARE(ReadAll(path(QStringLiteral("old.lic"))), QByteArray("old\n"));
        QCOMPARE(told.size(), 0);
        // The only files are the old licence and the project. keys/ holds nothing but the folder
        // in the history's place, and a folder is not listed.
        QCOMPARE(filesIn(m_dir->path()), QStringList({"old.lic", "p.lpj"}));

        // With a history again, the same licence goes through and replaces the old file.
        QVERIFY(QDir(historyFile()).removeRecursively());
        const IssueOutcome again = issue(project, path(QStringLiteral("old.lic")), LicenseTarget::Replace, &issuer);
        QVERIFY2(again.What == IssueOutcome::Issued, qPrintable(again.Message));
        // Once the history accepts the line, the replaced file holds exactly the outcome's Text,
        // and one line and one signal follow.
        QCOMPARE(ReadAll(path(QStringLiteral("old.lic"))), again.Text);
        QCOMPARE(linesOf(historyFile()), 1);
        QCOMPARE(told.size(), 1);
    }

    // A full disk under the licence's folder, and a folder that may not be written.
    void aFullOrReadOnlyFolderRecordsNothing_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("full disk") << true;
        QTest::newRow("read-only folder") << false;
    }
    void aFullOrReadOnlyFolderRecordsNothing()
    {
        QFETCH(bool, full);
        const QString project = writeProject(QStringLiteral("p.lpj"));
        // The outcome is ignored; this call is here only so the later attempts run on a project
        // that already has its id.
        issue(project, path(QStringLiteral("first.lic")), LicenseTarget::New);  // the project gets its id
        const QString folder = path(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(folder));
        SmallFileSystem disk(folder);
        // Mounting needs privileges, so without them the test is skipped rather than failed.
        if (!disk.Mounted())
            QSKIP("mounting a small file system needs root");
        if (full) {
            QVERIFY(disk.Fill());
        } else {
            // Read-only for root too: the file system itself is remounted so.
            QVERIFY(::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0);
        }
        const QByteArray historyBefore = ReadAll(historyFile());
        const QStringList before = filesIn(folder);
        // Replace is not tried here; both ways must fail on the missing space or the write
        // protection itself.
        for (LicenseTarget how : {LicenseTarget::New, LicenseTarget::Numbered}) {
            const IssueOutcome out = issue(project, folder + QStringLiteral("/p.lic"), how);
            QCOMPARE(int(out.What), int(IssueOutcome::NotIssued));
            QVERIFY2(out.Message.contains(folder + QStringLiteral("/p.lic")), qPrintable(out.Message));
            // The system's error text is matched without regard to case, since only the wording is
            // expected, not its capitals.
            QVERIFY2(out.Message.contains(full ? QLatin1String("No space left on device") : QLatin1String("read-only"),
                                          Qt::CaseInsensitive),
                     qPrintable(out.Message));
        }
        QCOMPARE(ReadAll(historyFile()), historyBefore);
        QCOMPARE(filesIn(folder), before);  // no temporary file left
    }

    // A project without a product name, or with a field no licence may carry:
    // refused, naming the file and the field, before anything is written. The
    // project still opens, so that it can be mended.
    void projectsThatCannotBeIssuedFromAreRefused_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("said");
        QTest::newRow("no product") << 0 << "" << "it has no Host Product name";
        QTest::newRow("blank product") << 0 << "  " << "it has no Host Product name";
        QTest::newRow("NUL") << 3 << QStringLiteral("Acme%1Ltd").arg(QChar(0)) << "the Company Name field holds a control character (U+0000)";
        QTest::newRow("lone surrogate") << 4 << QStringLiteral("Jo %1").arg(QChar(0xD800)) << "the User Name field holds half of a surrogate pair (U+D800)";
        QTest::newRow("line break") << 5 << "1 High St\nLondon" << "the Address1 field holds a line break (U+000A)";
        QTest::newRow("tab") << 1 << "a\tb" << "the Description field holds a control character (U+0009)";
        QTest::newRow("C1 control") << 9 << QStringLiteral("jo%1@x").arg(QChar(0x85)) << "the email field holds a control character (U+0085)";
    }
    void projectsThatCannotBeIssuedFromAreRefused()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(QString, said);
        TLicFile p = SampleProject();
        using Setter = void (TLicFile::*)(const QString &);
        // The row's field number indexes this table: 0 is the product name, 3 the company, 4 the
        // user, 5 Address1, 9 the email. A blank or spaces-only product name counts as none.
        const Setter setters[] = {&TLicFile::SetHostProductName, &TLicFile::SetHostDescription, &TLicFile::SetHostSerialNumber,
                                  &TLicFile::SetCoName,          &TLicFile::SetUserName,        &TLicFile::SetUserAddress1,
                                  &TLicFile::SetUserAddress2,    &TLicFile::SetUserAddress3,    &TLicFile::SetUserPhone,
                                  &TLicFile::SetUserEMail};
        (p.*setters[field])(value);
        const QString project = writeProject(QStringLiteral("p.lpj"), p);
        const QByteArray before = ReadAll(project);
        TLicFile opened;
        opened.LoadFromFile(project);
        // The bad value loads back unchanged at the same index. This shows FieldValues follows the
        // setter order and that opening the project does not strip the value, so it can still be
        // mended.
        QCOMPARE(opened.FieldValues().value(field), value);

        const IssueOutcome out = issue(project, path(QStringLiteral("p.lic")), LicenseTarget::New);
        QCOMPARE(int(out.What), int(IssueOutcome::NotIssued));
        QVERIFY2(out.Message.contains(said), qPrintable(out.Message));
        QVERIFY2(out.Message.contains(project), qPrintable(out.Message));
        // The static Refusal gives the same text Issue returns, so the refusal can be shown
        // without trying to issue.
        QCOMPARE(LicenseIssuer::Refusal(opened, project), out.Message);
        // Refusal happens before the project gains an id, and before any licence or history file
        // exists.
        QCOMPARE(ReadAll(project), before);  // not even an id
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("p.lic"))));
        QVERIFY(!QFileInfo::exists(historyFile()));
    }

    void fieldRule()
    {
        const QString pair = QString::fromUtf8("\xF0\x9F\x94\x91");  // a key, one surrogate pair
        // Accented letters, a whole surrogate pair and U+202E are all allowed, so the rule rejects
        // only line breaks, control characters and lone surrogate halves.
        QCOMPARE(TLicFile::FieldTextFault(QStringLiteral("Zoë ") + pair + QStringLiteral(" \u202E")), QString());
        QCOMPARE(TLicFile::FieldTextFault(QStringLiteral("a\rb")), QStringLiteral("a line break (U+000D)"));
        QCOMPARE(TLicFile::FieldTextFault(QStringLiteral("a\u2028b")), QStringLiteral("a line break (U+2028)"));
        QCOMPARE(TLicFile::FieldTextFault(QStringLiteral("a\u2029b")), QStringLiteral("a line break (U+2029)"));
        QCOMPARE(TLicFile::FieldTextFault(QStringLiteral("\x7f")), QStringLiteral("a control character (U+007F)"));
        // Swapped halves: the low half comes first, with no high half before it, so it is the one
        // reported.
        QCOMPARE(TLicFile::FieldTextFault(pair.right(1) + pair.left(1)), QStringLiteral("half of a surrogate pair (U+DD11)"));
        QCOMPARE(TLicFile::FieldTextAllowed(QStringLiteral("a\tb\u2028\nc") + QChar(0) + pair + QChar(0xDC00)),
                 QStringLiteral("abc") + pair);
    }
};

BRIMVALE_CORE_TEST_MAIN(TestLicenseIssuer)
#include "tst_license_issuer.moc"
