// Issuing a licence from a project file, and the chained, signed history of
// what was issued: tampering shows, concurrent appends stay whole, a full
// disk leaves every file as it was.
#include "CoreTestMain.h"
#include "ErrorText.h"
#include "FileSizeLimit.h"
#include "KeyStore.h"
#include "LicenceFixtures.h"
#include "LicenseIssuer.h"
#include "SmallFileSystem.h"
#include "Sodium.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {
// Splits a file into its lines without their '\n'. A file that ends in '\n' would leave an empty
// last element, so that element is dropped. A torn file with no final '\n' keeps its partial last
// line, which the "torn" case relies on.
QList<QByteArray> linesOf(const QByteArray &file)
{
    QList<QByteArray> lines = file.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Inverse of linesOf for whole files: every line gets a '\n', the last one included, so
// joined(linesOf(f)) == f for any file that ends in a line end.
QByteArray joined(const QList<QByteArray> &lines)
{
    QByteArray file;
    for (const QByteArray &line : lines)
        file += line + '\n';
    return file;
}

// Fixed UTC instants at 10:00 on the given day of one month. Each call site picks a different day,
// so issue times are distinct and ordered.
QDateTime at(int day) { return QDateTime(QDate(2026, 12, day), QTime(10, 0), QTimeZone::utc()); }

// The key of the committed histories (tests/licence/history/) and of the
// fuzz corpora: Ed25519 from the seed of 32 bytes 0x42, a key for tests only.
std::unique_ptr<UnlockedKey> fixtureKey()
{
    // Sodium::Init is called before the keypair is derived. The same seed gives the same keypair
    // on every run, so committed files signed with this key keep verifying.
    Sodium::Init();
    unsigned char seed[crypto_sign_SEEDBYTES];
    std::fill(std::begin(seed), std::end(seed), 0x42);
    PublicKey key;
    key.Raw = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    SecretBytes secret(crypto_sign_SECRETKEYBYTES);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(key.Raw.data()), secret.Data(), seed);
    return std::make_unique<UnlockedKey>(QStringLiteral("fixture"), key, std::move(secret));
}

// Three lines written by the first format's writer (the version before lines
// were signed as written), with the fixture key.
QByteArray firstFormatHistory()
{
    // BRIMVALE_SOURCE_DIR must point at the source tree; the file is read as committed, not
    // regenerated.
    return ReadAll(qEnvironmentVariable("BRIMVALE_SOURCE_DIR") + QStringLiteral("/tests/licence/history/format1.jsonl"));
}

// Every line of the second format begins with exactly these bytes, with no blank after the colon.
const QByteArray kFormat2 = "{\"format\":2,";
// The signature member is searched for by these exact bytes; newLinesAreSignedAsWritten takes the
// last occurrence, because it is the line's last member.
const QByteArray kSignatureMember = ",\"signature\":\"";

// Builds a distinct entry per i. i is a single digit here, so the licence id keeps a fixed length,
// and the issue time and expiry move on by one day per i. The project path and company name carry
// non-ASCII letters, a quote and a slash, so that escaping differences can be tested on them.
HistoryEntry sampleEntry(const PublicKey &key, int i)
{
    HistoryEntry e;
    e.LicenseId = QStringLiteral("1f2e3d4c-0000-4000-8000-00000000000%1").arg(i);
    e.KeyId = key.KeyId();
    e.Issued = at(10 + i);
    e.Expires = QDate(2028, 1, 1 + i);
    e.ProjectFile = QStringLiteral("/home/jo/projects/soci\u00e9t\u00e9/acme.lpj");
    e.ProjectId = QStringLiteral("5b0c4f7e-9a51-4f0e-8d3c-2a6b1e9f7c44");
    e.Product = QStringLiteral("Widget Pro");
    e.Company = QStringLiteral("Soci\u00e9t\u00e9 \"Acme\" Ltd");
    e.LicenseText = QByteArrayLiteral("-----BEGIN BRIMVALE LICENSE-----\nbGljZW5jZQ==\n-----END BRIMVALE LICENSE-----\n");
    return e;
}
}

class TestLicenseHistory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // One key shared by all test functions; issueThree and most checks sign and verify with it.
    std::unique_ptr<UnlockedKey> m_key = LowCostKey(QStringLiteral("main"));

    // A project file and a history of three licences issued from it.
    struct Issued
    {
        // Paths of the project file and of its history, both inside m_dir.
        QString Project, History;
        QVector<IssuedLicense> Licenses;
    };
    Issued issueThree(const QString &name)
    {
        Issued issued;
        // The name is reused across data rows, so the same two paths are rewritten each time.
        issued.Project = m_dir.filePath(name + QStringLiteral(".lpj"));
        issued.History = m_dir.filePath(name + QStringLiteral(".jsonl"));
        SampleProject().SaveToFile(issued.Project);
        // The old history is removed so that each call begins a new chain at sequence 1. Without
        // this, tamperingShows would append to the previous row's history.
        QFile::remove(issued.History);
        // One LicenseHistory object is used for all three appends, so each append continues the
        // chain the previous one left.
        LicenseHistory history(issued.History);
        for (int i = 0; i < 3; ++i) {
            LicenseTerms terms;
            // Expiries fall on the first of three consecutive months, so the third licence has the
            // latest expiry; latestExpiry and forgedLinesCountForNothing depend on that.
            terms.Expires = QDate(2027, 1 + i, 1);
            issued.Licenses << IssueLicense(issued.Project, *m_key, terms, history, at(14 + i));
        }
        return issued;
    }

