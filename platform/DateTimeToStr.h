#pragma once

#include <QDateTime>
#include <QString>

// The system locale's short date, a blank and its long time without a time-zone
// name; the time is left out when hours, minutes and seconds are all zero.
QString DateTimeToStr(const QDateTime &value);
