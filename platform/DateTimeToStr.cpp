#include "DateTimeToStr.h"

#include <QTimeZone>

namespace {
bool isLetter(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); }

// What only sets the zone's name apart from the time: blanks, brackets and commas.
bool isZonePunctuation(QChar c)
{
    static const QString marks = QStringLiteral("()[]{},\u060C\uFF08\uFF09\u3001\uFF0C");
    return c.isSpace() || marks.contains(c);
}

struct Piece {
    QString text;
    bool quoted = false;  // a literal in quotes, kept as it is
    bool zone = false;
};

// The format cut into fields, quoted literals and single unquoted characters.
QList<Piece> piecesOf(const QString &format)
{
    QList<Piece> pieces;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype end = i + 1;
        Piece piece;
        if (c == QLatin1Char('\'')) {
            // Up to the closing quote; '' inside is a quote character.
            while (end < format.size()) {
                if (format.at(end) == QLatin1Char('\'')) {
                    if (end + 1 < format.size() && format.at(end + 1) == QLatin1Char('\'')) {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
            piece.quoted = true;
        } else if (isLetter(c)) {
            while (end < format.size() && format.at(end) == c)
                ++end;
            piece.zone = c == QLatin1Char('t');
        }
        piece.text = format.mid(i, end - i);
        // A day period ("B", as in zh_TW) is no field of Qt's: its own one is AP.
        if (c == QLatin1Char('B'))
            piece.text = QStringLiteral("AP");
        pieces << piece;
        i = end;
    }
    return pieces;
}

bool isPunctuation(const Piece &piece) { return !piece.quoted && piece.text.size() == 1 && isZonePunctuation(piece.text.at(0)); }
}

QString LongTimeFormatWithoutZone(const QLocale &locale)
{
    QList<Piece> pieces = piecesOf(locale.timeFormat(QLocale::LongFormat));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!pieces.at(i).zone)
            continue;
        // The zone and the punctuation on both sides of it go; a blank stays
        // where the zone stood between two other parts.
        qsizetype first = i, last = i;
        bool blank = false;
        while (first > 0 && isPunctuation(pieces.at(first - 1)))
            blank |= pieces.at(--first).text.at(0).isSpace();
        while (last + 1 < pieces.size() && isPunctuation(pieces.at(last + 1)))
            blank |= pieces.at(++last).text.at(0).isSpace();
        pieces.remove(first, last - first + 1);
        if (first > 0 && first < pieces.size() && blank) {
            pieces.insert(first, Piece{QStringLiteral(" ")});
            ++first;
        }
        i = first - 1;
    }
    QString format;
    for (const Piece &piece : std::as_const(pieces))
        format += piece.text;
    return format;
}

QString DateTimeToStr(const QDateTime &value, const QLocale &locale)
{
    // The status clock asks every second with the same locale: the formats,
    // and the date's text, are worked out again only when they change.
    static QLocale cachedLocale(QLocale::c());
    static QString dateFormat, timeFormat, dateText;
    static QDate day;
    if (dateFormat.isEmpty() || cachedLocale != locale) {
        cachedLocale = locale;
        dateFormat = locale.dateFormat(QLocale::ShortFormat);
        timeFormat = LongTimeFormatWithoutZone(locale);
        day = QDate();
    }
    if (value.date() != day) {
        day = value.date();
        dateText = locale.toString(day, dateFormat);
    }
    const QTime time = value.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return dateText;
    return dateText + QLatin1Char(' ') + locale.toString(time, timeFormat);
}

QString DateTimeToStr(const QDateTime &value)
{
    static const QLocale system = QLocale::system();
    return DateTimeToStr(value, system);
}

QDateTime CurrentLocalDateTime()
{
    static QTimeZone zone;
    static qint64 lookedUpAt = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!zone.isValid() || now - lookedUpAt >= 60000 || now < lookedUpAt) {
        zone = QTimeZone::systemTimeZone();
        lookedUpAt = now;
    }
    // Without a zone of its own (no zone data), the C library's local time.
    return zone.isValid() ? QDateTime::fromMSecsSinceEpoch(now, zone) : QDateTime::fromMSecsSinceEpoch(now);
}
