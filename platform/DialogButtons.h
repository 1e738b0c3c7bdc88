#pragma once

class QWidget;

namespace DialogButtons {
// Leaves a dialog without a default button: Enter then presses a push button
// only while that button has the focus.
void ClearDefault(QWidget *dialog);
}
