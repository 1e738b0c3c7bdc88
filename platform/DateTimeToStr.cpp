#include "DateTimeToStr.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
QString longTimeFormatWithoutZone(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // 't', 'tt', 'ttt', 'tttt' name the zone; drop them and the blanks around them.
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}
}

QString DateTimeToStr(const QDateTime &value)
{
    // The status clock asks every second: work the formats out once.
    static const QLocale locale = QLocale::system();
    static const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    static const QString timeFormat = longTimeFormatWithoutZone(locale);
    QString text = locale.toString(value.date(), dateFormat);
    const QTime time = value.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += QLatin1Char(' ') + locale.toString(time, timeFormat);
    return text;
}
