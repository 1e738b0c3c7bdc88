#pragma once

#include <QColor>
#include <QIcon>

class QLabel;
class QPalette;

// Colours taken from the palette rather than fixed, so that what the program
// draws stays readable on a dark desktop as on a light one.
namespace PaletteColours {
// The contrast ratio of two colours as WCAG 2 defines it: from 1 (the same
// luminance) to 21 (black on white).
double Contrast(const QColor &a, const QColor &b);

// A red for error text that reads against the palette's window colour with
// a contrast of at least 4.5:1 (the WCAG level for body text): a dark red on
// a light window, a light red on a dark one, the palette's own text colour
// where no red would do.
QColor ErrorText(const QPalette &palette);

// Shows the label's text in ErrorText() of its palette, and again whenever
// the palette changes (a desktop switching to its dark theme).
void MarkAsError(QLabel *label);

// A one-colour picture in another colour: every pixel takes colour, keeping
// its own opacity.
QIcon Tinted(const QIcon &icon, const QColor &colour);
}
