#pragma once

#include <QString>

class QMessageBox;

// Modal message boxes under the application's title. Texts are shown as plain text.
namespace MessageBoxes {
// Information box with OK.
void ShowInformation(const QString &text);
// Error box with OK.
void ShowError(const QString &text);
// Plain box (no icon) with OK.
void ShowMessage(const QString &text);
// Confirmation with Yes and No; true for Yes.
bool ConfirmYesNo(const QString &text);
// Gives a box made elsewhere (the help viewer's, which are not modal) the
// look of these.
void Dress(QMessageBox &box);
}
