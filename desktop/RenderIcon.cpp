// Renders the program's SVG icon into the PNG sizes of the hicolor theme at build time, so the
// bitmaps never drift from the drawing.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Aufruf: kelvano-render-icon SVG GRÖSSE PNG\n");
    return 1;
  }
  QGuiApplication app(argc, argv);
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "%s: keine lesbare SVG-Datei\n", argv[1]);
    return 1;
  }
  const int size = std::stoi(argv[2]);
  if (size < 1 || size > 1024) {
    std::fprintf(stderr, "Größe %d außerhalb von 1..1024\n", size);
    return 1;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
  }
  if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
    std::fprintf(stderr, "%s: nicht schreibbar\n", argv[3]);
    return 1;
  }
  return 0;
}
