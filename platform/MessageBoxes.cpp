#include "MessageBoxes.h"

#include "Application.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QMessageBox::StandardButton run(QMessageBox::Icon icon, const QString &text,
                                QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, Application::Title(), text, buttons, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("MessageBox"));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
}

namespace MessageBoxes {
void ShowInformation(const QString &text) { run(QMessageBox::Information, text, QMessageBox::Ok); }
void ShowError(const QString &text) { run(QMessageBox::Critical, text, QMessageBox::Ok); }
void ShowMessage(const QString &text) { run(QMessageBox::NoIcon, text, QMessageBox::Ok); }
bool ConfirmYesNo(const QString &text)
{
    return run(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
}
