#include "Raster.h"

#include <QPainter>

namespace Raster {
namespace {
void combine(QImage &target, const QImage &source, QPainter::CompositionMode mode)
{
    QPainter painter(&target);
    painter.setCompositionMode(mode);
    painter.drawImage(0, 0, source.convertToFormat(QImage::Format_RGB32));
}
}

QImage MakeMask(const QImage &source, QRgb transparent)
{
    QImage mask(source.size(), QImage::Format_RGB32);
    const QRgb key = transparent | 0xff000000u;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            mask.setPixel(x, y, (source.pixel(x, y) | 0xff000000u) == key ? 0xffffffffu : 0xff000000u);
    return mask;
}

QImage Not(const QImage &image)
{
    QImage inverted = image.convertToFormat(QImage::Format_RGB32);
    inverted.invertPixels();
    return inverted;
}

void And(QImage &target, const QImage &source) { combine(target, source, QPainter::RasterOp_SourceAndDestination); }
void Or(QImage &target, const QImage &source) { combine(target, source, QPainter::RasterOp_SourceOrDestination); }

void DrawTransparent(QImage &dest, const QPoint &position, const QImage &source, QRgb transparent)
{
    const QImage mask = MakeMask(source, transparent);
    const QImage inverse = Not(mask);
    QImage back = dest.copy(QRect(position, source.size())).convertToFormat(QImage::Format_RGB32);
    And(back, mask);
    QImage front = source.convertToFormat(QImage::Format_RGB32);
    And(front, inverse);
    Or(back, front);
    QPainter painter(&dest);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(position, back);
}
}
