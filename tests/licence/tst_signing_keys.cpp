// Signing keys: sealed under a passphrase in files only their owner may read,
// opened, resealed, exported and imported; refused when loose or damaged.
#include "CoreTestMain.h"
#include "ErrorText.h"
#include "FileSizeLimit.h"
#include "KeyStore.h"
#include "LicenceFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {
// Returns the permission bits, with setuid, setgid and sticky (mask 07777), of what path leads to;
// stat follows links. On failure it returns 0xffff, which no masked mode can equal, so a missing
// file fails the comparisons.
unsigned modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xffff;
}

// The seed and secret key, opened from the key file by its documented format
// alone, so that the test can look for them where they must not be.
struct Opened
{
    // Seed is the 32 bytes sealed in the file; Secret is the 64-byte Ed25519 secret key libsodium
    // expands from it. Both stay empty when opening fails.
    QByteArray Seed, Secret;
};
// Repeats the key file's unsealing with libsodium alone: derives a 32-byte key from the passphrase
// with Argon2id, using the salt and limits under "kdf", then opens "sealed" with crypto_secretbox
// under the stored nonce.
Opened openByHand(const QByteArray &file, const char *passphrase)
{
    const QJsonObject o = QJsonDocument::fromJson(file).object();
    const QJsonObject kdf = o[QStringLiteral("kdf")].toObject();
    const QByteArray salt = QByteArray::fromBase64(kdf[QStringLiteral("salt")].toString().toLatin1());
    const QByteArray nonce = QByteArray::fromBase64(o[QStringLiteral("cipher")].toObject()[QStringLiteral("nonce")].toString().toLatin1());
    const QByteArray sealed = QByteArray::fromBase64(o[QStringLiteral("sealed")].toString().toLatin1());
    unsigned char key[32];
    Opened opened;
    // The limits are read as JSON doubles and cast. If Argon2id fails, the still empty Opened is
    // returned.
    if (crypto_pwhash(key, 32, passphrase, strlen(passphrase), reinterpret_cast<const unsigned char *>(salt.constData()),
                      quint64(kdf[QStringLiteral("opslimit")].toDouble()), size_t(kdf[QStringLiteral("memlimit")].toDouble()),
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return opened;
    // The seed buffer is sized first because secretbox writes the plaintext into it.
    opened.Seed.resize(32);
    // 48 bytes is the 32-byte seed plus secretbox's 16-byte tag. A wrong size or a failed tag
    // returns a fresh empty Opened, so the caller never sees a sized but unfilled Seed.
    if (sealed.size() != 48
        || crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(opened.Seed.data()),
                                      reinterpret_cast<const unsigned char *>(sealed.constData()), 48,
                                      reinterpret_cast<const unsigned char *>(nonce.constData()), key) != 0)
        return {};
    unsigned char pk[32];
    opened.Secret.resize(64);
    // The public half written to pk is not needed here and is dropped.
    crypto_sign_seed_keypair(pk, reinterpret_cast<unsigned char *>(opened.Secret.data()),
                             reinterpret_cast<const unsigned char *>(opened.Seed.constData()));
    return opened;
}

// Signs a fixed message with the unlocked key and verifies the detached signature with libsodium
// against key.Public(), so a key whose Sign and Public disagree fails.
bool verifies(const UnlockedKey &key)
{
    const QByteArray message = "a message";
    const QByteArray sig = key.Sign(message);
    return sig.size() == 64
           && crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                          reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
                                          reinterpret_cast<const unsigned char *>(key.Public().Raw.constData())) == 0;
}

// Parses file as a JSON object, lets edit change it, and writes it back in QJsonDocument's
// indented layout, so the bytes differ from the input even when edit changes nothing.
QString edited(const QByteArray &file, const std::function<void(QJsonObject &)> &edit)
{
    QJsonObject o = QJsonDocument::fromJson(file).object();
    edit(o);
    return QString::fromUtf8(QJsonDocument(o).toJson());
}

// Overwrites only the stored Argon2id opslimit and memlimit. The sealed seed, salt and nonce stay
// as they were, so any cost can be tried without resealing.
QByteArray withCost(const QByteArray &file, double ops, double mem)
{
    return edited(file, [&](QJsonObject &o) {
               QJsonObject k = o[QStringLiteral("kdf")].toObject();
               k[QStringLiteral("opslimit")] = ops;
               k[QStringLiteral("memlimit")] = mem;
               o[QStringLiteral("kdf")] = k;
           })
        .toUtf8();
}

// Copies raw bytes unchanged into guarded memory; the tests use it for passphrases that are not
// valid UTF-8 or that hold a NUL.
SecretBytes bytes(const QByteArray &raw)
{
    SecretBytes secret(size_t(raw.size()));
    memcpy(secret.Data(), raw.constData(), size_t(raw.size()));
    return secret;
}

// Waits, at most 10 s, until the thread tid sits in the system call number.
bool waitForSystemCall(pid_t tid, long number)
{
    QElapsedTimer timer;
    timer.start();
    // On Linux the first field of this file is the number of the system call the thread is blocked
    // in.
    const QString path = QStringLiteral("/proc/self/task/%1/syscall").arg(tid);
    while (timer.elapsed() < 10000) {
        // The file is opened anew on each poll, every 5 ms, so each read reflects the thread's
        // current state.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().split(' ').value(0).toLong() == number)
            return true;
        QThread::msleep(5);
    }
    return false;
}
}

