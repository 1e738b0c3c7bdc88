/*
 * Builds the verifier kit a publisher ships: the verifier sources stored as Qt resources, the
 * public key as PEM, as a C header and as a Python module, and test licences signed with the
 * unlocked key, along with an expected.txt that lists each licence's verdict. Files gives the same
 * relative paths that Write produces, without signing anything, and ExistingFiles checks those
 * paths in a folder. Write reads and signs everything into memory before it writes any file. So a
 * resource that cannot be read, or a licence that cannot be signed, throws before the disk is
 * touched. A failure while writing can leave the earlier files written.
 */
#include "VerifierKit.h"

#include "DurableWrite.h"
#include "Exception.h"
#include "License.h"
#include "LicFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <utility>
#include <vector>

// The kit's sources are compiled in but registered only when a kit is exported.
static void registerKitResources()
{
#ifdef BRIMVALE_VERIFIER_KIT
    // A function-local static is initialised only once, so Q_INIT_RESOURCE runs on the first call
    // only, however many times the kit is listed or written.
    static const bool registered = [] {
        Q_INIT_RESOURCE(verifier);
        return true;
    }();
    Q_UNUSED(registered);
#endif
}

// Passes InPlace::Never to DurableWrite and turns its failure into an Exception that carries the
// file name and the system's text for the error.
void WriteKitFile(const QString &fileName, const QByteArray &bytes)
{
    DurableWrite::Failure failure;
    if (!DurableWrite::WriteFile(fileName, bytes, DurableWrite::InPlace::Never, &failure))
        throw Exception(QStringLiteral("\"%1\" could not be written: %2").arg(fileName, failure.SystemText()));
}

