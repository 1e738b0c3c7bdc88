#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

// Answers the modal dialogs that the code under test opens, one handler per
// dialog in the order they appear. Each handler must close its dialog, so a
// failing check can never leave a test waiting on a modal loop.
class ModalResponder : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(QWidget *)>;

    ModalResponder();
    ~ModalResponder() override;

    // Queues a handler for the next modal dialog.
    void Then(Handler handler);
    // Queues: record the message box's text, then press button.
    void ThenPress(QMessageBox::StandardButton button);

    // Texts of the message boxes answered by ThenPress, in order.
    QStringList Texts;
    // Icons of those boxes, in the same order.
    QList<QMessageBox::Icon> Icons;
    // Handlers not yet used.
    int Pending() const { return int(m_handlers.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void poll();

    QTimer m_timer;
    QList<Handler> m_handlers;
    QList<QPointer<QWidget>> m_shown;  // modal windows shown and not yet answered
};
