#pragma once

#include "SigningKey.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Replaces fileName by bytes, whole or not at all; throws naming the file.
void WriteKitFile(const QString &fileName, const QByteArray &bytes);

// The verifier kit a publisher builds into a product: the C and Python
// verifiers compiled into the program, the chosen key's public key in the
// forms they take, and test licences signed with that key (not recorded as
// issued) with the verdict each must get.
namespace VerifierKit {
// The product the test licences are for.
extern const char *const TestProduct;
// The kit's files, as paths relative to its folder.
QStringList Files();
// Those of them that exist in folder already.
QStringList ExistingFiles(const QString &folder);
// Writes the kit into folder (made when missing); returns the files written. Throws naming a file.
QStringList Write(const QString &folder, const UnlockedKey &key, const QDateTime &nowUtc);
}
