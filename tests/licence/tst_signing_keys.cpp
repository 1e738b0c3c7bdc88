// Signing keys: sealed under a passphrase in files only their owner may read,
// opened, resealed, exported and imported; refused when loose or damaged.
#include "CoreTestMain.h"
#include "ErrorText.h"
#include "FileSizeLimit.h"
#include "KeyStore.h"
#include "LicenceFixtures.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
unsigned modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xffff;
}

// The seed and secret key, opened from the key file by its documented format
// alone, so that the test can look for them where they must not be.
struct Opened
{
    QByteArray Seed, Secret;
};
Opened openByHand(const QByteArray &file, const char *passphrase)
{
    const QJsonObject o = QJsonDocument::fromJson(file).object();
    const QJsonObject kdf = o[QStringLiteral("kdf")].toObject();
    const QByteArray salt = QByteArray::fromBase64(kdf[QStringLiteral("salt")].toString().toLatin1());
    const QByteArray nonce = QByteArray::fromBase64(o[QStringLiteral("cipher")].toObject()[QStringLiteral("nonce")].toString().toLatin1());
    const QByteArray sealed = QByteArray::fromBase64(o[QStringLiteral("sealed")].toString().toLatin1());
    unsigned char key[32];
    Opened opened;
    if (crypto_pwhash(key, 32, passphrase, strlen(passphrase), reinterpret_cast<const unsigned char *>(salt.constData()),
                      quint64(kdf[QStringLiteral("opslimit")].toDouble()), size_t(kdf[QStringLiteral("memlimit")].toDouble()),
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return opened;
    opened.Seed.resize(32);
    if (sealed.size() != 48
        || crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(opened.Seed.data()),
                                      reinterpret_cast<const unsigned char *>(sealed.constData()), 48,
                                      reinterpret_cast<const unsigned char *>(nonce.constData()), key) != 0)
        return {};
    unsigned char pk[32];
    opened.Secret.resize(64);
    crypto_sign_seed_keypair(pk, reinterpret_cast<unsigned char *>(opened.Secret.data()),
                             reinterpret_cast<const unsigned char *>(opened.Seed.constData()));
    return opened;
}

bool verifies(const UnlockedKey &key)
{
    const QByteArray message = "a message";
    const QByteArray sig = key.Sign(message);
    return sig.size() == 64
           && crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                          reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
                                          reinterpret_cast<const unsigned char *>(key.Public().Raw.constData())) == 0;
}

QString edited(const QByteArray &file, const std::function<void(QJsonObject &)> &edit)
{
    QJsonObject o = QJsonDocument::fromJson(file).object();
    edit(o);
    return QString::fromUtf8(QJsonDocument(o).toJson());
}
}

class TestSigningKeys : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString folder() const { return m_dir.filePath(QStringLiteral("data/brimvale/keys")); }

