/*
 * Keeps an append-only history of issued licences, one JSON line per licence, chained by sequence
 * number and by the SHA-256 of the line before, and signed with the issuing key. Append takes a
 * lock file and reads the last line to derive the next seq and prev. It then builds a
 * second-format line whose signature covers its bytes up to the signature member, and writes it in
 * one go or cuts the file back. Read checks every line against the keys given, using a cached
 * index of an earlier fully checked prefix to skip re-verifying those lines, and rewrites that
 * index when the clean prefix grows. ForProject and LatestExpiry work on the entries a read
 * returns.
 */
#include "LicenseHistory.h"

#include "Exception.h"
#include "Files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QScopeGuard>
#include <QRegularExpression>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The prev of the first line, where there is no line before it to hash; 64 digits, the length of a
// SHA-256 in hex.
const QString kZeros(64, QLatin1Char('0'));
// A history of a hundred thousand licences is some hundreds of MiB; a larger
// file is no history this program wrote.
constexpr qint64 kReadLimit = qint64(1) << 30;

// The verified prefix's index beside the history.
const QByteArray kIndexHeader = QByteArrayLiteral("Brimvale license history verified prefix 1");
// ReadIndex refuses text over this many bytes, and readWithIndex passes it as the read limit for
// the index file.
constexpr qint64 kIndexLimit = 4096;

