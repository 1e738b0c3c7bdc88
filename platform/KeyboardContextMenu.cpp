#include "KeyboardContextMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

KeyboardContextMenu::KeyboardContextMenu(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }

KeyboardContextMenu::~KeyboardContextMenu() { qApp->removeEventFilter(this); }

bool KeyboardContextMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier || key->isAutoRepeat())
        return false;
    // The key press reaches the application's filter once for every widget it
    // passes on its way up: answer it once, for the widget with the focus.
    QWidget *target = QApplication::focusWidget();
    if (!target || watched != target)
        return false;
    const QPoint centre = target->rect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, centre, target->mapToGlobal(centre));
    QApplication::sendEvent(target, &request);
    return true;
}
