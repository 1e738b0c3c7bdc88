#pragma once

#include <QWidget>

// One panel of the status bar: a line of plain text. Changing the text only
// repaints the panel, without laying out the status bar again, since the
// clock changes it every second for as long as the program runs.
class StatusPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StatusPanel(int width, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