// Lower-case hex, the only form readEntry's pattern for prev accepts.
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Converted to UTC first, so the text is the same whatever time zone the QDateTime carries;
// fractions of a second are not written.
QString timestamp(const QDateTime &utc) { return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")); }

QJsonValue expiresOf(const HistoryEntry &e)
{
    // null in the JSON for a licence that never expires, which readEntry maps back to an invalid
    // date.
    return e.Expires.isValid() ? QJsonValue(e.Expires.toString(Qt::ISODate)) : QJsonValue();
}

// Lines of the first format: the entry's members without the signature;
// QJsonObject keeps them in name order, and its compact form is the signed
// text. Such lines are still read, and checked so, but no longer written.
QJsonObject toObject(const HistoryEntry &e)
{
    return QJsonObject{{QStringLiteral("seq"), e.Seq},
                       {QStringLiteral("prev"), e.Prev},
                       {QStringLiteral("license_id"), e.LicenseId},
                       {QStringLiteral("key_id"), e.KeyId},
                       {QStringLiteral("issued"), timestamp(e.Issued)},
                       {QStringLiteral("expires"), expiresOf(e)},
                       {QStringLiteral("project_file"), e.ProjectFile},
                       {QStringLiteral("project_id"), e.ProjectId},
                       {QStringLiteral("product"), e.Product},
                       {QStringLiteral("company"), e.Company},
                       {QStringLiteral("license"), QString::fromUtf8(e.LicenseText)}};
}

// Lines of the second format are signed as they stand: the signature covers
// the line's bytes before kSignatureMember, which begins its last member.
const QByteArray kFormat2 = QByteArrayLiteral("{\"format\":2,");
// Every second-format line ends with this, then the base64 signature and a closing quote and
// brace; check finds the signed bytes by stripping exactly that tail.
const QByteArray kSignatureMember = QByteArrayLiteral(",\"signature\":\"");

// One JSON value, compact, as QJsonDocument writes it.
QByteArray json(const QJsonValue &value)
{
    // Wrapped in an array because QJsonDocument writes only arrays or objects; for the string abc
    // the array is ["abc"], and mid(1, size - 2) drops the brackets, leaving "abc" with its quotes
    // and escapes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The signed part of a line of the second format: its members in a fixed
// order, up to the signature.
QByteArray signedPart(const HistoryEntry &e)
{
    // For seq 3 the text grows as {"format":2,"seq":3,"prev":"...", and so on; the closing brace
    // is added by Append after the signature member.
    QByteArray text = kFormat2;
    // last suppresses the trailing comma, so the part ends right where kSignatureMember begins
    // with its own comma.
    const auto member = [&text](const char *name, const QJsonValue &value, bool last = false) {
        text += json(QLatin1String(name)) + ':' + json(value);
        if (!last)
            text += ',';
    };
    member("seq", e.Seq);
    member("prev", e.Prev);
    member("license_id", e.LicenseId);
    member("key_id", e.KeyId);
    member("issued", timestamp(e.Issued));
    member("expires", expiresOf(e));
    member("project_file", e.ProjectFile);
    member("project_id", e.ProjectId);
    member("product", e.Product);
    member("company", e.Company);
    member("license", QString::fromUtf8(e.LicenseText), true);
    return text;
}

// Rebuilds the signed text of a first-format line, whose members QJsonObject writes in name order.
QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Loops because write may take fewer bytes than asked; an interrupted call is retried, and a write
// of zero bytes is reported as ENOSPC so the caller always gets an error code.
bool writeAll(int fd, const QByteArray &bytes, int *error)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// The index is a cache: written to a file of its own and renamed over the old
// one, so that a reader never sees half of it, but not synced. Lost or
// damaged, it costs one full check. A failure to write it changes nothing.
void writeIndex(const QString &fileName, const QByteArray &text)
{
    // mkostemp replaces the six X in place with a unique suffix, so name then holds the temporary
    // file's real path for rename and unlink.
    QByteArray name = QFile::encodeName(fileName + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0)
        return;
    int error = 0;
    const bool written = writeAll(fd, text, &error);
    // rename replaces the old index in one step; if closing, writing or renaming fails, the
    // temporary file is removed and any old index stays.
    if (::close(fd) != 0 || !written || ::rename(name.constData(), QFile::encodeName(fileName).constData()) != 0)
        ::unlink(name.constData());
}

// The last line of the file (without its line feed), read from the end.
QByteArray lastLine(int fd, qint64 size, const QString &fileName)
{
    // Reads backwards in blocks of at most 64 KiB until a line feed before the final one turns up,
    // so a large history is not read whole.
    QByteArray tail;
    qint64 from = size;
    while (from > 0) {
        const qint64 chunk = qMin<qint64>(from, 64 * 1024);
        from -= chunk;
        QByteArray block(int(chunk), '\0');
        if (::pread(fd, block.data(), size_t(chunk), from) != chunk)
            throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, qt_error_string(errno)));
        tail.prepend(block);
        // The first block read already ends where the file ends, so this test decides whether the
        // file's last byte is a line feed.
        if (!tail.endsWith('\n'))
            throw Exception(QStringLiteral("\"%1\" is damaged: its last line is incomplete; nothing was added to it.")
                                .arg(fileName));
        // Example: tail "a\nb\n" of size 4 gives start 1 and mid(2, 1), the line b; a file holding
        // only "a\n" has no earlier line feed, so start is -1, from is 0, and mid(0, 1) gives a.
        const int start = tail.lastIndexOf('\n', tail.size() - 2);
        if (start >= 0 || from == 0)
            return tail.mid(start + 1, tail.size() - start - 2);
    }
    // Reached only for an empty file, for which Append starts at seq 1.
    return {};
}

// Thrown by readEntry's checks and caught in check, which turns its text into a rejected line.
struct Failure
{
    QString Text;
};

QString needString(const QJsonObject &o, const char *member)
{
    const QJsonValue v = o.value(QLatin1String(member));
    if (!v.isString())
        throw Failure{QStringLiteral("\"%1\" is missing or not a string").arg(QLatin1String(member))};
    return v.toString();
}