private slots:
    // The one key made at the product's own cost.
    void aKeyIsSealedAndOnlyItsOwnerMayReadIt()
    {
        KeyStore store(folder());
        const SealedKey made = store.Create(QStringLiteral("release"), Pass("correct horse"));
        QCOMPARE(made.OpsLimit, quint64(crypto_pwhash_OPSLIMIT_MODERATE));
        QCOMPARE(made.MemLimit, quint64(crypto_pwhash_MEMLIMIT_MODERATE));
        QCOMPARE(modeOf(folder()), 0700u);
        QCOMPARE(modeOf(store.FileOf(QStringLiteral("release"))), 0600u);
        QCOMPARE(store.Names(), QStringList{QStringLiteral("release")});

        const QByteArray file = ReadAll(store.FileOf(QStringLiteral("release")));
        const Opened secret = openByHand(file, "correct horse");
        QCOMPARE(secret.Seed.size(), 32);
        for (const QByteArray &raw : {secret.Seed, secret.Secret, secret.Secret.left(32)})
            for (const QByteArray &form : {raw, raw.toBase64(), raw.toHex(), raw.toBase64().left(40)})
                QVERIFY2(!file.contains(form), "the key file holds the secret key in the clear");

        const auto key = store.Read(QStringLiteral("release")).Unlock(Pass("correct horse"));
        QCOMPARE(key->Name(), QStringLiteral("release"));
        QCOMPARE(key->Public().Raw, made.Public.Raw);
        QVERIFY(verifies(*key));
        QCOMPARE(ErrorText([&] { store.Create(QStringLiteral("release"), Pass("x"), kLowOps, kLowMem); }),
                 QStringLiteral("A signing key named \"release\" exists already."));
    }

    void aWrongPassphraseSaysSoAndChangesNothing()
    {
        KeyStore store(folder());
        store.Create(QStringLiteral("w"), Pass("right"), kLowOps, kLowMem);
        const QByteArray before = ReadAll(store.FileOf(QStringLiteral("w")));
        const QString wrong = QStringLiteral("The passphrase for key \"w\" is wrong.");
        QCOMPARE(ErrorText([&] { store.Read(QStringLiteral("w")).Unlock(Pass("Right")); }), wrong);
        QCOMPARE(ErrorText([&] { store.Read(QStringLiteral("w")).Unlock(Pass("")); }), wrong);
        QVERIFY_THROWS_EXCEPTION(WrongPassphrase, store.Read(QStringLiteral("w")).Unlock(Pass("righ")));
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
        QVERIFY(now.Salt != old.Salt && now.Nonce != old.Nonce);
        QCOMPARE(modeOf(store.FileOf(QStringLiteral("c"))), 0600u);
        QVERIFY(verifies(*now.Unlock(Pass("new one"))));
        QVERIFY_THROWS_EXCEPTION(WrongPassphrase, now.Unlock(Pass("old")));
        QCOMPARE(openByHand(ReadAll(store.FileOf(QStringLiteral("c"))), "new one").Seed,
                 openByHand(old.ToBytes(), "old").Seed);
    }

    void aKeyIsExportedAndImported()
    {
        KeyStore store(folder());
        const SealedKey made = store.Create(QStringLiteral("e"), Pass("pw"), kLowOps, kLowMem);
        const QString backUp = m_dir.filePath(QStringLiteral("e-backup.key"));
        store.Export(QStringLiteral("e"), backUp);
        QCOMPARE(ReadAll(backUp), ReadAll(store.FileOf(QStringLiteral("e"))));
        QCOMPARE(modeOf(backUp), 0600u);

        KeyStore other(m_dir.filePath(QStringLiteral("other/keys")));
        QCOMPARE(other.Import(backUp), QStringLiteral("e"));
        QCOMPARE(other.Import(backUp, QStringLiteral("e2")), QStringLiteral("e2"));
        QCOMPARE(other.Read(QStringLiteral("e2")).Unlock(Pass("pw"))->Public().Raw, made.Public.Raw);
        QCOMPARE(modeOf(other.FileOf(QStringLiteral("e2"))), 0600u);
        QCOMPARE(ErrorText([&] { other.Import(backUp); }), QStringLiteral("A signing key named \"e\" exists already."));
        QCOMPARE(ErrorText([&] { other.Import(backUp, QStringLiteral(".hidden")); }),
                 QStringLiteral("\".hidden\" is not a valid key name: use 1 to 64 letters, digits, '_', '.' or '-', not "
                                "beginning with a period."));
        const QString damaged = m_dir.filePath(QStringLiteral("damaged.key"));
        WriteAll(damaged, ReadAll(backUp).left(100));
        QCOMPARE(ErrorText([&] { other.Import(damaged); }),
                 QStringLiteral("\"%1\" is damaged: it is not a signing key file (not a JSON object).").arg(damaged));
        QCOMPARE(other.Names(), QStringList({QStringLiteral("e"), QStringLiteral("e2")}));

        // The public half, for the kit and for --verify.
        QCOMPARE(other.PublicKeys().size(), 2);
        QCOMPARE(other.PublicKeys().first().Raw, made.Public.Raw);
    }

    void looseKeyFilesAreRefused()
    {
        QTemporaryDir dir;
        KeyStore store(dir.path());
        store.Create(QStringLiteral("p"), Pass("pw"), kLowOps, kLowMem);
        const QString file = store.FileOf(QStringLiteral("p"));
        for (const unsigned mode : {0644u, 0640u, 0604u, 0620u, 0602u}) {
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode) == 0);
            QCOMPARE(ErrorText([&] { store.Read(QStringLiteral("p")); }),
                     QStringLiteral("Permissions 0%1 for \"%2\" are too open: a signing key must be readable by you alone "
                                    "(chmod 600).").arg(mode, 0, 8).arg(file));
            QVERIFY(store.PublicKeys().isEmpty());
        }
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
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString locked = dir.filePath(QStringLiteral("keys"));
        KeyStore(locked).Create(QStringLiteral("k"), Pass("pw"), kLowOps, kLowMem);
        QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0) == 0);
        const QString expected = QStringLiteral("Cannot read the key folder \"%1\". Permission denied").arg(locked);
        auto attempts = [&] {
            const KeyStore store(locked);
            return QStringList{ErrorText([&] { store.Names(); }), ErrorText([&] { store.Read(QStringLiteral("k")); }),
                               ErrorText([&] { store.Exists(QStringLiteral("k")); })};
        };
        QStringList got;
        if (::geteuid() != 0) {
            got = attempts();
        } else {
            int out[2];
            QVERIFY(::pipe(out) == 0);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(out[0]);
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(3);
                const QByteArray text = attempts().join(QLatin1Char('\n')).toUtf8();
                const bool ok = ::write(out[1], text.constData(), size_t(text.size())) == text.size();
                ::_exit(ok ? 0 : 4);
            }
            ::close(out[1]);
            QByteArray text;
            char buffer[4096];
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
        const SealedKey other = SealedKey::Create(QStringLiteral("d"), Pass("pw"), kLowOps, kLowMem);
        const QByteArray good = key.ToBytes();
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
        QCOMPARE(ErrorText([&] { SealedKey::FromBytes(edited(good, [](QJsonObject &o) { o[QStringLiteral("version")] = 2; }).toUtf8(), QStringLiteral("d.key")); }),
                 QStringLiteral("\"d.key\" was written by a newer version of Brimvale License Manager (key file version 2) and cannot be opened."));

        // Another key's public half on this sealed seed: refused when opened, not trusted.
        SealedKey swapped = key;
        swapped.Public = other.Public;
        swapped = SealedKey::FromBytes(swapped.ToBytes(), QStringLiteral("d.key"));
        QCOMPARE(ErrorText([&] { swapped.Unlock(Pass("pw")); }),
                 QStringLiteral("The signing key \"d\" is damaged: its public key does not match its sealed key."));
        // Any stored cost opens: the file says what it needs.
        QCOMPARE(SealedKey::FromBytes(good, QStringLiteral("d.key")).Unlock(Pass("pw"))->Public().Raw, key.Public.Raw);
    }

    void keyNames()
    {
        for (const char *good : {"a", "release-2026", "Key_1.old", "-x"})
            QVERIFY2(KeyStore::ValidName(QString::fromLatin1(good)), good);
        for (const char *bad : {"", ".hidden", "a/b", "a b", "..", "ké"})
            QVERIFY2(!KeyStore::ValidName(QString::fromUtf8(bad)), bad);
        QVERIFY(KeyStore::ValidName(QString(64, QLatin1Char('k'))));
        QVERIFY(!KeyStore::ValidName(QString(65, QLatin1Char('k'))));
        // Names() lists NAME.key files only.
        QTemporaryDir dir;
        KeyStore store(dir.path());
        WriteAll(dir.filePath(QStringLiteral("notes.txt")), "x");
        WriteAll(dir.filePath(QStringLiteral(".x.key")), "x");
        store.Create(QStringLiteral("b"), Pass("pw"), kLowOps, kLowMem);
        store.Create(QStringLiteral("a"), Pass("pw"), kLowOps, kLowMem);
        QCOMPARE(store.Names(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(KeyStore(dir.filePath(QStringLiteral("none"))).Names(), QStringList());
    }

    void theDefaultFolderFollowsXdg()
    {
        const QByteArray saved = qgetenv("XDG_DATA_HOME"), savedOverride = qgetenv("BRIMVALE_KEY_DIR");
        qunsetenv("BRIMVALE_KEY_DIR");
        qputenv("XDG_DATA_HOME", "/d");
        QCOMPARE(KeyStore().Folder(), QStringLiteral("/d/brimvale/keys"));
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(KeyStore().Folder(), QDir::homePath() + QStringLiteral("/.local/share/brimvale/keys"));
        qputenv("BRIMVALE_KEY_DIR", "/t/keys");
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
            const FileSizeLimit limit(64);
            changed = ErrorText([&] { store.ChangePassphrase(QStringLiteral("f"), Pass("old"), Pass("new")); });
            created = ErrorText([&] { store.Create(QStringLiteral("g"), Pass("pw"), kLowOps, kLowMem); });
        }
        QCOMPARE(changed, QStringLiteral("Cannot write file \"%1\"; the old file is as it was. File too large").arg(store.FileOf(QStringLiteral("f"))));
        QCOMPARE(created, QStringLiteral("Cannot write file \"%1\"; the old file is as it was. File too large").arg(store.FileOf(QStringLiteral("g"))));
        QCOMPARE(ReadAll(store.FileOf(QStringLiteral("f"))), before);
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
        for (const QByteArray &line : smaps.readAll().split('\n')) {
            const QByteArray first = line.left(line.indexOf(' '));
            if (first.endsWith(':')) {
                if (inside && first == "VmFlags:") {
                    QVERIFY2(line.split(' ').contains("dd"), line.constData());
                    found = true;
                }
                continue;
            }
            // A mapping's header: "from-to perms offset dev inode [path]".
            const QList<QByteArray> range = first.split('-');
            inside = range.size() == 2 && range[0].toULongLong(nullptr, 16) <= at && at < range[1].toULongLong(nullptr, 16);
        }
        QVERIFY(found);
    }

    void aPassphraseFileGivesItsFirstLine()
    {
        QTemporaryDir dir;
        const struct {
            QByteArray content, expected;
        } cases[] = {{"secret\n", "secret"}, {"secret\r\nsecond line\n", "secret"}, {"no line end", "no line end"},
                     {"  blanks kept \n", "  blanks kept "}, {"p\xC3\xA4ss\n", "p\xC3\xA4ss"}};
        for (const auto &c : cases) {
            const QString file = dir.filePath(QStringLiteral("pass"));
            WriteAll(file, c.content);
            const SecretBytes read = ReadPassphraseFile(file);
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(read.Data()), int(read.Size())), c.expected);
        }
        const QString empty = dir.filePath(QStringLiteral("empty"));
        WriteAll(empty, "\nsecond\n");
        QCOMPARE(ErrorText([&] { ReadPassphraseFile(empty); }),
                 QStringLiteral("The passphrase file \"%1\" holds no passphrase on its first line.").arg(empty));
        const QString missing = dir.filePath(QStringLiteral("missing"));
        QCOMPARE(ErrorText([&] { ReadPassphraseFile(missing); }),
                 QStringLiteral("Cannot open the passphrase file \"%1\". No such file or directory").arg(missing));
    }
};

BRIMVALE_CORE_TEST_MAIN(TestSigningKeys)
#include "tst_signing_keys.moc"
