#pragma once

class QTreeView;
class QWidget;

// Sizes that follow the text they hold, so that at 144 or 192 dpi (or with a
// large desktop font) nothing is cut that fits at 96.
namespace ContentWidth {
// Sizes each column to its contents and makes the view at least wide enough
// to show them all without a horizontal scroll bar (up to the screen's width).
void FitColumns(QTreeView *view);

// Makes a small dialog at least wide enough for a desktop to show its title
// whole beside the title bar's buttons.
void FitTitle(QWidget *dialog);
}
