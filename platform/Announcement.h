#pragma once

class QWidget;

// Tells a screen reader at once of what a widget now says (a dialog's problem
// line), as an alert: a text that only changes while the focus stays put is
// otherwise heard by nobody.
void Announce(QWidget *widget);
