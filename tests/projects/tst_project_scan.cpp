/*
 * Tests ProjectScan over one temporary tree that initTestCase builds and every test reuses. The
 * tree holds projects at three depths, a damaged file, a FIFO, a dangling link, a link back to the
 * top and a second link to a folder. ScanAll walks whole roots, ReadFolder reads one folder and
 * names its subfolders, Folders lists each folder once, and Start and Scan deliver rows in
 * batches. describe turns rows into "relative path -> product or error" so a whole listing is
 * checked at once. The expected order puts a folder's own files first, sorted by name, then its
 * subfolders, with a missing root as a trailing error row.
 */
#include "CoreTestMain.h"
#include "ProjectScan.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Saves a project that has only its host product name set, which is the value describe shows for a
// readable row.
void writeProject(const QString &fileName, const QString &product)
{
    TLicFile project;
    project.SetHostProductName(product);
    project.SaveToFile(fileName);
}

// QVERIFY returns from this helper when the open fails, so nothing is written and the test is
// recorded as failed.
void writeBytes(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// "relative/path -> product or error" lines, for one comparison of everything listed.
QStringList describe(const ProjectScan::Batch &rows, const QString &root)
{
    QStringList out;
    for (const ProjectEntry &e : rows) {
        QString file = e.File;
        // Strips the root and its separating slash: with root "/tmp/x", the 7 characters go from
        // "/tmp/x/a/one.LPJ" and leave "a/one.LPJ", and the missing root's row "/tmp/x/missing"
        // becomes "missing".
        file.remove(0, root.size() + 1);
        out << file + QStringLiteral(" -> ") +
                   (e.Error.isEmpty() ? e.Project.HostProductName() : QStringLiteral("error"));
    }
    return out;
}
}

class TestProjectScan : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // m_dir lives as long as the test object, so the tree made in initTestCase serves every test
    // and is deleted only at the end.
    QString root() const { return m_dir.path(); }

