#include "Raster.h"

#include <QPainter>

namespace Raster {

void DrawTransparent(QImage &dest, const QPoint &position, const QImage &source, QRgb transparent)
{
    // Compared opaque, as a bitmap's colours carry no alpha.
    QImage picture = source.convertToFormat(QImage::Format_RGB32);
    // The mask is white wherever the picture has another colour: as an alpha
    // channel, opaque there and fully transparent on the transparent colour.
    picture.setAlphaChannel(picture.createMaskFromColor(transparent | 0xff000000u, Qt::MaskOutColor));
    QPainter painter(&dest);
    painter.drawImage(position, picture);
}
}
