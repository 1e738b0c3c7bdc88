/*
 * Strips each push button of a dialog of its default role and gives it a shared key filter. Enter
 * or Return then clicks whichever button receives the key press, and the key is consumed.
 */
#include "DialogButtons.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace {
// Enter presses the push button that has the focus, and no other.
class EnterPressesFocusedButton : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        static_cast<QPushButton *>(watched)->click();
        return true;
    }
};
}

namespace DialogButtons {
void ClearDefault(QWidget *dialog)
{
    // One filter, owned by the dialog, serves every button found now; buttons added later get
    // none.
    auto *filter = new EnterPressesFocusedButton(dialog);
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(filter);
    }
}
}