private slots:
    // A folder of projects, a damaged one, a FIFO, a link loop and a second
    // link to a folder already listed.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir d(root());
        // mkpath also creates the intermediate folder b.
        QVERIFY(d.mkpath(QStringLiteral("b/deep")));
        QVERIFY(d.mkpath(QStringLiteral("a")));
        writeProject(d.filePath(QStringLiteral("top.lpj")), QStringLiteral("Top"));
        writeProject(d.filePath(QStringLiteral("a/one.LPJ")), QStringLiteral("One"));
        writeProject(d.filePath(QStringLiteral("b/deep/two.lpj")), QStringLiteral("Two"));
        writeBytes(d.filePath(QStringLiteral("a/damaged.lpj")), "not a project");
        writeBytes(d.filePath(QStringLiteral("a/notes.txt")), "ignored");
        // A FIFO whose name matches the project pattern, so the scan meets a name it would list
        // that is not a regular file; opening it for reading would wait for a writer, which is
        // what the error row with "is not a file" guards against.
        QCOMPARE(::mkfifo(QFile::encodeName(d.filePath(QStringLiteral("a/fifo.lpj"))).constData(), 0600), 0);
        // b/deep/loop leads back to the root, so a walk that follows links without remembering
        // folders would never end.
        QVERIFY(QFile::link(root(), d.filePath(QStringLiteral("b/deep/loop"))));
        // A second path to b, which must not list b's projects twice.
        QVERIFY(QFile::link(d.filePath(QStringLiteral("b")), d.filePath(QStringLiteral("c-link-to-b"))));
        // The link's target "gone" does not exist, so dangling.lpj is expected as an error row
        // rather than skipped.
        QVERIFY(QFile::link(d.filePath(QStringLiteral("gone")), d.filePath(QStringLiteral("dangling.lpj"))));
    }

    void listsEverythingOnceWithoutHanging()
    {
        // The second root does not exist and must yield one folder error row, after every row of
        // the first root.
        const ProjectScan::Batch rows = ProjectScan::ScanAll({root(), root() + QStringLiteral("/missing")});
        const QStringList want{"dangling.lpj -> error", "top.lpj -> Top",        "a/damaged.lpj -> error",
                               "a/fifo.lpj -> error",   "a/one.LPJ -> One",      "b/deep/two.lpj -> Two",
                               "missing -> error"};
        // Joining with newlines makes a failure print both whole listings, order included.
        QCOMPARE(describe(rows, root()).join(QLatin1Char('\n')), want.join(QLatin1Char('\n')));
        // Returns the error of the first row whose path ends in tail, or an empty string when no
        // row does.
        const auto reasonOf = [&rows](const char *tail) {
            for (const ProjectEntry &e : rows)
                if (e.File.endsWith(QLatin1String(tail)))
                    return e.Error;
            return QString();
        };
        QVERIFY2(reasonOf("fifo.lpj").contains(QLatin1String("is not a file")), qPrintable(reasonOf("fifo.lpj")));
        QVERIFY(reasonOf("damaged.lpj").contains(QLatin1String("damaged.lpj")));
        QVERIFY(reasonOf("missing").contains(QLatin1String("Cannot list folder")));
        // The missing root's row is last and is marked as a folder, not a file.
        QVERIFY(rows.last().IsFolder);
    }

    // What the list needs to read one changed folder again and to follow the
    // folders: one folder's own projects, and every folder once, loops stopped.
    void oneFolderAndTheFoldersToFollow()
    {
        QStringList subfolders;
        // Folder a has projects but no subfolders; notes.txt is not listed because only names
        // ending in lpj, in any case, count.
        const ProjectScan::Batch a = ProjectScan::ReadFolder(root() + QStringLiteral("/a"), &subfolders);
        QCOMPARE(describe(a, root()), QStringList({"a/damaged.lpj -> error", "a/fifo.lpj -> error", "a/one.LPJ -> One"}));
        QCOMPARE(subfolders, QStringList());
        const ProjectScan::Batch top = ProjectScan::ReadFolder(root(), &subfolders);
        QCOMPARE(describe(top, root()), QStringList({"dangling.lpj -> error", "top.lpj -> Top"}));
        // ReadFolder names c-link-to-b as a plain subfolder; only Folders recognises it as b
        // again.
        QCOMPARE(subfolders, QStringList({root() + "/a", root() + "/b", root() + "/c-link-to-b"}));
        const ProjectScan::Batch missing = ProjectScan::ReadFolder(root() + QStringLiteral("/missing"), &subfolders);
        QCOMPARE(describe(missing, root()), QStringList({"missing -> error"}));
        QVERIFY(missing.first().IsFolder);

        // Folders returns absolute paths; cutting the root's length turns the root itself into ""
        // and the others into "/a" and so on.
        QStringList folders = ProjectScan::Folders({root()});
        for (QString &f : folders)
            f = f.mid(root().size());
        // b/deep/loop leads back to the top, and c-link-to-b to b: neither is followed twice.
        QCOMPARE(folders, QStringList({"", "/a", "/b", "/b/deep"}));
        // A stop flag already set before the walk gives an empty list, not a partial one.
        std::atomic_bool stop{true};
        QCOMPARE(ProjectScan::Folders({root()}, &stop), QStringList());
    }

    // In a worker thread, rows arrive in batches in the caller's thread, the
    // same as listed in place; a listing restarted sends nothing of the old one.
    void workerThread()
    {
        // Start is called twice in a row; b lies inside the root, so any row left over from the
        // first start would appear twice and break the comparison with ScanAll of the root alone.
        ProjectScan scan;
        QSignalSpy finished(&scan, &ProjectScan::Finished);
        ProjectScan::Batch rows;
        QThread *receiver = nullptr;
        // With this as context the lambda runs in the test's thread, and receiver records which
        // thread delivered the batch.
        connect(&scan, &ProjectScan::RowsFound, this, [&](const QList<ProjectEntry> &batch) {
            rows += batch;
            receiver = QThread::currentThread();
        });
        scan.Start({root() + QStringLiteral("/b")});
        scan.Start({root()});
        // wait runs the event loop, which is what lets the queued RowsFound and Finished signals
        // arrive.
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(receiver, QThread::currentThread());
        QCOMPARE(describe(rows, root()), describe(ProjectScan::ScanAll({root()}), root()));
    }

    void manyFilesComeInSeveralBatches()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Names p0000 to p0599; total counts rows whether or not "{}" reads as a project.
        for (int i = 0; i < 600; ++i)
            writeBytes(dir.filePath(QStringLiteral("p%1.lpj").arg(i, 4, 10, QLatin1Char('0'))), "{}");
        int batches = 0, total = 0;
        ProjectScan::Scan({dir.path()}, [&](const ProjectScan::Batch &b) {
            ++batches;
            total += b.size();
        });
        QCOMPARE(total, 600);
        // Three or more batches for 600 rows shows the rows are sent in parts during the walk, not
        // all at once at the end.
        QVERIFY(batches >= 3);
    }
};

BRIMVALE_CORE_TEST_MAIN(TestProjectScan)
#include "tst_project_scan.moc"
