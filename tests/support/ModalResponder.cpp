/*
 * Answers modal windows using two parts: an application-wide event filter notes each modal
 * top-level window as it is shown, and a 10 ms timer hands the active modal window, if it was seen
 * shown and is still visible, to the oldest queued handler.
 */
#include "ModalResponder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

ModalResponder::ModalResponder()
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalResponder::poll);
    m_timer.start();
    qApp->installEventFilter(this);
}

ModalResponder::~ModalResponder() { qApp->removeEventFilter(this); }

bool ModalResponder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && widget->isModal())
            m_shown.append(widget);
    }
    // Returning false lets every event go on to its target; the filter only watches.
    return false;
}

void ModalResponder::Then(Handler handler) { m_handlers.append(std::move(handler)); }

void ModalResponder::ThenPress(QMessageBox::StandardButton button)
{
    Then([this, button](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box) {
            Texts << QStringLiteral("<not a message box: %1>").arg(QLatin1String(widget->metaObject()->className()));
            Icons << QMessageBox::NoIcon;
            if (auto *dialog = qobject_cast<QDialog *>(widget))
                dialog->reject();
            else
                widget->close();
            return;
        }
        Texts << box->text();
        Icons << box->icon();
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    });
}

void ModalResponder::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    // A modal window shown before this object existed, or one that appears while no handler is
    // queued, is left alone.
    if (!modal || m_handlers.isEmpty() || !m_shown.contains(modal) || !modal->isVisible())
        return;
    // It is taken off the list first, so later ticks never answer the same window twice.
    m_shown.removeAll(modal);
    Handler handler = m_handlers.takeFirst();
    handler(modal);
}
