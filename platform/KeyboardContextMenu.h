#pragma once

#include <QObject>

// Shift+F10 asks the focused control for its context menu, as the Menu key
// does: the keyboard's way to the pop-up help texts. Qt on X11 knows only the
// Menu key.
class KeyboardContextMenu : public QObject
{
    Q_OBJECT
public:
    // Watches the application's key presses from now on.
    explicit KeyboardContextMenu(QObject *parent = nullptr);
    ~KeyboardContextMenu() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
