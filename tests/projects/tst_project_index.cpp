#include "Aside.h"
#include "CoreTestMain.h"
#include "Csv.h"
#include "KeyStore.h"
#include "LicenseHistory.h"
#include "LicenseIssuer.h"
#include "ProjectIndex.h"
#include "ProjectTableModel.h"
#include "../licence/LicenceFixtures.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>

namespace {
// What the list promises: a change on the disk shows within a second.
constexpr int kFollowMs = 1000;

void writeProject(const QString &path, const QString &product, const QString &company = QString())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TLicFile project;
    project.SetHostProductName(product);
    project.SetCoName(company);
    project.SaveToFile(path);
}
}

// The projects list's index without the list: the folders it reads, how it
// follows them, the expiry it takes from the history, the CSV it writes.
class TestProjectIndex : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString root() const { return QFileInfo(dir->path()).canonicalFilePath() + QStringLiteral("/projects"); }
    QString file(const QString &name) const { return root() + QLatin1Char('/') + name; }
    QString keys() const { return dir->filePath(QStringLiteral("keys")); }

    // "relative path: product" for every row, sorted; "relative path: error" for an unreadable one.
    static QStringList rows(const ProjectIndex &index, const QString &under)
    {
        QStringList out;
        const ProjectTableModel &model = *index.Model();
        for (int r = 0; r < model.rowCount(); ++r) {
            const ProjectEntry &e = model.Entry(r);
            out << e.File.mid(under.size() + 1) + QStringLiteral(": ")
                       + (e.Error.isEmpty() ? e.Project.HostProductName() : QStringLiteral("error"));
        }
        out.sort();
        return out;
    }
    QString product(const ProjectIndex &index, const QString &path) const
    {
        const int r = index.Model()->RowOf(path);
        return r < 0 ? QStringLiteral("<no row>") : index.Model()->Entry(r).Project.HostProductName();
    }

    // index holding the sample folder, read and followed (the root and "sub").
    void listed(ProjectIndex &index)
    {
        QSignalSpy listing(&index, &ProjectIndex::ListingChanged);
        QVERIFY(index.AddFolder(root()));
        QVERIFY(!index.AddFolder(root() + QStringLiteral("/.")));  // the same folder
        QCOMPARE(index.Folders(), QStringList{root()});
        QVERIFY(index.IsReading());
        QTRY_VERIFY_WITH_TIMEOUT(!index.IsReading(), 10000);
        QCOMPARE(listing.size(), 2);
        QCOMPARE(listing[0][0].toBool(), true);
        QCOMPARE(listing[1][0].toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(index.WatchedFolders().size(), 2, 10000);
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        writeProject(file(QStringLiteral("acme.lpj")), QStringLiteral("Widget Pro"), QStringLiteral("Acme Ltd"));
        writeProject(file(QStringLiteral("bolt.lpj")), QStringLiteral("Widget Pro"), QStringLiteral("Bolt GmbH"));
        writeProject(file(QStringLiteral("sub/cask.lpj")), QStringLiteral("Gadget"));
        QFile damaged(file(QStringLiteral("damaged.lpj")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("not a project");
    }

    void followsWhatChangesOnDisk()
    {
        ProjectIndex index(nullptr, keys());
        listed(index);
        QCOMPARE(rows(index, root()), QStringList({"acme.lpj: Widget Pro", "bolt.lpj: Widget Pro", "damaged.lpj: error",
                                                   "sub/cask.lpj: Gadget"}));
        QCOMPARE(index.WatchedFiles().size(), 4);

        // Created.
        writeProject(file(QStringLiteral("dart.lpj")), QStringLiteral("Dart"));
        QTRY_COMPARE_WITH_TIMEOUT(product(index, file(QStringLiteral("dart.lpj"))), QStringLiteral("Dart"), kFollowMs);
        // Saved with a change (a new file renamed over the old one), in a subfolder.
        writeProject(file(QStringLiteral("sub/cask.lpj")), QStringLiteral("Gadget 2"));
        QTRY_COMPARE_WITH_TIMEOUT(product(index, file(QStringLiteral("sub/cask.lpj"))), QStringLiteral("Gadget 2"),
                                  kFollowMs);
        // Written in place: no folder changes, the file's own watch tells.
        {
            TLicFile changed;
            changed.SetHostProductName(QStringLiteral("Bolt in place"));
            QFile inPlace(file(QStringLiteral("bolt.lpj")));
            QVERIFY(inPlace.open(QIODevice::ReadWrite | QIODevice::Truncate));
            QVERIFY(inPlace.write(changed.ToBytes()) > 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(product(index, file(QStringLiteral("bolt.lpj"))), QStringLiteral("Bolt in place"),
                                  kFollowMs);
        // Renamed, and removed.
        QVERIFY(QFile::rename(file(QStringLiteral("acme.lpj")), file(QStringLiteral("acme-2027.lpj"))));
        QVERIFY(QFile::remove(file(QStringLiteral("dart.lpj"))));
        QTRY_COMPARE_WITH_TIMEOUT(rows(index, root()),
                                  QStringList({"acme-2027.lpj: Widget Pro", "bolt.lpj: Bolt in place",
                                               "damaged.lpj: error", "sub/cask.lpj: Gadget 2"}),
                                  kFollowMs);
        QTRY_VERIFY_WITH_TIMEOUT(!index.WatchedFiles().contains(file(QStringLiteral("acme.lpj"))), kFollowMs);
        QVERIFY(index.WatchedFiles().contains(file(QStringLiteral("acme-2027.lpj"))));
        // A new subfolder with a project, followed itself from then on.
        writeProject(file(QStringLiteral("new/deep/eel.lpj")), QStringLiteral("Eel"));
        QTRY_COMPARE_WITH_TIMEOUT(product(index, file(QStringLiteral("new/deep/eel.lpj"))), QStringLiteral("Eel"),
                                  kFollowMs);
        QTRY_VERIFY_WITH_TIMEOUT(index.WatchedFolders().contains(file(QStringLiteral("new/deep"))), kFollowMs);
        writeProject(file(QStringLiteral("new/deep/fox.lpj")), QStringLiteral("Fox"));
        QTRY_COMPARE_WITH_TIMEOUT(product(index, file(QStringLiteral("new/deep/fox.lpj"))), QStringLiteral("Fox"),
                                  kFollowMs);
    }

    // A subfolder that vanishes takes its rows and watches along; the listed
    // folder itself vanishing leaves one row that says it cannot be listed.
    void aFolderThatVanishes()
    {
        ProjectIndex index(nullptr, keys());
        listed(index);
        QVERIFY(QDir(file(QStringLiteral("sub"))).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(rows(index, root()),
                                  QStringList({"acme.lpj: Widget Pro", "bolt.lpj: Widget Pro", "damaged.lpj: error"}),
                                  kFollowMs);
        QTRY_COMPARE_WITH_TIMEOUT(index.WatchedFolders(), QStringList{root()}, kFollowMs);

        QVERIFY(QDir(root()).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(index.Model()->rowCount(), 1, kFollowMs);
        const ProjectEntry &gone = index.Model()->Entry(0);
        QCOMPARE(gone.File, root());
        QVERIFY(gone.IsFolder);
        QVERIFY2(gone.Error.contains(QLatin1String("Cannot list folder")), qPrintable(gone.Error));
        QCOMPARE(index.WatchedFiles(), QStringList());
        // Made again, it is listed again.
        writeProject(file(QStringLiteral("back.lpj")), QStringLiteral("Back"));
        QVERIFY(index.RemoveFolder(root()));
        QCOMPARE(index.Model()->rowCount(), 0);
        QVERIFY(index.AddFolder(root()));
        QTRY_COMPARE_WITH_TIMEOUT(rows(index, root()), QStringList{"back.lpj: Back"}, 10000);
    }

    // Taken off the list, a folder takes its rows and watches; one below
    // another folder of the list keeps them.
    void removedFolders()
    {
        ProjectIndex index(nullptr, keys());
        QSignalSpy folders(&index, &ProjectIndex::FoldersChanged);
        listed(index);
        QVERIFY(index.AddFolder(file(QStringLiteral("sub"))));
        QTRY_VERIFY_WITH_TIMEOUT(!index.IsReading(), 10000);
        QVERIFY(index.RemoveFolder(file(QStringLiteral("sub"))));
        QCOMPARE(product(index, file(QStringLiteral("sub/cask.lpj"))), QStringLiteral("Gadget"));
        QVERIFY(!index.RemoveFolder(file(QStringLiteral("sub"))));
        QCOMPARE(index.RootOf(file(QStringLiteral("sub/cask.lpj"))), root());
        QVERIFY(index.RemoveFolder(root()));
        QCOMPARE(index.Model()->rowCount(), 0);
        QCOMPARE(index.WatchedFolders(), QStringList());
        QCOMPARE(index.WatchedFiles(), QStringList());
        QCOMPARE(index.RootOf(file(QStringLiteral("sub/cask.lpj"))), QString());
        QCOMPARE(folders.size(), 4);
        QCOMPARE(folders.last()[0].toStringList(), QStringList());
        // Taken off while it is still being listed: the listing ends, and
        // nothing of it arrives later.
        QSignalSpy listing(&index, &ProjectIndex::ListingChanged);
        QVERIFY(index.AddFolder(root()));
        QVERIFY(index.RemoveFolder(root()));
        QVERIFY(!index.IsReading());
        QCOMPARE(listing.size(), 2);
        QCOMPARE(listing.last()[0].toBool(), false);
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(index.Model()->rowCount(), 0);
    }

    // The latest expiry comes from the lines of the history whose signatures
    // verify, and follows the history when it is read again.
    void expiryFromTheHistory()
    {
        KeyStore store(keys());
        store.Create(QStringLiteral("main"), Pass("pw"), kLowOps, kLowMem);
        const auto key = store.Read(QStringLiteral("main")).Unlock(Pass("pw"));
        LicenseHistory history(store.HistoryFile());
        LicenseTerms terms;
        terms.Expires = QDate(2027, 12, 31);
        const IssuedLicense issued = IssueLicense(file(QStringLiteral("acme.lpj")), *key, terms, history);

        ProjectIndex index(nullptr, keys());
        listed(index);
        const auto expiry = [&](const char *name) {
            const int r = index.Model()->RowOf(file(QString::fromLatin1(name)));
            return r < 0 ? QStringLiteral("<no row>") : index.Model()->Entry(r).LatestExpiry;
        };
        QTRY_COMPARE_WITH_TIMEOUT(expiry("acme.lpj"), QStringLiteral("2027-12-31"), 5000);
        QCOMPARE(expiry("bolt.lpj"), QString());

        // Bolt's first licence never expires; a line added without the key stays out of the count.
        LicenseTerms never;
        IssueLicense(file(QStringLiteral("bolt.lpj")), *key, never, history);
        AppendForgedHistoryLine(store.HistoryFile(), issued.Content.ProjectId, QStringLiteral("2099-12-31"));
        QSignalSpy reloaded(&index, &ProjectIndex::HistoryReloaded);
        index.ReloadHistory();
        QVERIFY(reloaded.wait(5000));
        // Issuing gave bolt.lpj its id, saving it: the row has it once the file is read again.
        QTRY_COMPARE_WITH_TIMEOUT(expiry("bolt.lpj"), QStringLiteral("Never"), kFollowMs);
        QCOMPARE(expiry("acme.lpj"), QStringLiteral("2027-12-31"));
        // A project saved anew (with its id) keeps the expiry its id has.
        TLicFile bolt;
        bolt.LoadFromFile(file(QStringLiteral("bolt.lpj")));
        bolt.SetCoName(QStringLiteral("Bolt AG"));
        bolt.SaveToFile(file(QStringLiteral("bolt.lpj")));
        QTRY_COMPARE_WITH_TIMEOUT(index.Model()->Entry(index.Model()->RowOf(file(QStringLiteral("bolt.lpj")))).Project.CoName(),
                                  QStringLiteral("Bolt AG"), kFollowMs);
        QCOMPARE(expiry("bolt.lpj"), QStringLiteral("Never"));
    }

    // The rows asked for, in that order, with their expiry; unreadable ones left out.
    void exportsRows()
    {
        ProjectIndex index(nullptr, keys());
        listed(index);
        const ProjectTableModel &model = *index.Model();
        const QList<int> asked{model.RowOf(file(QStringLiteral("sub/cask.lpj"))),
                               model.RowOf(file(QStringLiteral("damaged.lpj"))),
                               model.RowOf(file(QStringLiteral("acme.lpj")))};
        const QString out = dir->filePath(QStringLiteral("out.csv"));
        QCOMPARE(index.ExportCsv(out, asked), 2);
        const Csv::Table table = Csv::ReadFile(out);
        QCOMPARE(table.Rows.size(), 3);
        QCOMPARE(table.Rows[0].last(), QStringLiteral("File"));
        QCOMPARE(table.Rows[1].first(), QStringLiteral("Gadget"));
        QCOMPARE(table.Rows[1].last(), file(QStringLiteral("sub/cask.lpj")));
        QCOMPARE(table.Rows[2].last(), file(QStringLiteral("acme.lpj")));
        // A file that cannot be written is named.
        const QString nowhere = dir->filePath(QStringLiteral("no-such-folder/out.csv"));
        try {
            index.ExportCsv(nowhere, asked);
            QFAIL("no exception");
        } catch (const std::exception &) {
            QVERIFY2(MessageOf(std::current_exception()).contains(nowhere), qPrintable(MessageOf(std::current_exception())));
        }
    }

    // What follows work aside runs in the asking object's thread, and not at
    // all once that object is gone.
    void asideFollowsItsContext()
    {
        Aside::Pool pool;
        QObject context;
        QThread *ranIn = nullptr;
        int result = 0;
        Aside::Run(&pool, &context, [] { return 42; }, [&](int value) {
            ranIn = QThread::currentThread();
            result = value;
        });
        QTRY_COMPARE_WITH_TIMEOUT(result, 42, 5000);
        QCOMPARE(ranIn, QThread::currentThread());

        std::atomic_bool release(false);
        bool followed = false;
        auto *gone = new QObject;
        Aside::Run(&pool, gone, [&release] { while (!release.load()) QThread::msleep(1); }, [&] { followed = true; });
        delete gone;
        release.store(true);
        pool.waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!followed);
    }
};

BRIMVALE_CORE_TEST_MAIN(TestProjectIndex)
#include "tst_project_index.moc"
