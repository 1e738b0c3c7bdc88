#pragma once

#include <QWidget>

// One panel of the status bar: a line of plain text. Changing the text only
// repaints the panel, without laying out the status bar again, since the
// clock changes it every second for as long as the program runs. The words
// before the first changed one keep their place and are not drawn again: a
// tick of the clock redraws the time, not the whole line.
class StatusPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StatusPanel(int width, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    qreal keptWidth() const;

    static constexpr int kMargin = 2;

    QString m_text;
    // The text is drawn in two runs split after a blank: the words that
    // stayed as they were, and the rest.
    int m_keptLength = 0;
    qreal m_keptWidth = 0;
};
