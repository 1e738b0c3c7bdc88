/*
 * Sends an accessibility alert for a widget, but only while assistive technology is active.
 */
#include "Announcement.h"

#include <QAccessible>
#include <QWidget>

void Announce(QWidget *widget)
{
    if (!widget || !QAccessible::isActive())
        return;
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
