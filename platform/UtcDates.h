#pragma once

#include <QDate>

class QDateEdit;
class QLabel;

// Dates the program keeps in UTC (a licence's start and expiry) say so where
// they are typed: east or west of Greenwich the local date is another one for
// hours of each day.
namespace UtcDates {
// Today's date in UTC.
QDate Today();

// Marks field as holding a UTC date (tool tip and description for screen
// readers) and returns the note to show beside it, "UTC".
QLabel *Note(QDateEdit *field, const char *objectName);
}
