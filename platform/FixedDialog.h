#pragma once

#include <QScreen>
#include <QWidget>

namespace FixedDialog {
// A dialog's frame: fixed single border, system menu with the close box only.
constexpr Qt::WindowFlags Flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Places window in the middle of its screen's free area.
inline void CenterOnScreen(QWidget *window)
{
    if (const QScreen *screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}
}
