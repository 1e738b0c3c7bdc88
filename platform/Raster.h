#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>

// Monochrome masks and AND / OR / NOT copies between images, for drawing a
// picture with one colour left transparent.
namespace Raster {
// White where source has the colour transparent, black everywhere else.
QImage MakeMask(const QImage &source, QRgb transparent);
// Every bit inverted.
QImage Not(const QImage &image);
// target := target AND source, or target := target OR source, pixel by pixel.
void And(QImage &target, const QImage &source);
void Or(QImage &target, const QImage &source);
// Draws source onto dest at position, leaving dest as it was wherever source
// has the colour transparent.
void DrawTransparent(QImage &dest, const QPoint &position, const QImage &source, QRgb transparent);
}