namespace VerifierKit {
const char *const TestProduct = "Example Product";

namespace {
// Every resource path starts with this root, and test licences go under kTests inside the kit
// folder.
const QString kResourceRoot = QStringLiteral(":/verifier");
const QString kTests = QStringLiteral("test-licenses/");

QStringList resourceFiles()
{
    registerKitResources();
    QStringList files;
    QDirIterator it(kResourceRoot, QDir::Files, QDirIterator::Subdirectories);
    // mid drops the root and its slash, so ":/verifier/c/x.h" becomes "c/x.h", a path relative to
    // the kit folder.
    while (it.hasNext())
        files << it.next().mid(kResourceRoot.size() + 1);
    // Sorting gives Files and Write a fixed order, whatever order the iterator yields.
    files.sort();
    return files;
}

// The PEM as a C string literal, a line each.
QByteArray cString(const QByteArray &pem)
{
    QByteArray out;
    // trimmed drops the PEM's final newline, so no empty literal is made; each line becomes an
    // indented literal that ends in \n.
    for (const QByteArray &line : pem.trimmed().split('\n'))
        out += "    \"" + line + "\\n\"\n";
    return out;
}

QByteArray cHeader(const PublicKey &key)
{
    QByteArray bytes;
    // One "0x.." per byte, with a new indented line before every eighth byte, so 32 bytes make
    // four rows.
    for (int i = 0; i < key.Raw.size(); ++i) {
        bytes += (i % 8 == 0 ? "\n    " : " ");
        bytes += "0x" + key.Raw.mid(i, 1).toHex() + ",";
    }
    const QByteArray id = key.KeyId().toLatin1();
    return "/* The publisher's public key for the Brimvale license verifier\n"
           "   (brimvale_license.h), written by Brimvale License Manager's\n"
           "   Licenses, Export Verifier Kit... Include it in one source file.\n"
           "   SPDX-License-Identifier: MIT */\n"
           "#ifndef BRIMVALE_PUBLIC_KEY_H\n"
           "#define BRIMVALE_PUBLIC_KEY_H\n\n"
           "/* The key id that licences signed with this key carry. */\n"
           "#define BRIMVALE_PUBLIC_KEY_ID \"" + id + "\"\n\n"
           "/* The raw 32-byte Ed25519 public key, as brimvale_license_verify takes it. */\n"
           "static const unsigned char BRIMVALE_PUBLIC_KEY[32] = {" + bytes + "\n};\n\n"
           "/* The same key as PEM, for brimvale_license_read_public_key. */\n"
           "#define BRIMVALE_PUBLIC_KEY_PEM \\\n" + cString(key.Pem()).replace("\"\n    \"", "\" \\\n    \"") + "\n"
           "#endif\n";
}

QByteArray pythonModule(const PublicKey &key)
{
    return "# The publisher's public key for the Brimvale license verifier.\n"
           "# Written by Brimvale License Manager (Licenses, Export Verifier Kit...).\n"
           "# SPDX-License-Identifier: MIT\n\n"
           "# The key id that licences signed with this key carry.\n"
           "KEY_ID = \"" + key.KeyId().toLatin1() + "\"\n\n"
           "# The raw 32-byte Ed25519 public key.\n"
           "PUBLIC_KEY = bytes.fromhex(\"" + key.Raw.toHex() + "\")\n\n"
           "PUBLIC_KEY_PEM = b\"\"\"" + key.Pem().trimmed() + "\n\"\"\"\n";
}

struct TestLicense
{
    const char *file;
    QDate starts, expires;
    const char *verdict;
};

// Each call makes fresh UUIDs for the project id and the last argument, so every export signs
// different licences even when the dates are the same.
QByteArray signedLicense(const UnlockedKey &key, const QDate &starts, const QDate &expires, const QDateTime &nowUtc)
{
    TLicFile project;
    project.SetHostProductName(QString::fromLatin1(TestProduct));
    project.SetHostDescription(QStringLiteral("A test license of the verifier kit"));
    project.SetHostSerialNumber(QStringLiteral("TEST-0001"));
    project.SetCoName(QStringLiteral("Example Company"));
    project.SetUserName(QStringLiteral("Test User"));
    LicenseTerms terms;
    terms.Starts = starts;
    terms.Expires = expires;
    terms.Features = QStringList{QStringLiteral("test")};
    const QString projectId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return License::MakeSigned(project, projectId, terms, key, nowUtc, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// The same licence with one character of its signature changed.
QByteArray altered(QByteArray text)
{
    const int at = text.indexOf("-----BEGIN BRIMVALE SIGNATURE-----\n");
    if (at < 0)
        throw Exception(QStringLiteral("The test license has no signature block."));
    const int first = at + int(qstrlen("-----BEGIN BRIMVALE SIGNATURE-----\n"));
    // The first signature character becomes 'B' if it was 'A', and 'A' otherwise, so exactly one
    // byte always differs.
    text[first] = text[first] == 'A' ? 'B' : 'A';
    return text;
}
}

QStringList Files()
{
    QStringList files = resourceFiles();
    // A key file is added only when no resource already has its name, so the list holds no
    // duplicates.
    for (const char *name : {"public_key.pem", "brimvale_public_key.h", "brimvale_public_key.py"})
        if (!files.contains(QLatin1String(name)))
            files << QLatin1String(name);
    for (const char *name : {"valid.lic", "expired.lic", "not-yet-valid.lic", "altered.lic", "expected.txt"})
        files << kTests + QLatin1String(name);
    return files;
}

QStringList ExistingFiles(const QString &folder)
{
    QStringList existing;
    const QDir dir(folder);
    for (const QString &file : Files())
        if (QFileInfo::exists(dir.filePath(file)))
            existing << file;
    return existing;
}

QStringList Write(const QString &folder, const UnlockedKey &key, const QDateTime &nowUtc)
{
    const QDir dir(folder);
    std::vector<std::pair<QString, QByteArray>> files;
    for (const QString &file : resourceFiles()) {
        QFile resource(kResourceRoot + QLatin1Char('/') + file);
        if (!resource.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("The program's copy of \"%1\" cannot be read.").arg(file));
        files.emplace_back(file, resource.readAll());
    }
    const PublicKey &publicKey = key.Public();
    files.emplace_back(QStringLiteral("public_key.pem"), publicKey.Pem());
    files.emplace_back(QStringLiteral("brimvale_public_key.h"), cHeader(publicKey));
    files.emplace_back(QStringLiteral("brimvale_public_key.py"), pythonModule(publicKey));

    const QDate today = nowUtc.date();
    // valid.lic starts yesterday and never expires (an invalid QDate). expired.lic ran from 60 to
    // 30 days ago. not-yet-valid.lic starts 50 years on. So the verdicts hold at any time after
    // today.
    const TestLicense tests[] = {
        {"valid.lic", today.addDays(-1), QDate(), "valid"},
        {"expired.lic", today.addDays(-60), today.addDays(-30), "expired"},
        {"not-yet-valid.lic", today.addYears(50), QDate(), "not yet valid"},
    };
    QByteArray expected = "# The verdict each test license must get when checked as the product \""
                          + QByteArray(TestProduct) + "\"\n# with the key in public_key.pem (key id "
                          + publicKey.KeyId().toLatin1() + "), at any time after "
                          + today.toString(Qt::ISODate).toLatin1() + ".\n"
                          + "# A check as any other product gets \"wrong product\" for each but altered.lic.\n";
    QByteArray validText;
    for (const TestLicense &test : tests) {
        const QByteArray text = signedLicense(key, test.starts, test.expires, nowUtc);
        // tests[0] is valid.lic, so validText is the valid licence, and altered.lic is that
        // licence with its signature changed.
        if (validText.isEmpty())
            validText = text;
        files.emplace_back(kTests + QLatin1String(test.file), text);
        expected += QByteArray(test.file) + ": " + test.verdict + "\n";
    }
    files.emplace_back(kTests + QStringLiteral("altered.lic"), altered(validText));
    expected += "altered.lic: altered\n";
    files.emplace_back(kTests + QStringLiteral("expected.txt"), expected);

    QStringList written;
    for (const auto &[file, bytes] : files) {
        const QString path = dir.filePath(file);
        // Each file's own parent folder is made, so "test-licenses/valid.lic" first needs
        // folder/test-licenses.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw Exception(QStringLiteral("The folder \"%1\" could not be made.").arg(QFileInfo(path).absolutePath()));
        WriteKitFile(path, bytes);
        written << file;
    }
    return written;
}
}