// Several slots share m_dir's key folder and use distinct key names there. Since QTest runs slots
// in declaration order, the first slot sees only its own key. Every key but one is made at
// kLowOps/kLowMem to keep Argon2id cheap.
class TestSigningKeys : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A nested path that does not exist yet, so the store must create the missing folders; the
    // first slot checks that the key folder is created 0700.
    QString folder() const { return m_dir.filePath(QStringLiteral("data/brimvale/keys")); }

private slots:
    // The one key made at the product's own cost.
    void aKeyIsSealedAndOnlyItsOwnerMayReadIt()
    {
        KeyStore store(folder());
        // Without cost arguments Create uses the product's own cost, which must equal libsodium's
        // MODERATE limits. This is the only slow key in the test.
        const SealedKey made = store.Create(QStringLiteral("release"), Pass("correct horse"));
        QCOMPARE(made.OpsLimit, quint64(crypto_pwhash_OPSLIMIT_MODERATE));
        QCOMPARE(made.MemLimit, quint64(crypto_pwhash_MEMLIMIT_MODERATE));
        QCOMPARE(modeOf(folder()), 0700u);
        QCOMPARE(modeOf(store.FileOf(QStringLiteral("release"))), 0600u);
        // Names lists only "release" because this slot runs first in the shared folder.
        QCOMPARE(store.Names(), QStringList{QStringLiteral("release")});

        const QByteArray file = ReadAll(store.FileOf(QStringLiteral("release")));
        // The file is opened independently of KeyStore so the test knows the exact secret bytes to
        // look for.
        const Opened secret = openByHand(file, "correct horse");
        QCOMPARE(secret.Seed.size(), 32);
        // The seed, the full 64-byte secret and its first 32 bytes must not appear raw, in base64,
        // in hex, or as the first 40 characters of their base64.
        for (const QByteArray &raw : {secret.Seed, secret.Secret, secret.Secret.left(32)})
            for (const QByteArray &form : {raw, raw.toBase64(), raw.toHex(), raw.toBase64().left(40)})
                QVERIFY2(!file.contains(form), "the key file holds the secret key in the clear");

        // Read yields the sealed key; Unlock returns a pointer to the opened key, whose public key
        // must match the one Create returned.
        const auto key = store.Read(QStringLiteral("release")).Unlock(Pass("correct horse"));
        QCOMPARE(key->Name(), QStringLiteral("release"));
        QCOMPARE(key->Public().Raw, made.Public.Raw);
        QVERIFY(verifies(*key));
        // A name already taken is refused with a message quoting it.
        QCOMPARE(ErrorText([&] { store.Create(QStringLiteral("release"), Pass("x"), kLowOps, kLowMem); }),
                 QStringLiteral("A signing key named \"release\" exists already."));
    }

    void aWrongPassphraseSaysSoAndChangesNothing()
    {
        KeyStore store(folder());
        store.Create(QStringLiteral("w"), Pass("right"), kLowOps, kLowMem);
        const QByteArray before = ReadAll(store.FileOf(QStringLiteral("w")));
        const QString wrong = QStringLiteral("The passphrase for key \"w\" is wrong.");
        // A passphrase differing only in case, an empty one and a prefix of the right one all give
        // the same WrongPassphrase message.
        QCOMPARE(ErrorText([&] { store.Read(QStringLiteral("w")).Unlock(Pass("Right")); }), wrong);
        QCOMPARE(ErrorText([&] { store.Read(QStringLiteral("w")).Unlock(Pass("")); }), wrong);
        QVERIFY_THROWS_EXCEPTION(WrongPassphrase, store.Read(QStringLiteral("w")).Unlock(Pass("righ")));
        // A wrong old passphrase stops ChangePassphrase with the same message; the file's bytes
        // are compared afterwards to show nothing was rewritten.
        QCOMPARE(ErrorText([&] { store.ChangePassphrase(QStringLiteral("w"), Pass("wrong"), Pass("new")); }), wrong);
        QCOMPARE(ReadAll(store.FileOf(QStringLiteral("w"))), before);
    }

    void aPassphraseIsChanged()
    {
        KeyStore store(folder());
        const SealedKey old = store.Create(QStringLiteral("c"), Pass("old"), kLowOps, kLowMem);
        store.ChangePassphrase(QStringLiteral("c"), Pass("old"), Pass("new one"));
        const SealedKey now = store.Read(QStringLiteral("c"));
        QCOMPARE(now.Public.Raw, old.Public.Raw);
        // Resealing draws a fresh salt and nonce while the public key stays the same.
        QVERIFY(now.Salt != old.Salt && now.Nonce != old.Nonce);
        QCOMPARE(modeOf(store.FileOf(QStringLiteral("c"))), 0600u);
        QVERIFY(verifies(*now.Unlock(Pass("new one"))));
        QVERIFY_THROWS_EXCEPTION(WrongPassphrase, now.Unlock(Pass("old")));
        // Opened by hand, the new file and the old sealed key give the same seed: only the
        // wrapping changed.
        QCOMPARE(openByHand(ReadAll(store.FileOf(QStringLiteral("c"))), "new one").Seed,
                 openByHand(old.ToBytes(), "old").Seed);
    }

    void aKeyIsExportedAndImported()
    {
        KeyStore store(folder());
        const SealedKey made = store.Create(QStringLiteral("e"), Pass("pw"), kLowOps, kLowMem);
        const QString backUp = m_dir.filePath(QStringLiteral("e-backup.key"));
        store.Export(QStringLiteral("e"), backUp);
        // Export copies the key file byte for byte, and the copy is owner-only (0600).
        QCOMPARE(ReadAll(backUp), ReadAll(store.FileOf(QStringLiteral("e"))));
        QCOMPARE(modeOf(backUp), 0600u);

        KeyStore other(m_dir.filePath(QStringLiteral("other/keys")));
        // Import takes the name stored in the file unless a new name is given.
        QCOMPARE(other.Import(backUp), QStringLiteral("e"));
        QCOMPARE(other.Import(backUp, QStringLiteral("e2")), QStringLiteral("e2"));
        QCOMPARE(other.Read(QStringLiteral("e2")).Unlock(Pass("pw"))->Public().Raw, made.Public.Raw);
        QCOMPARE(modeOf(other.FileOf(QStringLiteral("e2"))), 0600u);
        QCOMPARE(ErrorText([&] { other.Import(backUp); }), QStringLiteral("A signing key named \"e\" exists already."));
        // The name is checked against the key-name rules before anything is written.
        QCOMPARE(ErrorText([&] { other.Import(backUp, QStringLiteral(".hidden")); }),
                 QStringLiteral("\".hidden\" is not a valid key name: use 1 to 64 letters, digits, '_', '.' or '-', not "
                                "beginning with a period."));
        const QString damaged = m_dir.filePath(QStringLiteral("damaged.key"));
        // Keeping only the first 100 bytes breaks the JSON. The error names the file it was given.
        WriteAll(damaged, ReadAll(backUp).left(100));
        QCOMPARE(ErrorText([&] { other.Import(damaged); }),
                 QStringLiteral("\"%1\" is damaged: it is not a signing key file (not a JSON object).").arg(damaged));
        // The refused imports left no files behind.
        QCOMPARE(other.Names(), QStringList({QStringLiteral("e"), QStringLiteral("e2")}));

        // The public half, for the kit and for --verify.
        QCOMPARE(other.PublicKeys().size(), 2);
        // Both entries hold the same key under two names, so the first one matches the exported
        // key whichever name it is.
        QCOMPARE(other.PublicKeys().first().Raw, made.Public.Raw);
    }

    void looseKeyFilesAreRefused()
    {
        QTemporaryDir dir;
        KeyStore store(dir.path());
        store.Create(QStringLiteral("p"), Pass("pw"), kLowOps, kLowMem);
        const QString file = store.FileOf(QStringLiteral("p"));
        // Any group or other read or write bit makes Read refuse; the message prints the mode in
        // octal with a leading 0, e.g. 0644.
        for (const unsigned mode : {0644u, 0640u, 0604u, 0620u, 0602u}) {
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode) == 0);
            QCOMPARE(ErrorText([&] { store.Read(QStringLiteral("p")); }),
                     QStringLiteral("Permissions 0%1 for \"%2\" are too open: a signing key must be readable by you alone "
                                    "(chmod 600).").arg(mode, 0, 8).arg(file));
            // PublicKeys does not throw on the loose file; it leaves it out of the list.
            QVERIFY(store.PublicKeys().isEmpty());
        }
        // Owner read-write and owner read-only are both accepted.
        for (const unsigned mode : {0600u, 0400u}) {
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode) == 0);
            QCOMPARE(store.Read(QStringLiteral("p")).Name, QStringLiteral("p"));
        }
    }

    void anUnreadableFolderSaysSo()
    {
        // The folder is reachable by everyone, the key folder by nobody; as
        // root the refusal is tried as the unprivileged user "nobody".
        QTemporaryDir dir;
        // The temporary folder is opened to 0755 so the unprivileged child below can reach the key
        // folder inside it.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString locked = dir.filePath(QStringLiteral("keys"));
        KeyStore(locked).Create(QStringLiteral("k"), Pass("pw"), kLowOps, kLowMem);
        // Mode 0 on the key folder itself makes every listing or read in it fail with EACCES.
        QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0) == 0);
        const QString expected = QStringLiteral("Cannot read the key folder \"%1\". Permission denied").arg(locked);
        // Each attempt builds a fresh store and collects the three error texts. Names, Read and
        // Exists must all report the unreadable folder, not a missing key.
        auto attempts = [&] {
            const KeyStore store(locked);
            return QStringList{ErrorText([&] { store.Names(); }), ErrorText([&] { store.Read(QStringLiteral("k")); }),
                               ErrorText([&] { store.Exists(QStringLiteral("k")); })};
        };
        QStringList got;
        // Root is not stopped by permission bits, so as root the attempts run in a forked child
        // that drops to uid and gid 65534.
        if (::geteuid() != 0) {
            got = attempts();
        } else {
            int out[2];
            QVERIFY(::pipe(out) == 0);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(out[0]);
                // The group is dropped before the user, because once the uid is dropped the
                // process may no longer change its group. Exit codes 3 and 4 mark a failed drop or
                // a short write, and the parent requires 0.
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(3);
                // The three texts are joined with line feeds and split again by the parent.
                const QByteArray text = attempts().join(QLatin1Char('\n')).toUtf8();
                const bool ok = ::write(out[1], text.constData(), size_t(text.size())) == text.size();
                ::_exit(ok ? 0 : 4);
            }
            ::close(out[1]);
            QByteArray text;
            char buffer[4096];
            // Reads until end of file, which comes once the child has exited and its write end is
            // closed; the parent closed its own copy first for this reason.
            for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
                text.append(buffer, int(n));
            ::close(out[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
            QCOMPARE(WEXITSTATUS(status), 0);
            got = QString::fromUtf8(text).split(QLatin1Char('\n'));
        }
        ::chmod(QFile::encodeName(locked).constData(), 0700);
        QCOMPARE(got, QStringList({expected, expected, expected}));
    }

    void damagedKeyFilesAreRefusedNamingTheFault()
    {
        const SealedKey key = SealedKey::Create(QStringLiteral("d"), Pass("pw"), kLowOps, kLowMem);
        // A second key with the same name but a different seed supplies a foreign public key
        // below.
        const SealedKey other = SealedKey::Create(QStringLiteral("d"), Pass("pw"), kLowOps, kLowMem);
        const QByteArray good = key.ToBytes();
        // Each edit breaks one check, and FromBytes must name that fault after the path. Three
        // bytes cut off break the JSON, and a 47-byte sealed field fails the 48-byte rule. The
        // limits 1e15 for memory and 4294967295 for operations are out of range.
        const struct {
            QString text;
            const char *fault;
        } cases[] = {
            {QString::fromUtf8(good.left(good.size() - 3)), "it is not a signing key file (not a JSON object)"},
            {edited(good, [](QJsonObject &o) { o[QStringLiteral("format")] = QStringLiteral("Brimvale License"); }), "it is not a Brimvale signing key file"},
            {edited(good, [](QJsonObject &o) { o[QStringLiteral("name")] = QStringLiteral("../x"); }), "its name is missing or not a valid key name"},
            {edited(good, [](QJsonObject &o) { o[QStringLiteral("key_id")] = QStringLiteral("0000000000000000"); }), "its key id does not match its public key"},
            {edited(good, [](QJsonObject &o) { o[QStringLiteral("sealed")] = QString::fromLatin1(QByteArray(47, 'x').toBase64()); }), "its sealed key is not 48 bytes in base64"},
            {edited(good, [](QJsonObject &o) { QJsonObject k = o[QStringLiteral("kdf")].toObject(); k[QStringLiteral("memlimit")] = 1e15; o[QStringLiteral("kdf")] = k; }),
             "its Argon2id memory limit is missing or out of range"},
            {edited(good, [](QJsonObject &o) { QJsonObject k = o[QStringLiteral("kdf")].toObject(); k[QStringLiteral("opslimit")] = 4294967295.0; o[QStringLiteral("kdf")] = k; }),
             "its Argon2id operations limit is missing or out of range"},
            {edited(good, [](QJsonObject &o) { QJsonObject k = o[QStringLiteral("kdf")].toObject(); k[QStringLiteral("algorithm")] = QStringLiteral("scrypt"); o[QStringLiteral("kdf")] = k; }),
             "its key derivation is not argon2id13"},
        };
        for (const auto &c : cases)
            QCOMPARE(ErrorText([&] { SealedKey::FromBytes(c.text.toUtf8(), QStringLiteral("/k/d.key")); }),
                     QStringLiteral("\"/k/d.key\" is damaged: %1.").arg(QLatin1String(c.fault)));
        // A higher file version gets its own message instead of being called damaged.
        QCOMPARE(ErrorText([&] { SealedKey::FromBytes(edited(good, [](QJsonObject &o) { o[QStringLiteral("version")] = 2; }).toUtf8(), QStringLiteral("d.key")); }),
                 QStringLiteral("\"d.key\" was written by a newer version of Brimvale License Manager (key file version 2) and cannot be opened."));

        // Another key's public half on this sealed seed: refused when opened, not trusted.
        SealedKey swapped = key;
        swapped.Public = other.Public;
        // FromBytes accepts the swapped file; only Unlock, which opens the sealed seed, finds that
        // the public key is not its own.
        swapped = SealedKey::FromBytes(swapped.ToBytes(), QStringLiteral("d.key"));
        QCOMPARE(ErrorText([&] { swapped.Unlock(Pass("pw")); }),
                 QStringLiteral("The signing key \"d\" is damaged: its public key does not match its sealed key."));
        // Any stored cost opens: the file says what it needs.
        QCOMPARE(SealedKey::FromBytes(good, QStringLiteral("d.key")).Unlock(Pass("pw"))->Public().Raw, key.Public.Raw);
    }

    // A key file may ask for no more Argon2id work than the program itself
    // puts in: more is refused as damaged, at once, without running Argon2id.
    void aCostAboveTheProgramsOwnIsRefusedAtOnce()
    {
        const QByteArray good = SealedKey::Create(QStringLiteral("h"), Pass("pw"), kLowOps, kLowMem).ToBytes();
        // The MODERATE limits are the ceiling: exactly at it is accepted, one above on either
        // limit is refused.
        const double ops = crypto_pwhash_OPSLIMIT_MODERATE, mem = crypto_pwhash_MEMLIMIT_MODERATE;
        const struct {
            double ops, mem;
            const char *fault;  // null: accepted
        } cases[] = {
            {ops, mem, nullptr},
            {ops + 1, mem, "its Argon2id operations limit is missing or out of range"},
            {ops, mem + 1, "its Argon2id memory limit is missing or out of range"},
            {64, 4294967296.0, "its Argon2id operations limit is missing or out of range"},
            {ops, 4294967296.0, "its Argon2id memory limit is missing or out of range"},
        };
        for (const auto &c : cases) {
            const QByteArray file = withCost(good, c.ops, c.mem);
            if (!c.fault) {
                const SealedKey read = SealedKey::FromBytes(file, QStringLiteral("h.key"));
                // An accepted cost is read back exactly as stored.
                QCOMPARE(read.OpsLimit, quint64(c.ops));
                QCOMPARE(read.MemLimit, quint64(c.mem));
                continue;
            }
            QCOMPARE(ErrorText([&] { SealedKey::FromBytes(file, QStringLiteral("h.key")); }),
                     QStringLiteral("\"h.key\" is damaged: %1.").arg(QLatin1String(c.fault)));
        }
        // The file of the report, 4 GiB and 64 passes, from the key folder as
        // an unlock reads it: refused well within a second.
        QTemporaryDir dir;
        KeyStore store(dir.path());
        store.Create(QStringLiteral("h"), Pass("pw"), kLowOps, kLowMem);
        // WriteAll replaces the file with one asking 64 passes and 4 GiB.
        WriteAll(store.FileOf(QStringLiteral("h")), withCost(ReadAll(store.FileOf(QStringLiteral("h"))), 64, 4294967296.0));
        // The mode is set back to 0600 so that the permission check passes and only the cost check
        // can refuse the file.
        QVERIFY(::chmod(QFile::encodeName(store.FileOf(QStringLiteral("h"))).constData(), 0600) == 0);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(ErrorText([&] { store.Read(QStringLiteral("h")).Unlock(Pass("pw")); }),
                 QStringLiteral("\"%1\" is damaged: its Argon2id operations limit is missing or out of range.")
                     .arg(store.FileOf(QStringLiteral("h"))));
        // Under 500 ms shows that Argon2id was never run at the stored cost.
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        // Nor is such a key made.
        QVERIFY(ErrorText([&] { SealedKey::Create(QStringLiteral("h"), Pass("pw"), ops + 1, kLowMem); })
                    .contains(QLatin1String("outside what a key file may ask")));
    }

    // The key folder is checked as ssh checks ~/.ssh: said what is wrong and
    // how to mend it, nothing read from it or written to it, nothing changed.
    void theKeyFolderMustBeTheUsersAlone()
    {
        // folderMode is the key folder's mode and aboveMode its parent's. otherOwner gives the key
        // folder to uid 4321, and throughLink reaches it through a symbolic link. The cases accept
        // 0755 and a sticky 01777 parent, and refuse a key folder writable by group or others or a
        // parent writable by others.
        const struct {
            const char *what;
            mode_t folderMode, aboveMode;
            bool otherOwner, throughLink;
            const char *fault;  // null: used
        } cases[] = {
            {"0700", 0700, 0755, false, false, nullptr},
            {"0755", 0755, 0755, false, false, nullptr},
            {"a sticky folder above", 0700, 01777, false, false, nullptr},
            {"0777", 0777, 0755, false, false, "may be written by anyone (mode 0777)"},
            {"0770", 0770, 0755, false, false, "may be written by its group (mode 0770)"},
            {"a link to a 0777 folder", 0777, 0755, false, true, "may be written by anyone (mode 0777)"},
            {"a folder above others may write", 0700, 0777, false, false, "above the key folder"},
            {"another user's", 0700, 0755, true, false, "belongs to another user (uid 4321)"},
        };
        for (const auto &c : cases) {
            if (c.otherOwner && ::geteuid() != 0)
                continue;  // only root can give a folder away
            QTemporaryDir dir;
            const QString above = dir.filePath(QStringLiteral("above"));
            const QString real = above + QStringLiteral("/keys");
            QVERIFY(QDir().mkpath(real));
            // The key is made while the folders are still owner-only; the modes are loosened
            // afterwards.
            KeyStore(real).Create(QStringLiteral("k"), Pass("pw"), kLowOps, kLowMem);
            QVERIFY(::chmod(QFile::encodeName(real).constData(), c.folderMode) == 0);
            QVERIFY(::chmod(QFile::encodeName(above).constData(), c.aboveMode) == 0);
            if (c.otherOwner)
                QVERIFY(::chown(QFile::encodeName(real).constData(), 4321, 4321) == 0);
            QString folder = real;
            if (c.throughLink) {
                folder = dir.filePath(QStringLiteral("link"));
                QVERIFY(QFile::link(real, folder));
            }
            KeyStore store(folder);
            // Reading, creating, resealing, listing public keys and exporting must each give the
            // same outcome.
            const QStringList attempts{
                ErrorText([&] { store.Read(QStringLiteral("k")); }),
                ErrorText([&] { store.Create(QStringLiteral("n"), Pass("pw"), kLowOps, kLowMem); }),
                ErrorText([&] { store.ChangePassphrase(QStringLiteral("k"), Pass("pw"), Pass("new")); }),
                ErrorText([&] { store.PublicKeys(); }),
                ErrorText([&] { store.Export(QStringLiteral("k"), dir.filePath(QStringLiteral("out.key"))); }),
            };
            for (const QString &got : attempts) {
                if (!c.fault) {
                    QCOMPARE(got, QStringLiteral("<no error>"));
                    continue;
                }
                QVERIFY2(got.contains(QLatin1String(c.fault)), qPrintable(QStringLiteral("%1: %2").arg(c.what, got)));
                // Each message says how to mend the fault: "chmod go-w" for a parent writable by
                // others, "a folder of your own" for a foreign owner, otherwise "chmod 700".
                QVERIFY2(got.contains(QLatin1String(c.aboveMode == 0777 ? "chmod go-w" : c.otherOwner ? "a folder of your own" : "chmod 700")),
                         qPrintable(got));
                // When reached through a link, the message names the folder the link leads to.
                if (c.throughLink)
                    QVERIFY2(got.contains(QStringLiteral("where \"%1\" leads").arg(folder)), qPrintable(got));
            }
            if (c.fault) {
                // Nothing written, nothing quietly mended.
                QVERIFY(!QFile::exists(real + QStringLiteral("/n.key")));
                QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.key"))));
                // The folder's mode is unchanged, so the store did not quietly tighten it.
                QCOMPARE(modeOf(real), unsigned(c.folderMode));
            }
            ::chmod(QFile::encodeName(above).constData(), 0755);
        }
    }

    // A new or imported key is put in place without replacing anything at its
    // name, not even a file that appeared after the name was checked (here a
    // link that leads nowhere, which the check cannot see).
    void aNewKeyNeverReplacesAnother()
    {
        QTemporaryDir dir;
        KeyStore store(dir.path());
        const QString name = store.FileOf(QStringLiteral("taken"));
        // A dangling link at taken.key leads to elsewhere.key, which does not exist.
        QVERIFY(::symlink("elsewhere.key", QFile::encodeName(name).constData()) == 0);
        // Exists follows the link, finds nothing, and reports the name free.
        QVERIFY(!store.Exists(QStringLiteral("taken")));
        // Create and Import still throw KeyExists: placing the file does not replace the link and
        // does not write through it.
        QVERIFY_THROWS_EXCEPTION(KeyExists, store.Create(QStringLiteral("taken"), Pass("pw"), kLowOps, kLowMem));
        const QString backUp = dir.filePath(QStringLiteral("backup.key"));
        WriteAll(backUp, SealedKey::Create(QStringLiteral("taken"), Pass("pw"), kLowOps, kLowMem).ToBytes());
        QVERIFY_THROWS_EXCEPTION(KeyExists, store.Import(backUp));
        QCOMPARE(QFileInfo(name).symLinkTarget(), dir.filePath(QStringLiteral("elsewhere.key")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("elsewhere.key"))));
        // QDir::System is needed to list the dangling link. The listing shows no temporary file
        // was left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList({QStringLiteral("backup.key"), QStringLiteral("taken.key")}));
    }

    // A changed passphrase replaces only the file it read: one replaced while
    // the new passphrase was set (here while the folder was locked) is kept.
    void aChangedPassphraseReplacesOnlyTheFileItRead()
    {
        QTemporaryDir dir;
        KeyStore store(dir.path());
        store.Create(QStringLiteral("r"), Pass("old"), kLowOps, kLowMem);
        const QString file = store.FileOf(QStringLiteral("r"));
        const QByteArray other = SealedKey::Create(QStringLiteral("r"), Pass("other"), kLowOps, kLowMem).ToBytes();

        // The test takes an exclusive flock on the key folder itself, the same lock
        // ChangePassphrase waits for.
        const int lock = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX) == 0);
        // The id is atomic because the changer thread sets it and the main thread polls it.
        std::atomic<pid_t> tid{0};
        QString error;
        std::thread changer([&] {
            // The kernel thread id is needed to find the thread's /proc/self/task entry.
            tid = pid_t(::syscall(SYS_gettid));
            error = ErrorText([&] { store.ChangePassphrase(QStringLiteral("r"), Pass("old"), Pass("new")); });
        });
        while (tid == 0)
            QThread::yieldCurrentThread();
        // The file is read and resealed once the change waits for the lock.
        const bool waiting = waitForSystemCall(tid, SYS_flock);
        if (waiting) {
            WriteAll(file + QStringLiteral(".tmp"), other);
            QVERIFY(::chmod(QFile::encodeName(file + QStringLiteral(".tmp")).constData(), 0600) == 0);
            QVERIFY(::rename(QFile::encodeName(file + QStringLiteral(".tmp")).constData(), QFile::encodeName(file).constData()) == 0);
        }
        ::close(lock);
        changer.join();
        // waiting is checked only after the join, because a failing QVERIFY returns at once, and
        // destroying a joinable std::thread calls std::terminate.
        QVERIFY(waiting);
        // ChangePassphrase sees the file differs from the one it read and writes nothing, so the
        // replacement survives.
        QCOMPARE(error, QStringLiteral("\"%1\" was changed while its new passphrase was being set; nothing was written. "
                                       "Try again.").arg(file));
        QCOMPARE(ReadAll(file), other);

        // Unhindered, it goes through.
        store.ChangePassphrase(QStringLiteral("r"), Pass("other"), Pass("new"));
        QVERIFY(verifies(*store.Read(QStringLiteral("r")).Unlock(Pass("new"))));
    }

    // A new passphrase must be one the windows can type: UTF-8, no NUL. A key
    // sealed otherwise by an earlier version still opens.
    void aNewPassphraseMustBeText()
    {
        QTemporaryDir dir;
        KeyStore store(dir.path());
        const QString notUtf8 = QStringLiteral("The new passphrase is not valid UTF-8 text: the windows type UTF-8 and "
                                               "could never open the key. Save the passphrase file as UTF-8.");
        const QString nul = QStringLiteral("The new passphrase holds a NUL character, which no window can type.");
        // The refused cases are a lone Latin-1 byte, a cut-off sequence, an overlong form, an
        // encoded surrogate and an embedded NUL. The last passphrase is valid UTF-8, including a
        // 4-byte sequence, and creates key "t".
        const struct {
            QByteArray raw;
            QString error;
        } cases[] = {{"p\xe4ss", notUtf8},     {"\xc3", notUtf8},        {"\xc0\xaf", notUtf8},
                     {"\xed\xa0\x80", notUtf8}, {QByteArray("a\0b", 3), nul}, {"p\xc3\xa4ss \xf0\x9f\x94\x91", QString()}};
        for (const auto &c : cases) {
            QCOMPARE(ErrorText([&] { store.Create(QStringLiteral("t"), bytes(c.raw), kLowOps, kLowMem); }),
                     c.error.isEmpty() ? QStringLiteral("<no error>") : c.error);
            if (c.error.isEmpty())
                continue;
            // A refused passphrase leaves no key named "t".
            QVERIFY(!store.Exists(QStringLiteral("t")));
        }
        const QByteArray before = ReadAll(store.FileOf(QStringLiteral("t")));
        QCOMPARE(ErrorText([&] {
                     // An invalid new passphrase is refused before anything is written, and the
                     // file stays byte for byte the same.
                     store.ChangePassphrase(QStringLiteral("t"), Pass("p\xc3\xa4ss \xf0\x9f\x94\x91"), bytes("p\xe4ss"));
                 }),
                 notUtf8);
        QCOMPARE(ReadAll(store.FileOf(QStringLiteral("t"))), before);

        // Sealed under Latin-1 bytes by an earlier version: opens, and its passphrase can be changed.
        const SealedKey old = SealedKey::Create(QStringLiteral("latin"), bytes("p\xe4ss"), kLowOps, kLowMem);
        WriteAll(store.FileOf(QStringLiteral("latin")), old.ToBytes());
        QVERIFY(::chmod(QFile::encodeName(store.FileOf(QStringLiteral("latin"))).constData(), 0600) == 0);
        QVERIFY(verifies(*store.Read(QStringLiteral("latin")).Unlock(bytes("p\xe4ss"))));
        // FormOf classifies that passphrase as NotUtf8, yet it is still accepted as the old
        // passphrase.
        QCOMPARE(FormOf(bytes("p\xe4ss")), PassphraseForm::NotUtf8);
        store.ChangePassphrase(QStringLiteral("latin"), bytes("p\xe4ss"), Pass("p\xc3\xa4ss"));
        QVERIFY(verifies(*store.Read(QStringLiteral("latin")).Unlock(Pass("p\xc3\xa4ss"))));
    }

    void keyNames()
    {
        // A leading hyphen is allowed; only a leading period is refused.
        for (const char *good : {"a", "release-2026", "Key_1.old", "-x"})
            QVERIFY2(KeyStore::ValidName(QString::fromLatin1(good)), good);
        // The refused names are an empty one, a hidden one, a path, one with a space, "..", and
        // one with a non-ASCII letter.
        for (const char *bad : {"", ".hidden", "a/b", "a b", "..", "ké"})
            QVERIFY2(!KeyStore::ValidName(QString::fromUtf8(bad)), bad);
        // 64 characters is the upper bound: 65 is refused.
        QVERIFY(KeyStore::ValidName(QString(64, QLatin1Char('k'))));
        QVERIFY(!KeyStore::ValidName(QString(65, QLatin1Char('k'))));
        // Names() lists NAME.key files only.
        QTemporaryDir dir;
        KeyStore store(dir.path());
        WriteAll(dir.filePath(QStringLiteral("notes.txt")), "x");
        // A non-.key file and a .key file with a hidden name are both left out of Names.
        WriteAll(dir.filePath(QStringLiteral(".x.key")), "x");
        store.Create(QStringLiteral("b"), Pass("pw"), kLowOps, kLowMem);
        store.Create(QStringLiteral("a"), Pass("pw"), kLowOps, kLowMem);
        // Names are sorted, whatever the order of creation.
        QCOMPARE(store.Names(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        // A folder that does not exist lists as empty rather than failing.
        QCOMPARE(KeyStore(dir.filePath(QStringLiteral("none"))).Names(), QStringList());
    }

    void theDefaultFolderFollowsXdg()
    {
        // Both variables are saved first so the process environment can be put back at the end.
        const QByteArray saved = qgetenv("XDG_DATA_HOME"), savedOverride = qgetenv("BRIMVALE_KEY_DIR");
        qunsetenv("BRIMVALE_KEY_DIR");
        qputenv("XDG_DATA_HOME", "/d");
        // The folder is $XDG_DATA_HOME/brimvale/keys, falling back to ~/.local/share when the
        // variable is unset.
        QCOMPARE(KeyStore().Folder(), QStringLiteral("/d/brimvale/keys"));
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(KeyStore().Folder(), QDir::homePath() + QStringLiteral("/.local/share/brimvale/keys"));
        qputenv("BRIMVALE_KEY_DIR", "/t/keys");
        // BRIMVALE_KEY_DIR replaces the default path outright.
        QCOMPARE(KeyStore().Folder(), QStringLiteral("/t/keys"));
        qputenv("XDG_DATA_HOME", saved);
        qputenv("BRIMVALE_KEY_DIR", savedOverride);
    }

    // A full disk while saving a key: a new key leaves no file, a changed
    // passphrase leaves the old file that the old passphrase still opens.
    void aFullDiskLeavesTheOldKeyFile()
    {
        KeyStore store(folder());
        store.Create(QStringLiteral("f"), Pass("old"), kLowOps, kLowMem);
        const QByteArray before = ReadAll(store.FileOf(QStringLiteral("f")));
        const QStringList filesBefore = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
        QString changed, created;
        {
            // For this scope, writes beyond 64 bytes fail, as the "File too large" in the messages
            // shows; the limit ends before the checks read the files.
            const FileSizeLimit limit(64);
            changed = ErrorText([&] { store.ChangePassphrase(QStringLiteral("f"), Pass("old"), Pass("new")); });
            created = ErrorText([&] { store.Create(QStringLiteral("g"), Pass("pw"), kLowOps, kLowMem); });
        }
        // Resealing and creating both report the target file and that the old file is untouched.
        QCOMPARE(changed, QStringLiteral("Cannot write file \"%1\"; the old file is as it was. File too large").arg(store.FileOf(QStringLiteral("f"))));
        QCOMPARE(created, QStringLiteral("Cannot write file \"%1\"; the old file is as it was. File too large").arg(store.FileOf(QStringLiteral("g"))));
        QCOMPARE(ReadAll(store.FileOf(QStringLiteral("f"))), before);
        // No temporary file remains, and key "g" was not created.
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), filesBefore);
        QVERIFY(verifies(*store.Read(QStringLiteral("f")).Unlock(Pass("old"))));
    }

    // Guarded memory is kept out of core dumps: its mapping carries "dd".
    void secretBytesStayOutOfCoreDumps()
    {
        const SecretBytes secret(64);
        const quintptr at = quintptr(secret.Data());
        QFile smaps(QStringLiteral("/proc/self/smaps"));
        QVERIFY(smaps.open(QIODevice::ReadOnly));
        bool inside = false, found = false;
        // In smaps, a mapping's header begins with a hex address range, and its attribute lines
        // begin with a word ending in ':'.
        for (const QByteArray &line : smaps.readAll().split('\n')) {
            const QByteArray first = line.left(line.indexOf(' '));
            if (first.endsWith(':')) {
                // VmFlags of the mapping holding the secret must list "dd", the kernel's mark for
                // memory left out of core dumps.
                if (inside && first == "VmFlags:") {
                    QVERIFY2(line.split(' ').contains("dd"), line.constData());
                    found = true;
                }
                continue;
            }
            // A mapping's header: "from-to perms offset dev inode [path]".
            const QList<QByteArray> range = first.split('-');
            // inside is recomputed at each header, so it holds only for the mapping that contains
            // the secret's address.
            inside = range.size() == 2 && range[0].toULongLong(nullptr, 16) <= at && at < range[1].toULongLong(nullptr, 16);
        }
        // found proves the mapping was seen at all, so an empty or unmatched smaps cannot pass.
        QVERIFY(found);
    }

    void aPassphraseFileGivesItsFirstLine()
    {
        QTemporaryDir dir;
        const struct {
            QByteArray content, expected;
            bool byteOrderMark;
        } cases[] = {{"secret\n", "secret", false}, {"secret\r\nsecond line\n", "secret", false},
                     {"no line end", "no line end", false}, {"  blanks kept \n", "  blanks kept ", false},
                     {"p\xC3\xA4ss\n", "p\xC3\xA4ss", false},
                     // A byte-order mark before the passphrase is an editor's, not the user's.
                     {"\xEF\xBB\xBFsecret\r\n", "secret", true},
                     {"\xEF\xBB\xBF\xEF\xBB\xBFtwo\n", "\xEF\xBB\xBFtwo", true},
                     {"mid\xEF\xBB\xBF" "dle\n", "mid\xEF\xBB\xBF" "dle", false},
                     // Read as it is; a new key refuses it (aNewPassphraseMustBeText).
                     {QByteArray("a\0b\n", 4), QByteArray("a\0b", 3), false}};
        for (const auto &c : cases) {
            const QString file = dir.filePath(QStringLiteral("pass"));
            WriteAll(file, c.content);
            // The flag starts opposite to the expected value, so each case proves that
            // ReadPassphraseFile writes it.
            bool byteOrderMark = !c.byteOrderMark;
            // Only the first line is kept, without CR or LF; spaces stay. One leading byte-order
            // mark is dropped; a second one or one in the middle is kept.
            const SecretBytes read = ReadPassphraseFile(file, &byteOrderMark);
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(read.Data()), int(read.Size())), c.expected);
            QCOMPARE(byteOrderMark, c.byteOrderMark);
        }
        const QString onlyMark = dir.filePath(QStringLiteral("only-mark"));
        // A file holding only a byte-order mark counts as an empty first line.
        WriteAll(onlyMark, "\xEF\xBB\xBF\n");
        QCOMPARE(ErrorText([&] { ReadPassphraseFile(onlyMark); }),
                 QStringLiteral("The passphrase file \"%1\" holds no passphrase on its first line.").arg(onlyMark));
        const QString empty = dir.filePath(QStringLiteral("empty"));
        WriteAll(empty, "\nsecond\n");
        QCOMPARE(ErrorText([&] { ReadPassphraseFile(empty); }),
                 QStringLiteral("The passphrase file \"%1\" holds no passphrase on its first line.").arg(empty));
        const QString missing = dir.filePath(QStringLiteral("missing"));
        // A missing file's message appends the system error text after the path.
        QCOMPARE(ErrorText([&] { ReadPassphraseFile(missing); }),
                 QStringLiteral("Cannot open the passphrase file \"%1\". No such file or directory").arg(missing));
    }
};

BRIMVALE_CORE_TEST_MAIN(TestSigningKeys)
#include "tst_signing_keys.moc"
