#pragma once

#include <QLabel>

struct HH_POPUP;

// A small frameless window with a help text, hanging from a point by its top
// centre; a click, a key or the loss of focus closes it.
class HelpPopup : public QLabel
{
    Q_OBJECT
public:
    explicit HelpPopup(const HH_POPUP &popup);

    // The pop-up on display, or null.
    static HelpPopup *Current();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
};
