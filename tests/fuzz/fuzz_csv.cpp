// Feeds arbitrary bytes to the CSV reader, with the delimiter and encoding
// detected or given: it must never crash, and whatever rows it reads must
// survive a write and a second read unchanged.
#include "Csv.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Csv::ReadOptions options;
    if (size > 0) {
        // The first byte picks the options, as a user choosing them would.
        const uint8_t pick = data[0];
        const char delimiters[] = {0, ',', ';', '\t'};
        if (delimiters[pick & 3])
            options.Delimiter = QLatin1Char(delimiters[pick & 3]);
        options.Encoding = Csv::Encoding((pick >> 2) % 3);
        ++data;
        --size;
    }
    const Csv::Table table = Csv::Parse(QByteArray(reinterpret_cast<const char *>(data), int(size)), options);
    if (table.Rows.size() != table.RowLines.size())
        std::abort();
    const QByteArray written = Csv::Write(table.Rows, table.Delimiter);
    Csv::ReadOptions again;
    again.Delimiter = table.Delimiter;
    again.Encoding = Csv::Encoding::Utf8;
    const Csv::Table reread = Csv::Parse(written, again);
    if (reread.Rows != table.Rows || !reread.Errors.isEmpty())
        std::abort();
    return 0;
}
