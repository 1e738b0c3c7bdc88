#pragma once

#include <QByteArray>
#include <QString>

// What a publisher's product writes at its customer's site so that a licence
// can be bound to that machine.
struct ActivationRequest
{
    static constexpr qint64 MaxFileSize = 64 * 1024;

    QString Product, Machine;
    QByteArray ToBytes() const;
    static ActivationRequest FromBytes(const QByteArray &bytes, const QString &fileName);  // throws
    static ActivationRequest Load(const QString &fileName);                                // throws
    // 1 to 256 printable ASCII characters without blanks.
    static bool ValidFingerprint(const QString &machine);
};
