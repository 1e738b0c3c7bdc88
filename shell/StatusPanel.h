#pragma once

#include <QWidget>

// One panel of the status bar: a line of plain text. Changing the text only
// repaints the panel, without laying out the status bar again, since the
// clock changes it every second for as long as the program runs. The words
// before the first changed one keep their place and are not painted again: a
// tick of the clock repaints the time, not the whole line nor the blank panel
// after it.
//
// The width given is the least the panel takes: when its font (which follows
// the desktop's status bar font) makes the text wider, the panel grows to
// show it whole, and it does not shrink back as the digits change.
class StatusPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StatusPanel(int width, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // Whether a screen reader is told of each change (the default). A clock
    // is not: its time is read when asked for, not announced every second.
    void setAnnounced(bool announced) { m_announced = announced; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    qreal advance(const QString &text) const;
    void measureKeptWords();
    qreal inkOverhang();
    bool fitText(qreal textWidth);

    static constexpr int kMargin = 2;

    QString m_text;
    int m_minimumWidth;
    int m_textWidth = 0;  // the widest text shown with the current font
    // Where the words that stayed as they were end (left-to-right text only).
    int m_keptLength = 0;
    qreal m_keptWidth = 0;
    qreal m_changedWidth = 0;  // of the words after the kept ones
    qreal m_overhang = 0;      // room for ink beyond the last advance; 0: not measured
    bool m_leftToRightOnly = true;
    bool m_announced = true;
};
