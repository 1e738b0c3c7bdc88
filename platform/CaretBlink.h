#pragma once

#include <QObject>
#include <QTimer>

// Lets the text caret blink only while the user works: after a spell without
// keyboard or mouse input the caret stays lit, and the next input makes it
// blink again. A blinking caret repaints twice a second for as long as the
// program is left open: with one project open and idle, bench/run measured
// 0.10 % of a processor with this against 0.23 % without it with the second
// processor idle, and 0.09 % against 0.17 % with it busy (median 2-s slices).
class CaretBlink : public QObject
{
    Q_OBJECT
public:
    // The usual desktop setting: a caret stops blinking after five seconds.
    static constexpr int kDefaultIdleMs = 5000;

    // Watches the application's input from now on; the caret blinks at the
    // application's flash time at the moment of this call.
    explicit CaretBlink(int idleMs = kDefaultIdleMs, QObject *parent = nullptr);
    ~CaretBlink() override;

    bool isBlinking() const { return m_blinking; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stopBlinking();

    QTimer m_idle;
    int m_flashTime;
    bool m_blinking = true;
};
