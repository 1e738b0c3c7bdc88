#pragma once

#include <QString>

class QLabel;
class QWidget;

// A value read from a file (a licence, a request, the history) shown in a
// dialog as one line that cannot change the layout: invisible, control and
// bidi characters escaped (ShownText), elided to at most width pixels, the
// whole value in the tool tip and for screen readers. Line feeds, a
// right-to-left override or a thousand characters in a field leave the rows
// around it where they were.
QLabel *ShownField(const char *objectName, const QString &value, Qt::TextElideMode elide = Qt::ElideRight,
                   int width = 420);

// The tool tip for a value: always rich text, so that markup in the value is
// shown as written, wrapped, escaped as in the label.
QString ShownToolTip(const QString &value);
