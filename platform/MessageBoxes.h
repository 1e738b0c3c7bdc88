#pragma once

#include <QFont>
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

// The least width that shows the whole title in a desktop's title bar of the
// given height (0: not known), with the icon and the buttons beside it.
int TitleBarWidth(const QString &title, const QFont &boxFont, int titleBarHeight);

// Gives a box made elsewhere (the help viewer's, which are not modal) the
// look of these.
void Dress(QMessageBox &box);
}
