#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

// The locale's short date, a blank and its long time without a time-zone name
// (nor the brackets, commas or blanks that set the name apart); the time is
// left out when hours, minutes and seconds are all zero.
QString DateTimeToStr(const QDateTime &value, const QLocale &locale);

// The status bar's clock: DateTimeToStr of the local time, asked for every
// second. What a tick needs is made once a minute (the date, the time up to
// its seconds and after them, the system's time zone looked up again) and the
// second's digits once for the locale, so that a tick formats nothing and
// leaves the C library's local time, which reads the zone file's status at
// each call, alone.
class ClockText
{
public:
    explicit ClockText(const QLocale &locale);

    // The text for the local time now.
    QString Now();
    // The text for a moment in a zone.
    QString At(qint64 msecsSinceEpoch, const QTimeZone &zone);

private:
    bool inMinute(qint64 msecsSinceEpoch) const;
    void startMinute(qint64 msecsSinceEpoch);
    QString textAt(qint64 msecsSinceEpoch) const;
    QDateTime localTime(qint64 msecsSinceEpoch) const;

    QLocale m_locale;
    QString m_minuteFormat;  // the time's format with a mark for its seconds
    QStringList m_seconds;  // "00" to "59" as the locale writes them; empty: more than one seconds field
    QTimeZone m_zone;
    bool m_minuteStarted = false;
    qint64 m_minuteStart = 0;  // when the minute shown began
    QString m_date, m_beforeSeconds, m_afterSeconds;
    bool m_midnight = false;  // the minute is 00:00, whose first second shows the date alone
};

// The locale's long time format without its time-zone field and the
// punctuation that belongs to it.
QString LongTimeFormatWithoutZone(const QLocale &locale);
