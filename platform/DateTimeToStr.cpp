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

namespace {
// Stands for the seconds in the minute's text; no locale writes it.
constexpr QChar kSecondsMark(0x0001);
}

ClockText::ClockText(const QLocale &locale) : m_locale(locale)
{
    // The seconds field, when the time's format has one (and only one).
    const QList<Piece> pieces = piecesOf(LongTimeFormatWithoutZone(locale));
    QList<qsizetype> secondsFields;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!pieces.at(i).quoted && pieces.at(i).text.startsWith(QLatin1Char('s')))
            secondsFields << i;
    }
    if (secondsFields.size() > 1)
        return;  // each tick formats the whole text
    const qsizetype seconds = secondsFields.isEmpty() ? -1 : secondsFields.first();
    // The seconds' place is kept by a mark, not cut out of the format: the
    // hour is written as 12-hour or 24-hour by what the whole format holds.
    for (qsizetype i = 0; i < pieces.size(); ++i)
        m_minuteFormat += i == seconds ? QStringLiteral("'%1'").arg(kSecondsMark) : pieces.at(i).text;
    // Without a seconds field the time changes by the minute only.
    for (int second = 0; second < 60; ++second)
        m_seconds << (seconds < 0 ? QString() : locale.toString(QTime(0, 0, second), pieces.at(seconds).text));
}

QString ClockText::Now()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!inMinute(now)) {
        m_zone = QTimeZone::systemTimeZone();
        startMinute(now);
    }
    return textAt(now);
}

QString ClockText::At(qint64 msecsSinceEpoch, const QTimeZone &zone)
{
    if (!inMinute(msecsSinceEpoch) || zone != m_zone) {
        m_zone = zone;
        startMinute(msecsSinceEpoch);
    }
    return textAt(msecsSinceEpoch);
}

bool ClockText::inMinute(qint64 msecsSinceEpoch) const
{
    return m_minuteStarted && msecsSinceEpoch >= m_minuteStart && msecsSinceEpoch - m_minuteStart < 60000;
}

// Without a zone of its own (no zone data), the C library's local time.
QDateTime ClockText::localTime(qint64 msecsSinceEpoch) const
{
    return m_zone.isValid() ? QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, m_zone)
                            : QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
}

void ClockText::startMinute(qint64 msecsSinceEpoch)
{
    const QDateTime local = localTime(msecsSinceEpoch);
    const QTime time = local.time();
    m_minuteStarted = true;
    m_minuteStart = msecsSinceEpoch - time.second() * 1000 - time.msec();
    m_midnight = time.hour() == 0 && time.minute() == 0;
    if (m_seconds.isEmpty())
        return;  // formatted whole at every call
    m_date = DateTimeToStr(QDateTime(local.date(), QTime(0, 0)), m_locale);
    const QString minute = m_locale.toString(time, m_minuteFormat);
    const qsizetype mark = minute.indexOf(kSecondsMark);
    m_beforeSeconds = m_date + QLatin1Char(' ') + minute.left(mark < 0 ? minute.size() : mark);
    m_afterSeconds = mark < 0 ? QString() : minute.mid(mark + 1);
}

QString ClockText::textAt(qint64 msecsSinceEpoch) const
{
    if (m_seconds.isEmpty())
        return DateTimeToStr(localTime(msecsSinceEpoch), m_locale);
    const int second = int((msecsSinceEpoch - m_minuteStart) / 1000);
    if (m_midnight && second == 0)
        return m_date;
    return m_beforeSeconds + m_seconds.at(second) + m_afterSeconds;
}
