#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The locale's short date, a blank and its long time without a time-zone name
// (nor the brackets, commas or blanks that set the name apart); the time is
// left out when hours, minutes and seconds are all zero.
QString DateTimeToStr(const QDateTime &value, const QLocale &locale);
// The same in the system's locale as it was at the first call.
QString DateTimeToStr(const QDateTime &value);

// The local date and time now. The system's time zone is looked up again
// once a minute, not at every call: the C library's local time reads the
// zone's file status each time, and the status bar's clock asks every second.
QDateTime CurrentLocalDateTime();

// The locale's long time format without its time-zone field and the
// punctuation that belongs to it.
QString LongTimeFormatWithoutZone(const QLocale &locale);
