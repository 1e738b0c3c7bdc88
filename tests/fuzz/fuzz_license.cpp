// Feeds arbitrary bytes to the licence reader: it must give a verdict, never
// crash or hang; what it says only when a known key signed it; a licence it
// reads must get the same verdict once put in a fresh envelope.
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
        if (v.What != Verdict::Damaged || v.Content || v.Fault.isEmpty())
            std::abort();
        return 0;
    }
    const bool signedByAKey = v.What != Verdict::Damaged && v.What != Verdict::UnknownKey && v.What != Verdict::Altered;
    if (v.What == Verdict::Damaged || v.Content.has_value() != signedByAKey)
        std::abort();
    if (v.Content && (v.Content->Seats < 1 || !v.Content->Starts.isValid() || !v.Content->Issued.isValid()
                      || (v.Content->Expires.isValid() && v.Content->Starts > v.Content->Expires)))
        std::abort();
    const QByteArray again = License::Envelope(parsed.Payload, parsed.Signature);
    const Verification w = License::Verify(again, keys, QStringLiteral("Widget Pro"), QStringLiteral("m1"), now);
    if (w.What != v.What || (w.Content && w.Content->LicenseId != v.Content->LicenseId))
        std::abort();
    return 0;
}
