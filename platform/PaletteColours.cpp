/*
 * Computes contrast from relative luminance and uses it to pick an error red that reads against a
 * palette's window colour. MarkAsError attaches a small watcher to a label that reapplies that red
 * whenever the label's palette changes. Tinted recolours an icon's pixmaps while keeping their
 * opacity.
 */
#include "PaletteColours.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <cmath>

namespace {
constexpr double kWanted = 4.5;
// A little above the level, so that rounding in a screenshot's colours never takes it under.
constexpr double kAimed = 4.8;

double channel(double c)
{
    // Turns a 0-to-1 sRGB channel into linear light: a straight segment near black, a power curve
    // above it.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// Keeps an error label's colour in step with its palette.
class ErrorColour : public QObject
{
public:
    explicit ErrorColour(QLabel *label) : QObject(label), m_label(label)
    {
        label->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && event->type() == QEvent::PaletteChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        QPalette palette = m_label->palette();
        const QColor colour = PaletteColours::ErrorText(palette);
        // Returning early when the colour is already in place matters: setPalette sends another
        // PaletteChange to this filter, which would otherwise run apply again.
        if (palette.color(QPalette::WindowText) == colour && palette.isBrushSet(QPalette::Active, QPalette::WindowText))
            return;
        for (auto group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::WindowText, colour);
        m_label->setPalette(palette);
    }

    QLabel *m_label;
};
}

namespace PaletteColours {
double Contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // Black on white gives (1 + 0.05) / (0 + 0.05) = 21; two colours of equal luminance give 1,
    // whichever order they come in.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ErrorText(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    // The classic #b00000 where it reads; otherwise the same red made darker
    // on a light window or lighter on a dark one, step by step.
    const bool darkWindow = luminance(window) < 0.18;
    for (int step = 0; step <= 20; ++step) {
        // A light window walks the HSL lightness down from 88 by 4 (88, 84, … 8); a dark one walks
        // up by 8 (88, 96, … 248). The first red that clears kAimed wins.
        const int lightness = darkWindow ? 88 + step * 8 : 88 - step * 4;
        if (lightness < 0 || lightness > 255)
            break;
        const QColor red = QColor::fromHsl(0, 255, lightness);
        if (Contrast(red, window) >= kAimed)
            return red;
    }
    // No red cleared the aim: the palette's text colour is used if it reaches the level, else
    // black or white.
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    if (Contrast(text, window) >= kWanted)
        return text;
    return darkWindow ? QColor(Qt::white) : QColor(Qt::black);
}

void MarkAsError(QLabel *label)
{
    // The watcher is parented to the label, so it is deleted with it.
    new ErrorColour(label);
}

QIcon Tinted(const QIcon &icon, const QColor &colour)
{
    QIcon tinted;
    for (const QSize &size : icon.availableSizes()) {
        QPixmap pixmap = icon.pixmap(size);
        QPainter painter(&pixmap);
        // SourceIn keeps each pixel's own alpha and replaces only its colour. An icon that lists
        // no sizes yields an empty icon.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
        painter.end();
        tinted.addPixmap(pixmap);
    }
    return tinted;
}
}
