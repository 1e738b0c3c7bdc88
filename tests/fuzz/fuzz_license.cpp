// Feeds arbitrary bytes to the licence reader: it must give a verdict, never
// crash or hang; a licence it reads must read the same once put in a fresh envelope.
#include "Exception.h"
#include "FuzzKey.h"
#include "License.h"

#include <QTimeZone>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    static const QVector<PublicKey> keys{FuzzPublicKey()};
    static const QDateTime now(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc());
    const Verification v = License::Verify(text, keys, QStringLiteral("Widget Pro"), QStringLiteral("m1"), now);
    License::Parsed parsed;
    try {
        parsed = License::Parse(text, QStringLiteral("fuzz.lic"));
    } catch (const Exception &) {
        if (v.What != Verdict::Damaged || v.Content)
            std::abort();
        return 0;
    }
    if (v.What == Verdict::Damaged || !v.Content || parsed.Content.Seats < 1
        || (parsed.Content.Expires.isValid() && parsed.Content.Starts > parsed.Content.Expires))
        std::abort();
    const QByteArray again = License::Envelope(parsed.Payload, parsed.Signature);
    const Verification w = License::Verify(again, keys, QStringLiteral("Widget Pro"), QStringLiteral("m1"), now);
    if (w.What != v.What || w.Content->LicenseId != parsed.Content.LicenseId)
        std::abort();
    return 0;
}
