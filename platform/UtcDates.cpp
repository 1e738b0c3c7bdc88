/*
 * Gives today's date as UTC sees it, and marks a date field as holding UTC through its tool tip
 * and accessible description, returning an "UTC" label to place beside it.
 */
#include "UtcDates.h"

#include <QDateEdit>
#include <QDateTime>
#include <QLabel>

namespace UtcDates {
QDate Today() { return QDateTime::currentDateTimeUtc().date(); }

QLabel *Note(QDateEdit *field, const char *objectName)
{
    const QString explained = QStringLiteral("A date in UTC (Coordinated Universal Time), not in the local time zone");
    field->setToolTip(explained);
    field->setAccessibleDescription(explained);
    auto *note = new QLabel(QStringLiteral("UTC"));
    note->setObjectName(QLatin1String(objectName));
    note->setToolTip(explained);
    return note;
}
}
