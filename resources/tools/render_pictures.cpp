// Renders the program's SVG pictures at build time into ready-to-use pixels,
// so that the program shows its pictures without an SVG renderer or image
// decoder: each picture becomes one file per size, holding size x size
// premultiplied ARGB32 pixels in this machine's byte order, and a resource
// collection file lists them as :/pictures/<name>/<size>.
//   render_pictures OUTPUT_FOLDER SIZES SVG...      (SIZES: e.g. 16,32,64)
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_pictures OUTPUT_FOLDER SIZES SVG...\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    QList<int> sizes;
    for (const QString &size : QString::fromLatin1(argv[2]).split(u','))
        sizes.append(size.toInt());

    QFile collection(output.filePath(QStringLiteral("pictures.qrc")));
    if (!output.mkpath(QStringLiteral(".")) || !collection.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "render_pictures: cannot write into %s\n", argv[1]);
        return 1;
    }
    QTextStream qrc(&collection);
    qrc << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/pictures\">\n";
    for (int i = 3; i < argc; ++i) {
        const QString source = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(source);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "render_pictures: %s is not a valid SVG picture\n", argv[i]);
            return 1;
        }
        const QString name = QFileInfo(source).completeBaseName();
        for (int size : sizes) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            const QString file = QStringLiteral("%1-%2.argb32").arg(name).arg(size);
            QFile pixels(output.filePath(file));
            const auto bytes = static_cast<qint64>(image.sizeInBytes());
            if (!pixels.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || pixels.write(reinterpret_cast<const char *>(image.constBits()), bytes) != bytes) {
                std::fprintf(stderr, "render_pictures: cannot write %s\n", qPrintable(pixels.fileName()));
                return 1;
            }
            qrc << "    <file alias=\"" << name << '/' << size << "\">" << file << "</file>\n";
        }
    }
    qrc << "  </qresource>\n</RCC>\n";
    qrc.flush();
    return collection.error() == QFile::NoError ? 0 : 1;
}
