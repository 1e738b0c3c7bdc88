#pragma once

#include <QTableView>

// A table view that tells screen readers its current cell has the focus only
// when the view has it. QTableView says so at every change of the current
// cell, also one made by a filter while the user types in a search field
// beside it; a screen reader then follows the "focus" into the table, away
// from where the typing goes on.
class QuietTableView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
};
