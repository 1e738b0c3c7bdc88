#pragma once

#include <QImage>
#include <QPoint>

// Drawing a picture with one colour left transparent.
namespace Raster {
// Draws source onto dest at position, leaving dest as it was wherever source
// has the colour transparent.
void DrawTransparent(QImage &dest, const QPoint &position, const QImage &source, QRgb transparent);
}
