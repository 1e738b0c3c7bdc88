/*
 * Restarts the caret's blinking at the flash time read at construction whenever the
 * application-wide filter sees keyboard, mouse, wheel or input-method input, and stops it by
 * setting the flash time to zero when the single-shot idle timer fires.
 */
#include "CaretBlink.h"

#include <QApplication>
#include <QEvent>

CaretBlink::CaretBlink(int idleMs, QObject *parent)
    : QObject(parent), m_flashTime(QApplication::cursorFlashTime())
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMs);
    connect(&m_idle, &QTimer::timeout, this, &CaretBlink::stopBlinking);
    m_idle.start();
    qApp->installEventFilter(this);
}

CaretBlink::~CaretBlink()
{
    if (!m_blinking)
        QApplication::setCursorFlashTime(m_flashTime);
}

bool CaretBlink::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
        // One input arrives at several objects on its way; restart once.
        if (!m_blinking) {
            m_blinking = true;
            QApplication::setCursorFlashTime(m_flashTime);
        }
        // Restarting only after more than 100 ms of the interval has run keeps the several
        // deliveries of one input from restarting the timer each time.
        if (m_idle.remainingTime() < m_idle.interval() - 100)
            m_idle.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretBlink::stopBlinking()
{
    m_blinking = false;
    QApplication::setCursorFlashTime(0);
}
