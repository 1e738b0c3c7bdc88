#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <mutex>

// Writing a file so that it reaches the disk whole or not at all. Every write
// goes straight to the system and is checked, and so is the fsync: a buffered
// write that fails only when flushed (a full disk) must never let an empty or
// partial file replace the old one.
namespace DurableWrite {

// Why a write failed.
struct Failure
{
    enum Kind {
        None,
        NotAFile,        // the name is taken by a folder, device or FIFO
        ReadOnlyFolder,  // no file may be made in the folder, and the file cannot be rewritten in place
        ReadOnlyFile,    // the file exists and is read-only: it is left alone
        Create,          // the new file could not be made
        Write,           // writing, syncing or renaming failed; the old file is whole
        Exists,          // a new file was asked for and the name is taken
    };
    Kind What = None;
    int Code = 0;               // errno of the call that failed
    bool FileReadOnly = false;  // with ReadOnlyFolder: the file exists and may not be written either
    QString SystemText() const;
};

enum class InPlace {
    Never,
    // In a folder where no new file may be made, an existing file that may be
    // written is rewritten in place: not atomic, but the only way to save there.
    WhenFolderReadOnly,
};

enum class Links {
    // A save through a symbolic link writes the file it points to and keeps the link.
    Follow,
    // A link at the name is replaced by the new file: a copy that the program
    // names itself (a back-up) must not write wherever someone's link points.
    Replace,
};

enum class Permissions {
    // The new file keeps the old one's permissions and group; a read-only file is left alone.
    KeepOld,
    // The new file gets the user's normal mode (0666 less the umask), and a
    // read-only file of the user's own at the name is replaced as well: for a
    // copy the program makes (a back-up), not a document the user protected.
    UserDefault,
};

class Batch;

// A file being replaced. Writes go to a temporary file "<name>.XXXXXX" beside
// it, which replaces it by a rename only once everything is written and
// synced. The temporary file is locked (flock) while the save runs, so that
// ClearLeftovers can tell a killed save's file from a running one's.
class File
{
public:
    explicit File(const QString &fileName, InPlace inPlace = InPlace::Never, Links links = Links::Follow,
                  Permissions permissions = Permissions::KeepOld);
    ~File();  // an uncommitted file is thrown away
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Starts writing; expectedSize lets a rewrite in place reserve the space
    // first, so that a full disk refuses it before the old content is touched.
    bool Open(qint64 expectedSize);
    bool Write(const char *data, qint64 size);
    // Gives the new file these permission bits (a file rewritten in place keeps its own).
    void SetPermissions(unsigned mode);
    // A file rewritten in place is first filled up to its old length with
    // blank, and only then cut: a save interrupted before the cut leaves the
    // new content followed by blanks rather than by the old content's tail.
    // For formats that allow trailing blanks (JSON).
    void PadInPlaceWith(char blank) { m_padding = blank; }
    // The file is to be a new one: an existing file at the name is never
    // replaced, not even one made while this one is written (Failure::Exists).
    void RefuseExisting() { m_refuseExisting = true; }
    // The folder is synced by batch when it finishes, not by Commit.
    void SetBatch(Batch *batch) { m_batch = batch; }
    // Syncs the data, puts the file in place and syncs the folder (or leaves
    // that to the batch).
    bool Commit();
    const Failure &Error() const { return m_failure; }

private:
    bool fail(Failure::Kind kind, int code);
    bool openInPlace(int createErrno, qint64 expectedSize);
    void discard();

    QByteArray m_target;  // with Links::Follow, symbolic links resolved
    QByteArray m_temporary;
    InPlace m_mode;
    Links m_links;
    Permissions m_permissions;
    int m_fd = -1;
    bool m_inPlace = false;
    char m_padding = 0;
    bool m_refuseExisting = false;
    Batch *m_batch = nullptr;
    qint64 m_oldSize = 0;  // of a file rewritten in place
    qint64 m_written = 0;
    Failure m_failure;
};

// Replaces fileName by bytes through File; inPlacePadding, when not 0, as File::PadInPlaceWith.
bool WriteFile(const QString &fileName, const QByteArray &bytes, InPlace inPlace = InPlace::Never,
               Failure *failure = nullptr, char inPlacePadding = 0);

// Many files written into a few folders: each file's data is synced before
// it takes its name, as always, but each folder is synced once, when the batch
// finishes, and the killed saves' leftovers are looked for in one pass per
// folder. Until then a crash may lose files that Commit reported, never leave
// a partial one. Files may commit from several threads at once.
class Batch
{
public:
    Batch() = default;
    ~Batch() { Finish(); }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;
    // Syncs every folder a file was committed to; may be called again.
    void Finish();

private:
    friend class File;
    void committed(const QByteArray &target);
    std::mutex m_lock;
    QHash<QByteArray, QSet<QByteArray>> m_names;  // folder: the names committed in it
};

// The name's last link followed, and the links after it, as open() would (at
// most 40, as the system does; more sets *loop); a link that leads nowhere
// ends the chain at the name it gives.
QByteArray FollowLinks(const QByteArray &path, bool *loop = nullptr);

// How old a temporary file must be before ClearLeftovers may take it.
constexpr int LeftoverAgeSeconds = 5 * 60;
// Removes the temporary files that killed saves of fileName left beside it
// (and beside the file a link at fileName leads to): only the caller's own,
// older than LeftoverAgeSeconds, and not locked by a save still running,
// in this program or another copy of it.
void ClearLeftovers(const QString &fileName);
}
