#include "DialogButtons.h"

#include <QPushButton>
#include <QWidget>

namespace DialogButtons {
void ClearDefault(QWidget *dialog)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        // autoDefault keeps Enter working on the focused button; being the
        // dialog's default is what we must not be.
        button->setAutoDefault(true);
        button->setDefault(false);
    }
}
}
