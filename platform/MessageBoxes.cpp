#include "MessageBoxes.h"

#include "Application.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>

namespace {
// A question without a Cancel button must be answered: Esc and the close box
// do nothing, rather than counting as one of the answers.
class AnswerRequired : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
            return true;
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A box is at least as wide as a desktop's title bar needs to show the whole
// title beside its icon and buttons (in a bold title font), as the boxes of
// the program's original platform are.
void keepTitleWhole(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    if (titleFont.pixelSize() > 0)
        titleFont.setPixelSize(titleFont.pixelSize() * 6 / 5);
    else
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    constexpr int kIconAndButtons = 120;
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kIconAndButtons;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

QMessageBox::StandardButton run(QMessageBox::Icon icon, const QString &text,
                                QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, Application::Title(), text, buttons, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("MessageBox"));
    MessageBoxes::Dress(box);
    AnswerRequired answerRequired;
    if (!(buttons & QMessageBox::Cancel) && buttons != QMessageBox::Ok)
        box.installEventFilter(&answerRequired);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
}

namespace MessageBoxes {
void Dress(QMessageBox &box) { keepTitleWhole(box); }
void ShowInformation(const QString &text) { run(QMessageBox::Information, text, QMessageBox::Ok); }
void ShowError(const QString &text) { run(QMessageBox::Critical, text, QMessageBox::Ok); }
void ShowMessage(const QString &text) { run(QMessageBox::NoIcon, text, QMessageBox::Ok); }
bool ConfirmYesNo(const QString &text)
{
    return run(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
}
