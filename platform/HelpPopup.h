#pragma once

#include <QRect>
#include <QWidget>

struct HH_POPUP;

// A small frameless window with a help text, hanging from a point by its top
// centre: a one-pixel border at its edge, the margins inside it, the text
// wrapped only where a line would pass the widest a pop-up may be. A click, a
// key or the loss of focus closes it.
class HelpPopup : public QWidget
{
    Q_OBJECT
public:
    // The widest a pop-up gets, border included; longer lines wrap.
    static constexpr int MaximumWidth = 480;

    explicit HelpPopup(const HH_POPUP &popup);

    QString text() const { return m_text; }
    // Where the text goes, in the pop-up's coordinates.
    QRect TextRect() const { return m_textRect; }

    // The pop-up on display, or null.
    static HelpPopup *Current();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    QRect m_textRect;
};
