#include "QuietTableView.h"

void QuietTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (hasFocus()) {
        QTableView::currentChanged(current, previous);
        return;
    }
    // What QTableView adds is the focus event for screen readers alone.
    QAbstractItemView::currentChanged(current, previous);
}
