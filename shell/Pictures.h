#pragma once

#include <QIcon>
#include <QString>

// The program's own pictures, drawn once at build time at 16, 32 and 64
// pixels (resources/pictures/<name>.svg). Loading one copies ready pixels:
// no SVG renderer, image decoder or icon theme is involved.
namespace Pictures {
// All sizes of the picture <name>; a null icon when there is no such picture.
// Each picture is loaded once and shared from then on.
QIcon Icon(const QString &name);
}
