#pragma once

class QWidget;

// A picture that only decorates, beside a control that says the same in
// words: a screen reader passes over it (no name, not showing), so a choice
// is not read out twice.
void MarkDecorative(QWidget *picture);
