// Appends COUNT entries to the history HISTORY, signed by the key in KEYFILE
// (passphrase "pw"); each entry's company is TAG<i>. Exits 0 when all went in.
#include "LicenseHistory.h"
#include "SigningKey.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    try {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 3;
        const auto key = SealedKey::FromBytes(file.readAll(), file.fileName()).Unlock(SecretBytes::FromUtf8(QStringLiteral("pw")));
        LicenseHistory history(QString::fromLocal8Bit(argv[1]));
        const QString tag = QString::fromLocal8Bit(argv[3]);
        const int count = QString::fromLocal8Bit(argv[4]).toInt();
        for (int i = 0; i < count; ++i) {
            HistoryEntry entry;
            entry.LicenseId = QStringLiteral("%1-%2").arg(tag).arg(i);
            entry.KeyId = key->Public().KeyId();
            entry.Issued = QDateTime::currentDateTimeUtc();
            entry.ProjectId = tag;
            entry.Company = tag + QString::number(i);
            // A line of some kilobytes, as a real licence makes.
            entry.LicenseText = QByteArray(3000, 'L');
            history.Append(entry, *key);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
