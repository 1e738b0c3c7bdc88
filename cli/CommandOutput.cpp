/*
 * Print runs text through ShownText::Lines, converts it to the locale's encoding and writes the
 * bytes to the stream. OneLine flattens a message onto one line. Reporting runs a command and
 * turns any exception into a single line on the error stream plus an exit status.
 * PrintHistoryFaults reports a history's rejected lines and broken links through the same Print,
 * one line each.
 */
#include "CommandOutput.h"

#include "Exception.h"
#include "ShownText.h"

#include <QByteArray>

namespace CommandOutput {
void Print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = ShownText::Lines(text).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

QString OneLine(QString text)
{
    // Carriage returns and line feeds become spaces and the ends are trimmed, so "a\r\nb\n"
    // becomes "a  b"; a message spread over several lines still prints as one.
    return text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
}

QString Field(const QString &text) { return ShownText::Field(text); }

void PrintHistoryFaults(std::FILE *stream, const QString &historyFile, const LicenseHistory::ReadResult &read)
{
    for (const RejectedLine &line : read.Rejected)
        Print(stream, QStringLiteral("brimvale_license_manager: %1: line %2: %3; it is not counted\n")
                          .arg(Field(historyFile))
                          .arg(line.Line)
                          .arg(Field(line.Why)));
    for (const QString &link : read.BrokenLinks)
        Print(stream, QStringLiteral("brimvale_license_manager: %1: %2; the history was changed there\n")
                          .arg(Field(historyFile), Field(link)));
}

int Reporting(std::FILE *err, int fileErrorCode, const std::function<int()> &command)
{
    try {
        return command();
    } catch (const Failure &failure) {
        Print(err, QStringLiteral("brimvale_license_manager: %1\n").arg(OneLine(failure.Message)));
        return failure.Code;
    } catch (...) {
        Print(err, QStringLiteral("brimvale_license_manager: %1\n").arg(OneLine(MessageOf(std::current_exception()))));
        return fileErrorCode;
    }
}
}
