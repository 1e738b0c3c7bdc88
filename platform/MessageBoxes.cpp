#include "MessageBoxes.h"

#include "Application.h"
#include "FixedWindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWindow>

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

// How tall the desktop draws a title bar: measured from the frame of a window
// it has already decorated (the box's owner, or the main window), since the
// box's own frame is known only once it is on the screen.
int measuredTitleBarHeight(const QWidget *owner)
{
    for (const QWidget *window : {owner, static_cast<const QWidget *>(Application::MainForm())}) {
        if (window && window->windowHandle() && window->isVisible()) {
            const int top = window->windowHandle()->frameMargins().top();
            if (top > 0)
                return top;
        }
    }
    return 0;
}

// A box is at least as wide as a desktop's title bar needs to show the whole
// title beside its icon and buttons, as the boxes of the program's original
// platform are.
void keepTitleWhole(QMessageBox &box, const QWidget *owner)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const int width = MessageBoxes::TitleBarWidth(box.windowTitle(), box.font(), measuredTitleBarHeight(owner));
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

QMessageBox::StandardButton run(QMessageBox::Icon icon, const QString &text,
                                QMessageBox::StandardButtons buttons)
{
    QWidget *owner = QApplication::activeWindow();
    QMessageBox box(icon, Application::Title(), text, buttons, owner);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("MessageBox"));
    keepTitleWhole(box, owner);
    FixedWindow::RefuseMaximize(&box);
    AnswerRequired answerRequired;
    if (!(buttons & QMessageBox::Cancel) && buttons != QMessageBox::Ok)
        box.installEventFilter(&answerRequired);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
}

namespace MessageBoxes {
int TitleBarWidth(const QString &title, const QFont &boxFont, int titleBarHeight)
{
    // The desktop's title font where the platform names one; otherwise a
    // title font as desktops draw it, bolder and larger than the box's text.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    if (titleFont == QApplication::font()) {
        titleFont = boxFont;
        titleFont.setBold(true);
        if (titleFont.pixelSize() > 0)
            titleFont.setPixelSize(qMax(14, titleFont.pixelSize() * 6 / 5));
        else
            titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    }
    const int text = QFontMetrics(titleFont).horizontalAdvance(title);
    // Icon and buttons are square, as tall as the bar: up to three buttons on
    // one side, and the title may be centred between both sides, so each side
    // keeps that room. A bar not seen is taken to be twice the title's line.
    // A frame thinner than the title's line (no window manager, or a platform
    // that draws only a border) says nothing of the bar.
    const int line = QFontMetrics(titleFont).height();
    const int bar = titleBarHeight >= line ? titleBarHeight : 2 * line;
    return text + 2 * 3 * bar;
}

void Dress(QMessageBox &box)
{
    keepTitleWhole(box, box.parentWidget());
    FixedWindow::RefuseMaximize(&box);
}
void ShowInformation(const QString &text) { run(QMessageBox::Information, text, QMessageBox::Ok); }
void ShowError(const QString &text) { run(QMessageBox::Critical, text, QMessageBox::Ok); }
void ShowMessage(const QString &text) { run(QMessageBox::NoIcon, text, QMessageBox::Ok); }
bool ConfirmYesNo(const QString &text)
{
    return run(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
}