HistoryEntry readEntry(const QJsonObject &o, QByteArray *signature)
{
    HistoryEntry e;
    const QJsonValue seq = o.value(QStringLiteral("seq"));
    const double d = seq.toDouble(0);
    // seq must be a JSON number without fraction, from 1 to the largest int, so the int conversion
    // below is exact.
    if (!seq.isDouble() || !(d >= 1 && d <= 2147483647.0) || std::floor(d) != d)
        throw Failure{QStringLiteral("\"seq\" is missing or not a whole number")};
    e.Seq = int(d);
    e.Prev = needString(o, "prev");
    // The same form sha256Hex writes, so a prev that matches the line before always passes this
    // test.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(e.Prev).hasMatch())
        throw Failure{QStringLiteral("\"prev\" is not 64 lower-case hexadecimal digits")};
    e.LicenseId = needString(o, "license_id");
    e.KeyId = needString(o, "key_id");
    // Any ISO date and time Qt accepts is taken, then held in UTC.
    e.Issued = QDateTime::fromString(needString(o, "issued"), Qt::ISODate);
    if (!e.Issued.isValid())
        throw Failure{QStringLiteral("\"issued\" is not a time")};
    e.Issued = e.Issued.toUTC();
    const QJsonValue expires = o.value(QStringLiteral("expires"));
    // A missing expires reads as undefined rather than null, so it gives an empty string, an
    // invalid date, and the failure below.
    if (!expires.isNull()) {
        e.Expires = QDate::fromString(expires.toString(), Qt::ISODate);
        if (!expires.isString() || !e.Expires.isValid())
            throw Failure{QStringLiteral("\"expires\" is neither a date nor null")};
    }
    e.ProjectFile = needString(o, "project_file");
    e.ProjectId = needString(o, "project_id");
    e.Product = needString(o, "product");
    e.Company = needString(o, "company");
    e.LicenseText = needString(o, "license").toUtf8();
    // Strict decoding: any character outside base64 fails, and the result must be exactly
    // libsodium's detached signature length.
    const auto decoded = QByteArray::fromBase64Encoding(needString(o, "signature").toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_BYTES)
        throw Failure{QStringLiteral("\"signature\" is not 64 bytes in base64")};
    *signature = decoded.decoded;
    return e;
}
}

LicenseHistory::LicenseHistory(const QString &fileName) : m_fileName(fileName) {}

