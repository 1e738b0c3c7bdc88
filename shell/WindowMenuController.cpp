// The Window menu: arranging and switching the project windows, closing them
// all, and the list of open windows.
#include "MainForm.h"

#include "MdiClient.h"
#include "ProjectProperties.h"

#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

void TFormMain::createWindowMenu()
{
    Window1 = menuBar()->addMenu(QStringLiteral("&Window"));
    Window1->setObjectName(QStringLiteral("Window1"));
    Window1->addAction(ActionCascade);
    Window1->addAction(ActionTile);
    Window1->addSeparator()->setObjectName(QStringLiteral("N10"));
    Window1->addAction(ActionNextWindow);
    Window1->addAction(ActionPreviousWindow);
    Window1->addSeparator()->setObjectName(QStringLiteral("N11"));
    Window1->addAction(ActionCloseAll);
    Window1->addSeparator()->setObjectName(QStringLiteral("N12"));
    Window1->addAction(ActionProjectsList);
    // The numbered list goes below, made afresh each time the menu opens.
    connect(Window1, &QMenu::aboutToShow, this, &TFormMain::fillWindowList);
}

void TFormMain::fillWindowList()
{
    qDeleteAll(m_windowListItems);
    m_windowListItems.clear();
    const QList<QMdiSubWindow *> frames = MdiArea->subWindowList();
    if (frames.isEmpty())
        return;
    m_windowListItems.append(Window1->addSeparator());
    int number = 0;
    for (QMdiSubWindow *frame : frames) {
        if (frame->isHidden())
            continue;
        ++number;
        const auto *window = qobject_cast<TFormProjectProperties *>(frame->widget());
        QString caption = window ? window->Caption() : frame->windowTitle();
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The first nine are chosen by their digit.
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(caption)
                                         : QStringLiteral("%1 %2").arg(number).arg(caption);
        QAction *item = Window1->addAction(text);
        item->setCheckable(true);
        item->setChecked(frame == MdiArea->activeSubWindow());
        connect(item, &QAction::triggered, this, [this, frame = QPointer<QMdiSubWindow>(frame)] {
            if (frame)
                MdiArea->setActiveSubWindow(frame);
        });
        m_windowListItems.append(item);
    }
}

void TFormMain::ActionWindowUpdate()
{
    const bool any = MdiArea->activeSubWindow() != nullptr;
    for (QAction *action : {ActionCascade, ActionTile, ActionNextWindow, ActionPreviousWindow, ActionCloseAll})
        action->setEnabled(any);
}

void TFormMain::ActionCascadeExecute() { MdiArea->cascadeSubWindows(); }

void TFormMain::ActionTileExecute() { MdiArea->tileSubWindows(); }

void TFormMain::ActionNextWindowExecute() { MdiArea->activateNextSubWindow(); }

void TFormMain::ActionPreviousWindowExecute() { MdiArea->activatePreviousSubWindow(); }

void TFormMain::ActionCloseAllExecute()
{
    if (!FormClose())
        return;
    // Every question has been asked: a changed project the user chose not to
    // save closes without asking again.
    const QList<QMdiSubWindow *> frames = MdiArea->subWindowList();
    for (QMdiSubWindow *frame : frames) {
        if (auto *window = qobject_cast<TFormProjectProperties *>(frame->widget()))
            window->SetDirty(false);
        frame->close();
    }
}
