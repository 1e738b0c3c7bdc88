#pragma once

#include "ResFormat.h"

#include <QImage>
#include <QString>

// The resources compiled into this program (the "brimres" section).
namespace Resources {
// The program's resource entries; empty when it carries none or they are damaged.
const QVector<ResEntry> &Embedded();
// The string-table text of that id, or empty when there is none.
QString LoadString(int id);
// The bitmap resource of that name, or a null image when there is none.
QImage LoadBitmap(const QString &name);
// A bitmap resource's bytes (a BMP without its file header) as an image.
QImage BitmapFromResource(const QByteArray &data);
}
