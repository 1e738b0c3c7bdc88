#include "ContentWidth.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

namespace {
// Widens a dialog, as it shows, to a width its layout does not know of: a
// layout that sets the dialog's least size (QInputDialog's does) would undo a
// least width set beforehand.
class AtLeastWide : public QObject
{
public:
    AtLeastWide(QWidget *dialog, int width) : QObject(dialog), m_dialog(dialog), m_width(width)
    {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show && m_dialog->width() < m_width)
            m_dialog->resize(qMin(m_width, m_dialog->maximumWidth()), m_dialog->height());
        return false;
    }

private:
    QWidget *m_dialog;
    int m_width;
};

int screenWidth(const QWidget *widget)
{
    const QScreen *screen = widget->screen();
    return screen ? screen->availableGeometry().width() : 0;
}
}

namespace ContentWidth {
void FitColumns(QTreeView *view)
{
    const QHeaderView *header = view->header();
    const QAbstractItemView *items = view;  // where the measure of a column is public
    int columns = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        view->resizeColumnToContents(column);
        columns += qMax(header->sectionSize(column), qMax(items->sizeHintForColumn(column), header->sectionSizeHint(column)));
    }
    // The vertical scroll bar's room is kept whether it shows or not, so that
    // more rows never hide the last column.
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    int wanted = columns + 2 * view->frameWidth() + scrollBar;
    if (const int screen = screenWidth(view))
        wanted = qMin(wanted, screen * 9 / 10);
    view->setMinimumWidth(qMax(view->minimumWidth(), wanted));
}

void FitTitle(QWidget *dialog)
{
    // Desktops draw titles in a bold face of about the program's size; the
    // window's icon and its three buttons take about two lines' height each.
    QFont bold = dialog->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int wanted = metrics.horizontalAdvance(dialog->windowTitle()) + 8 * metrics.height();
    if (const int screen = screenWidth(dialog))
        wanted = qMin(wanted, screen * 9 / 10);
    new AtLeastWide(dialog, wanted);
}
}
