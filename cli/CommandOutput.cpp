#include "CommandOutput.h"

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
    return text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
}

QString Field(const QString &text) { return ShownText::Field(text); }
}