private slots:
    void issuingSignsRecordsAndGivesTheProjectAnId()
    {
        // A fresh project file without a ProjectId. The first IssueLicense must add one, and the
        // second must reuse it.
        const QString project = m_dir.filePath(QStringLiteral("p.lpj"));
        SampleProject().SaveToFile(project);
        const QByteArray withoutId = ReadAll(project);
        LicenseHistory history(m_dir.filePath(QStringLiteral("p.jsonl")));
        LicenseTerms terms;
        terms.Features = QStringList{QStringLiteral("a"), QStringLiteral("b")};
        terms.Expires = QDate(2027, 12, 31);
        const IssuedLicense first = IssueLicense(project, *m_key, terms, history,
                                                 QDateTime(QDate(2026, 12, 14), QTime(9, 30, 15, 700), QTimeZone::utc()));

        TLicFile saved;
        saved.LoadFromFile(project);
        // The id must be a version-4 UUID in lower case: '4' opens the third group and one of 8,
        // 9, a or b opens the fourth.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(saved.ProjectId()).hasMatch());
        // Only the id was added: the rest of the file is as it was.
        QJsonObject before = QJsonDocument::fromJson(withoutId).object(), after = QJsonDocument::fromJson(ReadAll(project)).object();
        // After the ProjectId key is removed, the JSON objects must be equal. Issuing may add the
        // id but must change no other member.
        after.remove(QStringLiteral("ProjectId"));
        QCOMPARE(after, before);

        // Verified against the public half of m_key, for the right product, at a time later than
        // the issue time.
        const Verification v = License::Verify(first.Text, {m_key->Public()}, QStringLiteral("Widget Pro"), {}, at(20));
        QCOMPARE(v.What, Verdict::Valid);
        QCOMPARE(v.Content->ProjectId, saved.ProjectId());
        // The issue time is given with 700 ms and comes back as whole seconds (9:30:15.700 becomes
        // 9:30:15), so the licence stores second precision.
        QCOMPARE(v.Content->Issued, QDateTime(QDate(2026, 12, 14), QTime(9, 30, 15), QTimeZone::utc()));
        QCOMPARE(v.Content->Features, terms.Features);

        QCOMPARE(first.Recorded.Seq, 1);
        // The first line of a chain has no predecessor; its prev is 64 '0' characters, as long as
        // a SHA-256 hex digest.
        QCOMPARE(first.Recorded.Prev, QString(64, QLatin1Char('0')));
        QCOMPARE(first.Recorded.ProjectFile, project);
        QCOMPARE(first.Recorded.LicenseText, first.Text);
        // The company comes from the sample project, not from the terms.
        QCOMPARE(first.Recorded.Company, QStringLiteral("Acme Ltd"));

        // The second licence keeps the id and leaves the project file alone.
        const QByteArray withId = ReadAll(project);
        // Empty terms: the second licence has no expiry, which the Expires and LatestExpiry checks
        // below depend on.
        const IssuedLicense second = IssueLicense(project, *m_key, {}, history, at(15));
        QCOMPARE(ReadAll(project), withId);
        QCOMPARE(second.Content.ProjectId, saved.ProjectId());
        QVERIFY(second.Content.LicenseId != first.Content.LicenseId);
        QCOMPARE(second.Recorded.Seq, 2);
        // Links the chain: the second entry's prev is the SHA-256 hex of the first line's raw
        // bytes, without its line end.
        QCOMPARE(second.Recorded.Prev, QString::fromLatin1(QCryptographicHash::hash(linesOf(ReadAll(history.FileName()))[0], QCryptographicHash::Sha256).toHex()));

        const LicenseHistory::ReadResult read = history.Read({m_key->Public()});
        QCOMPARE(read.Faults, QStringList());
        QCOMPARE(read.Entries.size(), 2);
        QCOMPARE(read.Entries[0].LicenseText, first.Text);
        QCOMPARE(read.Entries[0].Expires, QDate(2027, 12, 31));
        // A licence issued without an expiry is recorded with an invalid date.
        QVERIFY(!read.Entries[1].Expires.isValid());
        // ForProject keeps only entries whose ProjectId matches, newest first.
        const QVector<HistoryEntry> mine = LicenseHistory::ForProject(read.Entries, saved.ProjectId());
        QCOMPARE(mine.size(), 2);
        QCOMPARE(mine[0].LicenseId, second.Content.LicenseId);  // newest first
        bool never = false;
        // The return value is not checked here. With one entry that has no expiry, `never` is set
        // to true.
        LicenseHistory::LatestExpiry(read.Entries, saved.ProjectId(), &never);
        QVERIFY(never);
        // Filtering by an id no entry has gives an empty list.
        QVERIFY(LicenseHistory::ForProject(read.Entries, QStringLiteral("someone-else")).isEmpty());
        // The history file is created with owner-only read and write.
        QCOMPARE(modeOf(history.FileName()), 0600u);
    }

    void refusedTermsChangeNoFile()
    {
        // A project that is valid, paired with terms that are refused.
        const QString project = m_dir.filePath(QStringLiteral("r.lpj"));
        SampleProject().SaveToFile(project);
        const QByteArray before = ReadAll(project);
        LicenseHistory history(m_dir.filePath(QStringLiteral("r.jsonl")));
        LicenseTerms terms;
        // Zero seats must be refused before anything is written.
        terms.Seats = 0;
        QCOMPARE(ErrorText([&] { IssueLicense(project, *m_key, terms, history, at(14)); }),
                 QStringLiteral("A license needs at least one seat."));
        // Refused terms leave the project file byte for byte as it was, with no ProjectId added.
        QCOMPARE(ReadAll(project), before);
        // The history is not even created when the terms are refused.
        QVERIFY(!QFile::exists(history.FileName()));
        const QString notAProject = m_dir.filePath(QStringLiteral("nothing.lpj"));
        // A missing project file fails with its path and the system's reason.
        QCOMPARE(ErrorText([&] { IssueLicense(notAProject, *m_key, {}, history, at(14)); }),
                 QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(notAProject));
    }

    void tamperingShows_data()
    {
        // Names the edit that tamperingShows applies to the three-line history.
        QTest::addColumn<QString>("change");
        // The expected faults, in the order Read reports them.
        QTest::addColumn<QStringList>("faults");
        // The lines that still count: their own signatures verify, whatever
        // happened to the chain around them.
        QTest::addColumn<QList<int>>("counted");
        QTest::newRow("a changed line") << "change" << QStringList{QStringLiteral("line 2: signature does not match"),
                                                                   QStringLiteral("line 3: does not follow the line before it (its \"prev\" does not match)")} << QList<int>{1, 3};
        // The fourth line has the right seq and prev but is signed by a key other than the one its
        // KeyId names.
        QTest::newRow("a forged line") << "forge" << QStringList{QStringLiteral("line 4: signature does not match")} << QList<int>{1, 2, 3};
        QTest::newRow("a line removed from the middle") << "remove middle" << QStringList{
            QStringLiteral("line 2: sequence number 3 where 2 was expected (a line is missing or out of place)"),
            QStringLiteral("line 2: does not follow the line before it (its \"prev\" does not match)")} << QList<int>{1, 2};
        QTest::newRow("the first line removed") << "remove first" << QStringList{
            QStringLiteral("line 1: sequence number 2 where 1 was expected (a line is missing or out of place)"),
            QStringLiteral("line 1: does not follow the line before it (its \"prev\" does not match)")} << QList<int>{1, 2};
        QTest::newRow("two lines swapped") << "swap" << QStringList{
            QStringLiteral("line 2: sequence number 3 where 2 was expected (a line is missing or out of place)"),
            QStringLiteral("line 2: does not follow the line before it (its \"prev\" does not match)"),
            QStringLiteral("line 3: sequence number 2 where 4 was expected (a line is missing or out of place)"),
            QStringLiteral("line 3: does not follow the line before it (its \"prev\" does not match)")} << QList<int>{1, 2, 3};
        // %1 is filled with the stranger's key id in tamperingShows.
        QTest::newRow("signed by a key the program does not hold") << "unknown key" << QStringList{
            QStringLiteral("line 4: signed by a key the program does not know (key id %1)")} << QList<int>{1, 2, 3};
        // A last line with no '\n' is treated as incomplete and not parsed.
        QTest::newRow("a half-written last line") << "torn" << QStringList{QStringLiteral("line 4: incomplete (no line end)")} << QList<int>{1, 2, 3};
        QTest::newRow("not JSON") << "garbage" << QStringList{QStringLiteral("line 2: not a JSON object"),
                                                              QStringLiteral("line 3: does not follow the line before it (its \"prev\" does not match)")} << QList<int>{1, 3};
        QTest::newRow("a genuine line copied in again") << "copy" << QStringList{
            QStringLiteral("line 4: sequence number 1 where 4 was expected (a line is missing or out of place)"),
            QStringLiteral("line 4: does not follow the line before it (its \"prev\" does not match)"),
            QStringLiteral("line 4: repeats the licence of line 1")} << QList<int>{1, 2, 3};
        // What the chain cannot show: the file reads as a shorter, whole history.
        QTest::newRow("the last line cut off") << "cut last" << QStringList{} << QList<int>{1, 2};
    }
    void tamperingShows()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, faults);
        QFETCH(QList<int>, counted);
        // Issues three licences into a fresh "t" history.
        const Issued issued = issueThree(QStringLiteral("t"));
        QList<QByteArray> lines = linesOf(ReadAll(issued.History));
        QCOMPARE(lines.size(), 3);
        // A second key that the reader below is not given.
        const auto stranger = LowCostKey(QStringLiteral("stranger"));
        // A fourth line appended properly, then edited or re-signed.
        auto appendFourth = [&](const UnlockedKey &key) {
            HistoryEntry e = issued.Licenses[2].Recorded;
            e.LicenseId = QStringLiteral("forged");
            // The line names m_key as its signer, while `key` signs it. Given the stranger, the
            // signature check fails.
            e.KeyId = m_key->Public().KeyId();
            LicenseHistory(issued.History).Append(e, key);
            return linesOf(ReadAll(issued.History));
        };
        if (change == QLatin1String("change")) {
            // A same-length edit inside the company name of the second line.
            lines[1].replace("Acme Ltd", "Acme Plc");
        } else if (change == QLatin1String("forge")) {
            // Made by someone without the key: right seq and prev, a signature by another key.
            lines = appendFourth(*stranger);
        } else if (change == QLatin1String("unknown key")) {
            // Signed by the stranger and naming the stranger's key id, so the reader reports an
            // unknown key rather than a bad signature.
            HistoryEntry e = issued.Licenses[2].Recorded;
            e.KeyId = stranger->Public().KeyId();
            LicenseHistory(issued.History).Append(e, *stranger);
            lines = linesOf(ReadAll(issued.History));
            // The expected fault text has a %1 that only this row can fill.
            faults[0] = faults[0].arg(stranger->Public().KeyId());
        } else if (change == QLatin1String("remove middle")) {
            lines.removeAt(1);
        } else if (change == QLatin1String("remove first")) {
            lines.removeAt(0);
        } else if (change == QLatin1String("swap")) {
            lines.swapItemsAt(1, 2);
        } else if (change == QLatin1String("torn")) {
            // An unfinished fourth line; its '\n' is chopped off below, after joined adds one.
            lines << "{\"seq\":4,\"prev\":\"ab";
        } else if (change == QLatin1String("garbage")) {
            lines[1] = "not json";
        } else if (change == QLatin1String("copy")) {
            lines << lines[0];
        } else if (change == QLatin1String("cut last")) {
            lines.removeLast();
        }
        QByteArray file = joined(lines);
        // joined ends every line with '\n'; chopping the last one makes the appended fragment
        // torn.
        if (change == QLatin1String("torn"))
            file.chop(1);
        // The edited bytes replace the history on disk before a fresh reader reads it.
        WriteAll(issued.History, file);
        const LicenseHistory::ReadResult read = LicenseHistory(issued.History).Read({m_key->Public()});
        QCOMPARE(read.Faults, faults);
        QList<int> countedLines;
        // Entry.Line is the one-based position in the file, so counted lists file lines.
        for (const HistoryEntry &e : read.Entries)
            countedLines << e.Line;
        QCOMPARE(countedLines, counted);
        // Every line that does not count is named apart, once, with why.
        QList<int> rejectedLines;
        // Each rejected line must match one of the expected fault texts, built as "line N: why".
        for (const RejectedLine &r : read.Rejected) {
            rejectedLines << r.Line;
            QVERIFY(faults.contains(QStringLiteral("line %1: %2").arg(r.Line).arg(r.Why)));
        }
        // Counted plus rejected equals the number of lines, so every line is accounted for once.
        QCOMPARE(rejectedLines.size() + countedLines.size(), int(lines.size()));
        // No line is both counted and rejected.
        for (int line : std::as_const(rejectedLines))
            QVERIFY(!counted.contains(line));
    }

    // Lines appended by someone without the key (a zero signature, a later
    // expiry or none at all) count for nothing: the list, the latest expiry
    // and the licences to save again are those of the genuine lines; the
    // forged ones are named apart, by line number.
    void forgedLinesCountForNothing()
    {
        // A chain of three genuine lines.
        const Issued issued = issueThree(QStringLiteral("forged"));
        const QString projectId = issued.Licenses[0].Content.ProjectId;
        // Read before the forgeries, to compare entry counts after them.
        const LicenseHistory::ReadResult before = LicenseHistory(issued.History).Read({m_key->Public()});
        // The two forged lines give a much later expiry and then no expiry at all. If they
        // counted, they would change LatestExpiry's result or set `never`.
        AppendForgedHistoryLine(issued.History, projectId, QStringLiteral("2099-12-31"));
        AppendForgedHistoryLine(issued.History, projectId, QJsonValue());

        const LicenseHistory::ReadResult read = LicenseHistory(issued.History).Read({m_key->Public()});
        QCOMPARE(read.Faults, QStringList({QStringLiteral("line 4: signature does not match"),
                                           QStringLiteral("line 5: signature does not match")}));
        QCOMPARE(read.Rejected.size(), 2);
        QCOMPARE(read.Rejected[0].Line, 4);
        QCOMPARE(read.Rejected[1].Line, 5);
        QCOMPARE(read.Rejected[1].Why, QStringLiteral("signature does not match"));
        // The forged lines add nothing to Entries.
        QCOMPARE(read.Entries.size(), before.Entries.size());
        bool never = true;
        // The latest expiry is the third genuine licence's, and `never` stays false despite the
        // forged line without an expiry.
        QCOMPARE(LicenseHistory::LatestExpiry(read.Entries, projectId, &never), QDate(2027, 3, 1));
        QVERIFY(!never);
        const QVector<HistoryEntry> mine = LicenseHistory::ForProject(read.Entries, projectId);
        QCOMPARE(mine.size(), 3);
        QCOMPARE(mine.first().LicenseId, issued.Licenses[2].Content.LicenseId);
        QCOMPARE(mine.first().Line, 3);
        // Without any key held, nothing counts.
        const LicenseHistory::ReadResult keyless = LicenseHistory(issued.History).Read({});
        QVERIFY(keyless.Entries.isEmpty());
        QCOMPARE(keyless.Rejected.size(), 5);
    }

    // A read leaves the verified prefix beside the history (0600), and the
    // next read checks only what was added after it. An altered byte inside
    // that prefix no longer matches its SHA-256, so everything is checked
    // again and the line shows; so does a key no longer held; a damaged
    // index is a full check.
    void theVerifiedPrefixChecksOnlyNewLines()
    {
        // A fresh history of three lines, not yet read, so no index exists yet.
        const Issued issued = issueThree(QStringLiteral("index"));
        const LicenseHistory history(issued.History);
        QVERIFY(!QFile::exists(history.IndexFileName()));
        QCOMPARE(history.Read({m_key->Public()}).Entries.size(), 3);
        // Re-reads and parses the index file each call, so each check sees what the latest Read
        // wrote.
        const auto index = [&] { return LicenseHistory::ReadIndex(ReadAll(history.IndexFileName())); };
        QVERIFY(index());
        QCOMPARE(index()->Lines, 3);
        // The index records the byte length of the verified prefix; after a full read, this is the
        // whole file.
        QCOMPARE(index()->Size, QFileInfo(issued.History).size());
        // The index records which public keys verified the prefix.
        QCOMPARE(index()->Keys, QVector<QByteArray>{m_key->Public().Raw});
        QCOMPARE(modeOf(history.IndexFileName()), 0600u);

        // One more licence: read, and the prefix grows to it.
        LicenseHistory writer(issued.History);
        // A second LicenseHistory object appends, and the first one's next Read must still pick up
        // the new line.
        IssueLicense(issued.Project, *m_key, {}, writer, at(20));
        QCOMPARE(history.Read({m_key->Public()}).Entries.size(), 4);
        QCOMPARE(index()->Lines, 4);

        // A byte inside the prefix altered, the file's size the same.
        QByteArray file = ReadAll(issued.History);
        // Offset of the second line's first byte.
        const int second = file.indexOf('\n') + 1;
        const int company = file.indexOf("Acme Ltd", second);
        // The company name must lie inside the second line for the edit to hit that line.
        QVERIFY(company > second && company < file.indexOf('\n', second));
        // The sixth byte of the company name is overwritten. The file keeps its length, so only
        // the prefix's hash can reveal the change.
        file[company + 5] = 'P';
        WriteAll(issued.History, file);
        const QString changed = QStringLiteral("line 2: signature does not match");
        LicenseHistory::ReadResult read = history.Read({m_key->Public()});
        QCOMPARE(read.Faults.value(0), changed);
        QCOMPARE(read.Entries.size(), 3);
        QCOMPARE(index()->Lines, 1);  // the prefix now ends before the altered line
        QCOMPARE(history.Read({m_key->Public()}).Faults.value(0), changed);

        // The key that signed the prefix no longer held: nothing of it counts.
        const auto other = LowCostKey(QStringLiteral("other"));
        // The index was written for m_key. Reading with a different key must not reuse it, and no
        // line verifies.
        QVERIFY(history.Read({other->Public()}).Entries.isEmpty());

        // A damaged index: all is checked, and a sound one written again.
        WriteAll(issued.History, ReadAll(issued.History).replace("Acme Ptd", "Acme Ltd"));
        // Only the header and an impossible size: the index cannot stand, so Read checks every
        // line and writes a new index.
        WriteAll(history.IndexFileName(), "Brimvale license history verified prefix 1\nsize 99999999\n");
        read = history.Read({m_key->Public()});
        QCOMPARE(read.Faults, QStringList());
        QCOMPARE(read.Entries.size(), 4);
        // The rewritten index covers all four lines again.
        QCOMPARE(index()->Lines, 4);
    }

    // The index's text is read strictly: what is read writes back the same.
    void theIndexIsReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        // Every sound index begins with this header.
        const QByteArray head = "Brimvale license history verified prefix 1\n";
        // A well-formed SHA-256 line: 64 lower-case hex digits.
        const QByteArray sha = "sha256 " + QByteArray(64, 'a') + '\n';
        // A well-formed key line: 64 hex digits, as long as a 32-byte key in hex.
        const QByteArray key = "key " + QByteArray(64, '0') + '\n';
        QTest::newRow("sound") << head + "size 120\nlines 2\n" + sha + key << true;
        // Key lines are optional; an empty prefix with no key is accepted.
        QTest::newRow("no key") << head + "size 0\nlines 0\n" + sha << true;
        QTest::newRow("other header") << "Brimvale license history verified prefix 2\nsize 1\nlines 1\n" + sha << false;
        // Numbers have exactly one spelling, so "0120" is refused; otherwise it would not write
        // back the same.
        QTest::newRow("leading zero") << head + "size 0120\nlines 2\n" + sha << false;
        QTest::newRow("signed") << head + "size -1\nlines 0\n" + sha << false;
        // A prefix of one byte cannot hold two lines, each of which ends in '\n'.
        QTest::newRow("more lines than bytes") << head + "size 1\nlines 2\n" + sha << false;
        QTest::newRow("upper-case hex") << head + "size 1\nlines 1\nsha256 " + QByteArray(64, 'A') + '\n' << false;
        QTest::newRow("short key") << head + "size 1\nlines 1\n" + sha + "key 00\n" << false;
        // The final line must end in '\n', like the rest.
        QTest::newRow("no last line end") << head + "size 1\nlines 1\n" + sha.chopped(1) << false;
        QTest::newRow("a blank line") << head + "size 1\nlines 1\n" + sha + '\n' << false;
    }
    void theIndexIsReadStrictly()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        // ReadIndex returns something testable as a bool, false when the text is refused.
        const auto prefix = LicenseHistory::ReadIndex(text);
        QCOMPARE(bool(prefix), read);
        // Anything accepted must come back byte for byte from IndexText.
        if (prefix)
            QCOMPARE(LicenseHistory::IndexText(*prefix), text);
    }

    void twoProcessesAppendingKeepBothLinesWhole()
    {
        // Both processes share one history and one sealed key file.
        const QString history = m_dir.filePath(QStringLiteral("race.jsonl")), keyFile = m_dir.filePath(QStringLiteral("race.key"));
        // The key is sealed with a passphrase, which the writers presumably use to open it from
        // the file.
        const SealedKey sealed = SealedKey::Create(QStringLiteral("race"), Pass("pw"), kLowOps, kLowMem);
        WriteAll(keyFile, sealed.ToBytes());
        // The helper program must be built next to the test binary.
        const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/history_writer");
        // Each writer appends this many lines, with companies tag0 to tag39.
        constexpr int perWriter = 40;
        QProcess a, b;
        // The two are started back to back so that their appends overlap in time.
        a.start(writer, {history, keyFile, QStringLiteral("A"), QString::number(perWriter)});
        b.start(writer, {history, keyFile, QStringLiteral("B"), QString::number(perWriter)});
        // Both waits are evaluated only if the first succeeds. Each has a 60-second limit.
        QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);

        // Read with the sealed key's public half, the key both writers signed with.
        const LicenseHistory::ReadResult read = LicenseHistory(history).Read({sealed.Public});
        QCOMPARE(read.Faults, QStringList());
        // No line is lost: 2 × 40 = 80 entries.
        QCOMPARE(read.Entries.size(), 2 * perWriter);
        QStringList companies;
        for (int i = 0; i < read.Entries.size(); ++i) {
            // Sequence numbers run 1 to 80 without gaps, so the two writers never took the same
            // seq.
            QCOMPARE(read.Entries[i].Seq, i + 1);
            // Each line carries a 3000-byte licence text, which must come back whole.
            QCOMPARE(read.Entries[i].LicenseText, QByteArray(3000, 'L'));
            companies << read.Entries[i].Company;
        }
        // Each writer's lines all there, in its own order.
        for (const QString tag : {QStringLiteral("A"), QStringLiteral("B")}) {
            // Keeps only this writer's companies, which match the tag followed by digits.
            QStringList own = companies.filter(QRegularExpression(QStringLiteral("^") + tag + QStringLiteral("[0-9]+$")));
            QCOMPARE(own.size(), perWriter);
            // Each writer's lines appear in the order it wrote them, interleaved with the other's.
            for (int i = 0; i < perWriter; ++i)
                QCOMPARE(own[i], tag + QString::number(i));
        }
    }

    // A full disk part-way through the line: the file is cut back to what it was.
    void aFullDiskLeavesTheHistoryAndTheLicenceAsTheyWere()
    {
        // A history of three lines and a project that already has its id.
        const Issued issued = issueThree(QStringLiteral("full"));
        // Snapshots taken to compare against after the failed writes.
        const QByteArray history = ReadAll(issued.History), project = ReadAll(issued.Project);
        const QString lic = m_dir.filePath(QStringLiteral("full.lic"));
        // A licence file that the second, limited write must leave alone.
        WriteLicenseFile(lic, issued.Licenses[0].Text);
        LicenseHistory log(issued.History);
        QString appended, written;
        {
            // The limit holds only inside these braces. It leaves 200 bytes of room past the
            // current history, too little for the new line, as the expected error shows.
            const FileSizeLimit limit(rlim_t(history.size() + 200));
            appended = ErrorText([&] { IssueLicense(issued.Project, *m_key, {}, log, at(20)); });
        }
        {
            // 64 bytes is too small for a licence text, so the rewrite of the licence file fails.
            const FileSizeLimit limit(64);
            written = ErrorText([&] { WriteLicenseFile(lic, issued.Licenses[1].Text); });
        }
        // The append fails with the file's path and the system's reason, and says the history was
        // restored.
        QCOMPARE(appended, QStringLiteral("Cannot write file \"%1\"; it is as it was before. File too large").arg(issued.History));
        QCOMPARE(ReadAll(issued.History), history);
        // The project already had its id, so a failed issue leaves it unchanged too.
        QCOMPARE(ReadAll(issued.Project), project);
        QCOMPARE(written, QStringLiteral("Cannot write file \"%1\"; the old file is as it was. File too large").arg(lic));
        // The licence file keeps the first licence, not a partial second one.
        QCOMPARE(ReadAll(lic), issued.Licenses[0].Text);

        // With room again the chain goes on from where it was.
        IssueLicense(issued.Project, *m_key, {}, log, at(20));
        const LicenseHistory::ReadResult read = log.Read({m_key->Public()});
        QCOMPARE(read.Faults, QStringList());
        // Three old lines plus this one; no fragment of the failed line remains.
        QCOMPARE(read.Entries.size(), 4);
    }

    // The same on a file system that is really full: a key, a licence and
    // the history each fail with the disk's own words and stay as they were.
    void aFullFileSystemLeavesKeyLicenceAndHistory()
    {
        QTemporaryDir dir;
        SmallFileSystem disk(dir.path());
        // Without a mount there is nothing to test, so the test is skipped rather than failed.
        if (!disk.Mounted())
            QSKIP("mounting a small file system needs root");
        KeyStore store(dir.filePath(QStringLiteral("keys")));
        // The key is created before the disk is filled, along with the store's folder.
        store.Create(QStringLiteral("k"), Pass("old"), kLowOps, kLowMem);
        const QString project = dir.filePath(QStringLiteral("p.lpj")), lic = dir.filePath(QStringLiteral("p.lic"));
        SampleProject().SaveToFile(project);
        // The history lives in the key store's folder, beside the key files.
        LicenseHistory history(store.HistoryFile());
        const auto key = store.Read(QStringLiteral("k")).Unlock(Pass("old"));
        // Licences of some kilobytes, so that the next line needs a block the
        // full disk does not have (a file's last block takes what fits in it).
        LicenseTerms terms;
        // Sixty long feature names make the licence some kilobytes in size.
        for (int i = 0; i < 60; ++i)
            terms.Features << QStringLiteral("feature-%1-of-a-long-list-of-features").arg(i);
        // The first licence is issued and saved while there is still room.
        WriteLicenseFile(lic, IssueLicense(project, *key, terms, history, at(14)).Text);
        const QByteArray keyFile = ReadAll(store.FileOf(QStringLiteral("k"))), licence = ReadAll(lic),
                         log = ReadAll(history.FileName()), projectFile = ReadAll(project);

        // Fills the small file system so that every write below runs out of space.
        QVERIFY(disk.Fill());
        // All three writes are attempted while the disk is full, and their errors are kept for the
        // checks after Free.
        const QString changed = ErrorText([&] { store.ChangePassphrase(QStringLiteral("k"), Pass("old"), Pass("new")); });
        const QString written = ErrorText([&] { WriteLicenseFile(lic, SignedLicense(*key)); });
        const QString issued = ErrorText([&] { IssueLicense(project, *key, terms, history, at(15)); });
        // Space is freed before any comparison, so that the reads and the later issue can succeed.
        disk.Free();
        // The system's own message ends each error.
        QVERIFY2(changed.endsWith(QLatin1String("No space left on device")), qPrintable(changed));
        QVERIFY2(written.endsWith(QLatin1String("No space left on device")), qPrintable(written));
        // An issue that fails at the history write reports the history's path and its restored
        // state.
        QCOMPARE(issued, QStringLiteral("Cannot write file \"%1\"; it is as it was before. No space left on device").arg(history.FileName()));
        QCOMPARE(ReadAll(store.FileOf(QStringLiteral("k"))), keyFile);
        QCOMPARE(ReadAll(lic), licence);
        QCOMPARE(ReadAll(history.FileName()), log);
        QCOMPARE(ReadAll(project), projectFile);
        // The folder holds only the history, its lock and the key: no temporary or partial files
        // remain. QDir::Hidden would list any hidden leftovers too.
        QCOMPARE(QDir(store.Folder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("issued-licenses.jsonl"), QStringLiteral("issued-licenses.jsonl.lock"), QStringLiteral("k.key")}));
        // After space is freed, issuing works again and the chain extends to two lines.
        IssueLicense(project, *key, {}, history, at(15));
        QCOMPARE(history.Read({key->Public()}).Entries.size(), 2);
    }

    void latestExpiry()
    {
        // Three licences with expiries on the first of three consecutive months.
        const Issued issued = issueThree(QStringLiteral("e"));
        const QVector<HistoryEntry> all = LicenseHistory(issued.History).Read({m_key->Public()}).Entries;
        bool never = true;
        // The third expiry is the latest, so it is returned and `never` is cleared.
        QCOMPARE(LicenseHistory::LatestExpiry(all, issued.Licenses[0].Content.ProjectId, &never), QDate(2027, 3, 1));
        QVERIFY(!never);
        // The newest entry is the one with the latest expiry.
        QCOMPARE(LicenseHistory::ForProject(all, issued.Licenses[0].Content.ProjectId).first().Expires, QDate(2027, 3, 1));
        // An unknown project has no entries, so the result is an invalid date and `never` is not
        // set to true.
        QVERIFY(!LicenseHistory::LatestExpiry(all, QStringLiteral("none"), &never).isValid());
        QVERIFY(!never);
    }

    // Lines written before lines were signed as written still count, checked
    // as they always were.
    void firstFormatLinesStillCount()
    {
        // The committed first-format file, signed with the fixture key.
        const QByteArray file = firstFormatHistory();
        const QList<QByteArray> lines = linesOf(file);
        QCOMPARE(lines.size(), 3);
        // In first-format lines, members are in name order with no format mark, so each begins
        // with the company member.
        for (const QByteArray &line : lines)
            QVERIFY(line.startsWith("{\"company\":"));  // members in name order, no format member
        const auto key = fixtureKey();
        // ReadBytes checks bytes in memory, not a file, so no index is involved.
        const LicenseHistory::ReadResult read = LicenseHistory::ReadBytes(file, {key->Public()});
        QCOMPARE(read.Faults, QStringList());
        QCOMPARE(read.Entries.size(), 3);
        // Escapes in the committed line (non-ASCII letters, slash, quotes) decode to these
        // characters.
        QCOMPARE(read.Entries[1].Company, QStringLiteral("Soci\u00e9t\u00e9 G\u00e9n\u00e9rale / \"Widgets\""));
        QVERIFY(!read.Entries[1].Expires.isValid());
        QCOMPARE(read.Entries[2].Expires, QDate(2027, 8, 30));
        QCOMPARE(read.Entries[2].Company, QStringLiteral("Tab\\Slash <b> & Co"));
        QCOMPARE(read.Entries[2].Seq, 3);
        // The licence text is kept exactly, trailing bytes included.
        QVERIFY(read.Entries[0].LicenseText.endsWith("-----END BRIMVALE LICENSE-----\n0\n"));
        // Only with the key that signed them.
        QCOMPARE(LicenseHistory::ReadBytes(file, {m_key->Public()}).Rejected.size(), 3);
    }

    // A line written now is signed over its own bytes: everything before the
    // signature, its last member.
    void newLinesAreSignedAsWritten()
    {
        // A new file, so Append starts the chain at sequence 1.
        const QString name = m_dir.filePath(QStringLiteral("format2.jsonl"));
        LicenseHistory history(name);
        // The fixture key gives the same keypair as the committed files.
        const auto key = fixtureKey();
        for (int i = 0; i < 2; ++i)
            history.Append(sampleEntry(key->Public(), i), *key);
        const QList<QByteArray> lines = linesOf(ReadAll(name));
        QCOMPARE(lines.size(), 2);
        for (const QByteArray &line : lines) {
            QVERIFY(line.startsWith(kFormat2));
            // The signature is the last member, so its last occurrence in the line is taken.
            const qsizetype at = line.lastIndexOf(kSignatureMember);
            // From the member to the end there are the member bytes, 88 base64 characters (a
            // 64-byte Ed25519 signature), then the closing quote and brace.
            QCOMPARE(line.size() - at, kSignatureMember.size() + 88 + 2);
            QVERIFY(line.endsWith("\"}"));
            const QByteArray signature = QByteArray::fromBase64(line.mid(at + kSignatureMember.size(), 88));
            // The signature covers the line's bytes up to the signature member, not its parsed
            // JSON.
            QCOMPARE(crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                                 reinterpret_cast<const unsigned char *>(line.constData()), size_t(at),
                                                 reinterpret_cast<const unsigned char *>(key->Public().Raw.constData())),
                     0);
        }
        // The second line's prev is the SHA-256 hex of the first line's raw bytes.
        QCOMPARE(lines[1].mid(lines[1].indexOf("\"prev\":\"") + 8, 64),
                 QCryptographicHash::hash(lines[0], QCryptographicHash::Sha256).toHex());
        const LicenseHistory::ReadResult read = history.Read({key->Public()});
        QCOMPARE(read.Faults, QStringList());
        QCOMPARE(read.Entries.size(), 2);
        // The fields read back must match what was appended for i = 1.
        const HistoryEntry expected = sampleEntry(key->Public(), 1);
        const HistoryEntry &got = read.Entries[1];
        QCOMPARE(got.Seq, 2);
        QCOMPARE(got.LicenseId, expected.LicenseId);
        QCOMPARE(got.Issued, expected.Issued);
        QCOMPARE(got.Expires, expected.Expires);
        QCOMPARE(got.ProjectFile, expected.ProjectFile);
        QCOMPARE(got.Company, expected.Company);
        QCOMPARE(got.LicenseText, expected.LicenseText);
    }

    // Any byte of a new line counts, also where its JSON means the same.
    void anyChangeToANewLineShows_data()
    {
        // The bytes replaced in the second of three fresh lines.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        // True where a JSON parser sees the same object, so only signing the bytes can catch the
        // change.
        QTest::addColumn<bool>("sameJson");  // a reader of the JSON alone sees no change
        QTest::addColumn<QString>("why");
        const QString mismatch = QStringLiteral("signature does not match");
        const QString notLast = QStringLiteral("\"signature\" is not the line's last member");
        QTest::newRow("one letter") << QByteArray("Acme") << QByteArray("Acne") << false << mismatch;
        QTest::newRow("a blank after a colon") << QByteArray("\"seq\":2,") << QByteArray("\"seq\": 2,") << true << mismatch;
        QTest::newRow("two members swapped")
            << QByteArray("\"product\":\"Widget Pro\",\"company\":") << QByteArray("\"company\":") << true << mismatch;
        QTest::newRow("a letter escaped") << QByteArray("Soci\xc3\xa9t") << QByteArray("Soci\\u00e9t") << true << mismatch;
        QTest::newRow("a slash escaped") << QByteArray("projects/") << QByteArray("projects\\/") << true << mismatch;
        QTest::newRow("a quote escaped otherwise") << QByteArray("\\\"Acme") << QByteArray("\\u0022Acme") << true << mismatch;
        // A member after the signature means the signature is no longer last, a separate fault
        // from a bad signature.
        QTest::newRow("a member after the signature") << QByteArray("\"}") << QByteArray("\",\"x\":1}") << false << notLast;
        // Even a blank before the closing brace means the signature member is not what ends the
        // line.
        QTest::newRow("a blank before the closing brace") << QByteArray("\"}") << QByteArray("\" }") << true << notLast;
        QTest::newRow("a blank in the format mark") << QByteArray("{\"format\":2,") << QByteArray("{\"format\": 2,") << true
                                                    << mismatch;
    }
    void anyChangeToANewLineShows()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, sameJson);
        QFETCH(QString, why);
        const QString name = m_dir.filePath(QStringLiteral("bytes.jsonl"));
        // Removed per data row so each row starts a fresh chain of three.
        QFile::remove(name);
        const auto key = fixtureKey();
        LicenseHistory history(name);
        for (int i = 0; i < 3; ++i)
            history.Append(sampleEntry(key->Public(), i), *key);
        QList<QByteArray> lines = linesOf(ReadAll(name));
        QByteArray changed = lines[1];
        // Reordering members is not a plain replace, so it gets its own path.
        if (QTest::currentDataTag() == QLatin1String("two members swapped")) {
            // "product":"Widget Pro","company":"..." becomes "company":"...","product":"Widget Pro"
            const qsizetype start = changed.indexOf(from), end = changed.indexOf("\",\"license\":", start);
            // from ends with the 10 bytes "company":, so start + from.size() - 10 is where that
            // member begins; end + 1 takes in the value's closing quote.
            const QByteArray company = changed.mid(start + from.size() - 10, end + 1 - (start + from.size() - 10));
            // From the product member through the company value's closing quote, replaced by the
            // company member followed by the product member.
            changed.replace(start, end + 1 - start, company + ",\"product\":\"Widget Pro\"");
        } else {
            // The closing quote and brace also occur inside earlier members, so for that pattern
            // the line's last two bytes are used.
            const qsizetype at = from == "\"}" ? changed.size() - 2 : changed.indexOf(from);
            QVERIFY(at >= 0);
            changed.replace(at, from.size(), to);
        }
        // Every row changes at least one byte of the line.
        QVERIFY(changed != lines[1]);
        // Confirms the sameJson column: the parsed objects are equal exactly when the row says so.
        QCOMPARE(QJsonDocument::fromJson(changed).object() == QJsonDocument::fromJson(lines[1]).object(), sameJson);
        lines[1] = changed;
        const LicenseHistory::ReadResult read = LicenseHistory::ReadBytes(joined(lines), {key->Public()});
        QCOMPARE(read.Faults, QStringList({QStringLiteral("line 2: ") + why,
                                           QStringLiteral("line 3: does not follow the line before it (its \"prev\" does "
                                                          "not match)")}));
        QCOMPARE(read.Entries.size(), 2);
        QCOMPARE(read.Entries[1].Line, 3);
    }

    // A history begun before lines were signed as written goes on in the new
    // format: the chain links across the change, the verified prefix covers
    // both, and each line is checked by its own format's rule.
    void aHistoryOfBothFormats()
    {
        const QString name = m_dir.filePath(QStringLiteral("both.jsonl"));
        // The committed three first-format lines as the start of this history.
        const QByteArray old = firstFormatHistory();
        WriteAll(name, old);
        const auto key = fixtureKey();
        // Appending to an existing file continues its chain.
        LicenseHistory history(name);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(history.Append(sampleEntry(key->Public(), i), *key).Seq, 4 + i);
        const QByteArray file = ReadAll(name);
        // Appending left the first-format bytes untouched.
        QVERIFY(file.startsWith(old));
        QList<QByteArray> lines = linesOf(file);
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[3].startsWith(kFormat2) && lines[4].startsWith(kFormat2));
        // The chain crosses the format change: the first new line's prev is the hash of the last
        // old line.
        QVERIFY(lines[3].contains("\"prev\":\"" + QCryptographicHash::hash(lines[2], QCryptographicHash::Sha256).toHex() + '"'));

        LicenseHistory::ReadResult read = history.Read({key->Public()});
        QCOMPARE(read.Faults, QStringList());
        QCOMPARE(read.Entries.size(), 5);
        // The verified prefix written by Read covers lines of both formats.
        QCOMPARE(LicenseHistory::ReadIndex(ReadAll(history.IndexFileName()))->Lines, 5);
        // The second read trusts the index prefix and still yields all five entries.
        QCOMPARE(history.Read({key->Public()}).Entries.size(), 5);  // past the verified prefix

        // The last line of the first format removed: the first of the second no longer follows.
        QList<QByteArray> cut = lines;
        // Removes the third line; the first new line now sits third with seq 4.
        cut.removeAt(2);
        read = LicenseHistory::ReadBytes(joined(cut), {key->Public()});
        QCOMPARE(read.Faults, QStringList({
            QStringLiteral("line 3: sequence number 4 where 3 was expected (a line is missing or out of place)"),
            QStringLiteral("line 3: does not follow the line before it (its \"prev\" does not match)")}));
        // The new line is refused but its signature holds, so four entries count.
        QCOMPARE(read.Entries.size(), 4);

        // A first-format line is checked as it always was: a blank added to
        // it leaves its signature good (only the chain shows it), where the
        // same change to a new line voids the line.
        QList<QByteArray> blank = lines;
        // A blank in a first-format line leaves its signature good, since that format is checked
        // as before; but its bytes, and so its hash, change.
        blank[1].replace("\"seq\":2", "\"seq\": 2");
        // The same change to a second-format line breaks its signature.
        blank[4].replace("\"seq\":5", "\"seq\": 5");
        read = LicenseHistory::ReadBytes(joined(blank), {key->Public()});
        QCOMPARE(read.Faults, QStringList({
            QStringLiteral("line 3: does not follow the line before it (its \"prev\" does not match)"),
            QStringLiteral("line 5: signature does not match")}));
        QCOMPARE(read.Entries.size(), 4);
    }

    void aMissingHistoryIsEmpty()
    {
        // A missing file with no keys: nothing is read and nothing is reported, unlike an existing
        // file read without keys.
        const LicenseHistory::ReadResult read = LicenseHistory(m_dir.filePath(QStringLiteral("none.jsonl"))).Read({});
        QVERIFY(read.Entries.isEmpty() && read.Faults.isEmpty());
    }

private:
    static unsigned modeOf(const QString &path)
    {
        // Only owner read and write gives 0600u; any other mode gives 0, which never equals the
        // expected 0600u.
        return QFileInfo(path).permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser) ? 0600u : 0u;
    }
};

// The test runner's main for this class; the .moc include supplies Q_OBJECT's code for a class
// defined in a .cpp file.
BRIMVALE_CORE_TEST_MAIN(TestLicenseHistory)
#include "tst_license_history.moc"