// Chains entry after the file's last line under an exclusive lock, signs it with key and returns
// the entry as written; entry's own Seq and Prev are replaced.
HistoryEntry LicenseHistory::Append(const HistoryEntry &entry, const UnlockedKey &key)
{
    // slash > 0 leaves out a bare file name and a path directly under the root, for which no
    // directory is made.
    const int slash = m_fileName.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        QDir().mkpath(m_fileName.left(slash));
    // Two copies of the program issuing at once: one waits for the other, so
    // both lines stay whole and each follows the one before it. flock, as the
    // system lets go of it when a holder dies, and an empty lock file still
    // opens on a full disk, where the append itself then says so.
    const QString lockName = m_fileName + QStringLiteral(".lock");
    const int lock = ::open(QFile::encodeName(lockName).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (lock < 0)
        throw Exception(QStringLiteral("Cannot lock \"%1\". %2").arg(m_fileName, qt_error_string(errno)));
    const auto unlock = qScopeGuard([lock] { ::close(lock); });
    QElapsedTimer waited;
    waited.start();
    // Non-blocking attempts every 2 ms, so a wait ends with a clear message after 30 seconds
    // instead of hanging.
    while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() > 30000)
            throw Exception(QStringLiteral("Cannot lock \"%1\": %2").arg(
                m_fileName, errno == EWOULDBLOCK ? QStringLiteral("another copy of the program has held it for 30 seconds.")
                                                 : qt_error_string(errno)));
        ::usleep(2000);
    }

    const QByteArray path = QFile::encodeName(m_fileName);
    struct stat before;
    // Whether the file existed before decides below whether its directory is synced.
    const bool existed = ::stat(path.constData(), &before) == 0;
    // O_APPEND puts the line at the end of the file as it is when written; the lock keeps other
    // copies of this program from appending in between.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(m_fileName, qt_error_string(errno)));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Exception(QStringLiteral("\"%1\" is not a file.").arg(m_fileName));
    }
    // The size to cut back to if the write fails, and the end from which the last line is read.
    const qint64 oldSize = st.st_size;

    HistoryEntry written = entry;
    QByteArray line;
    try {
        // Throws when the last line lacks its line feed, so a half-written line is never chained
        // to.
        const QByteArray previous = lastLine(fd, oldSize, m_fileName);
        written.Seq = 1;
        written.Prev = kZeros;
        if (oldSize > 0) {
            // Only seq is taken from the last line, without verifying it; a line that is not JSON
            // gives an empty object and so fails the test below.
            const QJsonObject last = QJsonDocument::fromJson(previous).object();
            const double seq = last.value(QStringLiteral("seq")).toDouble(0);
            if (!(seq >= 1 && seq < 2147483647.0) || std::floor(seq) != seq)
                throw Exception(QStringLiteral("\"%1\" is damaged: its last line has no sequence number; nothing was "
                                               "added to it.")
                                    .arg(m_fileName));
            written.Seq = int(seq) + 1;
            written.Prev = sha256Hex(previous);
        }
        const QByteArray signedText = signedPart(written);
        // The finished line: signed part, signature member with the base64 signature, closing
        // quote and brace, then a line feed.
        line = signedText + kSignatureMember + key.Sign(signedText).toBase64() + "\"}\n";
    } catch (...) {
        ::close(fd);
        throw;
    }

    // One write of the whole line; on any failure the file is cut back to its
    // old size, so what was there stays exactly as it was.
    int error = 0;
    // fsync as well, so a line reported as written has reached the disk.
    if (!writeAll(fd, line, &error) || ::fsync(fd) != 0) {
        // writeAll leaves error at 0 when it succeeded, so here the failure was fsync's.
        if (!error)
            error = errno;
        // Cutting back to oldSize removes whatever part of the line did reach the file.
        if (::ftruncate(fd, oldSize) == 0)
            ::fsync(fd);
        ::close(fd);
        throw Exception(QStringLiteral("Cannot write file \"%1\"; it is as it was before. %2")
                            .arg(m_fileName, qt_error_string(error)));
    }
    ::close(fd);
    // Syncing the directory makes the new file's name durable; a name without a directory part is
    // not handled here.
    if (!existed && slash > 0) {
        // The new file's name reaches the disk too.
        const int dir = ::open(QFile::encodeName(m_fileName.left(slash)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return written;
}

// A missing history file means no licences, an empty result rather than an error; other read
// failures, and files over the limit, throw through BytesOrThrow.
LicenseHistory::ReadResult LicenseHistory::Read(const QVector<PublicKey> &keys) const
{
    const Files::ReadResult file = Files::ReadRegularFile(m_fileName, kReadLimit);
    // No history yet: no licence issued.
    if (file.What == Files::ReadResult::CannotOpen && file.Code == ENOENT)
        return {};
    // Built before knowing whether the file is too large, for BytesOrThrow to use in that case.
    const QString tooLarge =
        QStringLiteral("\"%1\" is too large to be a history of issued licenses (%2 bytes; at most 1 GiB).")
            .arg(m_fileName)
            .arg(file.Size);
    return readWithIndex(Files::BytesOrThrow(file, m_fileName, tooLarge), keys);
}

LicenseHistory::ReadResult LicenseHistory::readWithIndex(const QByteArray &bytes, const QVector<PublicKey> &keys) const
{
    // Zero trusted lines unless the index checks out, so a missing or faulty index costs only a
    // full check.
    int trustedLines = 0;
    QVector<QByteArray> trustedKeys;
    const Files::ReadResult index = Files::ReadRegularFile(IndexFileName(), kIndexLimit);
    if (index.What == Files::ReadResult::Ok) {
        const std::optional<VerifiedPrefix> prefix = ReadIndex(index.Bytes);
        const auto held = [&](const QByteArray &raw) {
            return std::any_of(keys.begin(), keys.end(), [&](const PublicKey &key) { return key.Raw == raw; });
        };
        // Used only if its prefix fits in the file, every key it lists is among keys, and the
        // prefix has the stated line count and SHA-256; a history that has only grown by appends
        // keeps its old prefix and still matches.
        if (prefix && prefix->Size <= bytes.size() && std::all_of(prefix->Keys.begin(), prefix->Keys.end(), held)
            && QByteArrayView(bytes).first(prefix->Size).count('\n') == prefix->Lines
            && QCryptographicHash::hash(QByteArrayView(bytes).first(prefix->Size), QCryptographicHash::Sha256)
                   == prefix->Sha256) {
            trustedLines = prefix->Lines;
            trustedKeys = prefix->Keys;
        }
    }
    VerifiedPrefix clean;
    ReadResult result = check(bytes, keys, trustedLines, trustedKeys, &clean);
    // Rewritten only when more lines are now known clean, so reading an unchanged history writes
    // nothing.
    if (clean.Lines > trustedLines)
        writeIndex(IndexFileName(), IndexText(clean));
    return result;
}

// Checks bytes with no index read or written, verifying every line.
LicenseHistory::ReadResult LicenseHistory::ReadBytes(const QByteArray &bytes, const QVector<PublicKey> &keys)
{
    VerifiedPrefix clean;
    return check(bytes, keys, 0, {}, &clean);
}

QByteArray LicenseHistory::IndexText(const VerifiedPrefix &prefix)
{
    QByteArray text = kIndexHeader + '\n';
    text += "size " + QByteArray::number(prefix.Size) + '\n';
    text += "lines " + QByteArray::number(prefix.Lines) + '\n';
    text += "sha256 " + prefix.Sha256.toHex() + '\n';
    for (const QByteArray &key : prefix.Keys)
        text += "key " + key.toHex() + '\n';
    return text;
}

std::optional<LicenseHistory::VerifiedPrefix> LicenseHistory::ReadIndex(const QByteArray &text)
{
    // The text must end with a line feed, so splitting leaves an empty last item, removed next.
    if (text.size() > kIndexLimit || !text.endsWith('\n'))
        return std::nullopt;
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    // Header, size, lines and sha256 in that order; every further line must be a key.
    if (lines.size() < 4 || lines[0] != kIndexHeader)
        return std::nullopt;
    // A number of at most 18 digits, without sign or leading zero.
    const auto number = [](const QByteArray &line, const char *name, qint64 *value) {
        const QByteArray prefix = QByteArray(name) + ' ';
        if (!line.startsWith(prefix))
            return false;
        const QByteArray digits = line.mid(prefix.size());
        // Leading zeros are refused so each value has one spelling; 18 digits stay below qint64's
        // maximum, so toLongLong cannot overflow.
        if (digits.isEmpty() || digits.size() > 18 || (digits.size() > 1 && digits[0] == '0')
            || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        *value = digits.toLongLong();
        return true;
    };
    const auto hex = [](const QByteArray &line, const char *name, int bytes, QByteArray *value) {
        const QByteArray prefix = QByteArray(name) + ' ';
        // Exactly 2 * bytes lower-case hex digits after the name; upper case is refused, as
        // IndexText never writes it.
        if (!line.startsWith(prefix) || line.size() != prefix.size() + 2 * bytes)
            return false;
        const QByteArray digits = line.mid(prefix.size());
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            return false;
        *value = QByteArray::fromHex(digits);
        return true;
    };
    VerifiedPrefix prefix;
    qint64 count = 0;
    // More lines than bytes cannot be, as every line ends in a line feed; the count must also fit
    // in an int.
    if (!number(lines[1], "size", &prefix.Size) || !number(lines[2], "lines", &count) || count > prefix.Size
        || count > 2147483647
        || !hex(lines[3], "sha256", 32, &prefix.Sha256))
        return std::nullopt;
    prefix.Lines = int(count);
    for (int i = 4; i < lines.size(); ++i) {
        QByteArray key;
        // One malformed key line voids the whole index.
        if (!hex(lines[i], "key", crypto_sign_PUBLICKEYBYTES, &key))
            return std::nullopt;
        prefix.Keys << key;
    }
    return prefix;
}

LicenseHistory::ReadResult LicenseHistory::check(const QByteArray &bytes, const QVector<PublicKey> &keys,
                                                 int trustedLines, const QVector<QByteArray> &trustedKeys,
                                                 VerifiedPrefix *clean)
{
    Sodium::Init();
    ReadResult result;
    QList<QByteArray> lines = bytes.split('\n');
    // A file ending in a line feed splits into a final empty item, dropped here; otherwise the
    // last item is a line without its end and is rejected.
    const bool incomplete = !lines.last().isEmpty();
    if (!incomplete)
        lines.removeLast();
    // Advanced past unreadable lines too, so one damaged line does not also show as a broken
    // sequence on the next.
    int expectedSeq = 1;
    QHash<QString, int> counted;  // licence id -> the line that counts for it
    const auto reject = [&](int line, const QString &why) {
        result.Rejected << RejectedLine{line, why};
        result.Faults << QStringLiteral("line %1: %2").arg(line).arg(why);
    };
    // The verified prefix: as far as every line has been whole.
    bool whole = true;
    qint64 offset = 0;
    // Keys the index vouched for stay listed, because trusted lines are not re-verified and so
    // never add their signer below.
    QSet<QByteArray> signers(trustedKeys.begin(), trustedKeys.end());

    // One line: counted, or rejected with why; broken links noted apart.
    const auto readLine = [&](int i) {
        const QByteArray &line = lines[i];
        const int number = i + 1;
        const QString at = QStringLiteral("line %1: ").arg(number);
        // Checked whole by an earlier read, with its signers still held.
        const bool trusted = whole && i < trustedLines;
        if (incomplete && i == lines.size() - 1) {
            reject(number, QStringLiteral("incomplete (no line end)"));
            return;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            reject(number, QStringLiteral("not a JSON object"));
            ++expectedSeq;
            return;
        }
        QJsonObject object = document.object();
        HistoryEntry entry;
        QByteArray signature;
        try {
            entry = readEntry(object, &signature);
        } catch (const Failure &failure) {
            reject(number, failure.Text);
            ++expectedSeq;
            return;
        }
        entry.Line = number;
        // The links of the chain: reported, but a line whose own signature
        // verifies still counts, so one damaged byte does not drop every
        // later licence.
        const qsizetype linksBefore = result.BrokenLinks.size();
        // Trusted lines skip the chain tests, but expectedSeq still follows them, so the first
        // untrusted line is checked against its predecessor.
        if (!trusted && entry.Seq != expectedSeq)
            result.BrokenLinks << at + QStringLiteral("sequence number %1 where %2 was expected (a line is missing or "
                                                      "out of place)")
                                           .arg(entry.Seq)
                                           .arg(expectedSeq);
        expectedSeq = entry.Seq + 1;
        // prev must be the SHA-256 of the line before as it stands in the file, rejected or not;
        // the first line's prev must be kZeros.
        if (!trusted && entry.Prev != (i > 0 ? sha256Hex(lines[i - 1]) : kZeros))
            result.BrokenLinks << at + QStringLiteral("does not follow the line before it (its \"prev\" does not match)");
        if (result.BrokenLinks.size() > linksBefore)
            result.Faults << result.BrokenLinks.mid(linksBefore);
        if (!trusted) {
            const PublicKey *signer = nullptr;
            // If several keys match, the last one with the matching id and libsodium's public key
            // length is used.
            for (const PublicKey &key : keys)
                if (key.Raw.size() == crypto_sign_PUBLICKEYBYTES && key.KeyId() == entry.KeyId)
                    signer = &key;
            if (!signer) {
                reject(number, QStringLiteral("signed by a key the program does not know (key id %1)").arg(entry.KeyId));
                return;
            }
            QByteArray signedText;
            // Second-format lines are verified over their exact bytes; first-format lines over the
            // compact JSON of every member but the signature, rebuilt here.
            if (line.startsWith(kFormat2)) {
                // Exactly the bytes before the signature, which is the last member.
                const QByteArray tail = kSignatureMember + object.value(QStringLiteral("signature")).toString().toLatin1() + "\"}";
                // The tail is rebuilt from the parsed value, so a signature written with escapes
                // or followed by further members does not match the line's tail and is rejected.
                if (!line.endsWith(tail)) {
                    reject(number, QStringLiteral("\"signature\" is not the line's last member"));
                    return;
                }
                signedText = line.first(line.size() - tail.size());
            } else {
                object.remove(QStringLiteral("signature"));
                signedText = compact(object);
            }
            if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                            reinterpret_cast<const unsigned char *>(signedText.constData()),
                                            size_t(signedText.size()),
                                            reinterpret_cast<const unsigned char *>(signer->Raw.constData()))
                != 0) {
                reject(number, QStringLiteral("signature does not match"));
                return;
            }
            signers.insert(signer->Raw);
        }
        // A genuine line copied in again says nothing new.
        const auto first = counted.constFind(entry.LicenseId);
        if (first != counted.constEnd()) {
            reject(number, QStringLiteral("repeats the licence of line %1").arg(first.value()));
            return;
        }
        counted.insert(entry.LicenseId, number);
        result.Entries << entry;
    };

    // A line joins the clean prefix only if it and every line before it added no fault, broken
    // link or rejection.
    for (int i = 0; i < lines.size(); ++i) {
        const qsizetype faultsBefore = result.Faults.size();
        readLine(i);
        // Adds 1 for the line feed the split removed, so clean->Size ends just after the last
        // clean line's line feed.
        offset += lines[i].size() + 1;
        if (whole && result.Faults.size() == faultsBefore) {
            clean->Size = offset;
            clean->Lines = i + 1;
        } else {
            whole = false;
        }
    }
    // With no clean line, clean stays empty and readWithIndex writes no index.
    if (clean->Lines > 0) {
        clean->Sha256 = QCryptographicHash::hash(QByteArrayView(bytes).first(clean->Size), QCryptographicHash::Sha256);
        clean->Keys = QVector<QByteArray>(signers.begin(), signers.end());
        // Sorted so the same signers always give the same index text.
        std::sort(clean->Keys.begin(), clean->Keys.end());
    }
    return result;
}

// Newest first by issue time; on equal times the higher seq comes first.
QVector<HistoryEntry> LicenseHistory::ForProject(const QVector<HistoryEntry> &all, const QString &projectId)
{
    QVector<HistoryEntry> mine;
    for (const HistoryEntry &e : all)
        if (e.ProjectId == projectId)
            mine << e;
    std::stable_sort(mine.begin(), mine.end(), [](const HistoryEntry &a, const HistoryEntry &b) {
        return a.Issued != b.Issued ? a.Issued > b.Issued : a.Seq > b.Seq;
    });
    return mine;
}

// Any entry of the project that never expires decides: *never is set and the result is invalid.
// With no entries for the project the result is also invalid, with *never false; otherwise the
// later of any two expiries wins.
QDate LicenseHistory::LatestExpiry(const QVector<HistoryEntry> &all, const QString &projectId, bool *never)
{
    QDate latest;
    bool none = false;
    for (const HistoryEntry &e : all) {
        if (e.ProjectId != projectId)
            continue;
        if (!e.Expires.isValid())
            none = true;
        else if (!latest.isValid() || e.Expires > latest)
            latest = e.Expires;
    }
    if (never)
        *never = none;
    return none ? QDate() : latest;
}
