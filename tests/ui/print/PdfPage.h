#pragma once
// Reading printed PDF files back with poppler-utils: the page count and size from pdfinfo, and
// each page as a picture at 254 dpi (one pixel a tenth of a millimetre) from pdftoppm.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/Bitmap.h"

namespace kv::test {

struct PdfInfo {
  int pages = 0;
  double widthPt = 0, heightPt = 0;  // of the first page
};

inline QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000) || p.exitCode() != 0)
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline PdfInfo ReadPdfInfo(const std::filesystem::path& pdf) {
  const QString out = RunTool(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf.string())});
  PdfInfo info;
  const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
  if (pages.hasMatch()) info.pages = pages.captured(1).toInt();
  const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(out);
  if (size.hasMatch()) {
    info.widthPt = size.captured(1).toDouble();
    info.heightPt = size.captured(2).toDouble();
  }
  return info;
}

// Page `page` (1-based) at 254 dpi.
inline QImage RenderPdfPage(const std::filesystem::path& pdf, int page, const std::filesystem::path& folder) {
  const QString prefix = QString::fromStdString((folder / ("page" + std::to_string(page))).string());
  RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-f"),
                                       QString::number(page), QStringLiteral("-l"), QString::number(page),
                                       QStringLiteral("-singlefile"), QStringLiteral("-png"),
                                       QString::fromStdString(pdf.string()), prefix});
  return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The bounding box of the pixels whose colour is close to `colour` (within `tolerance` per channel);
// right and bottom exclusive. Empty when there are none.
inline std::optional<Rect> ColourBox(const QImage& image, QRgb colour, int tolerance = 40, Rect within = {}) {
  if (within.Width() <= 0) within = {0, 0, image.width(), image.height()};
  Rect box{image.width(), image.height(), 0, 0};
  bool any = false;
  for (int y = std::max(within.top, 0); y < std::min(within.bottom, image.height()); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = std::max(within.left, 0); x < std::min(within.right, image.width()); ++x) {
      const QRgb c = row[x];
      if (std::abs(qRed(c) - qRed(colour)) <= tolerance && std::abs(qGreen(c) - qGreen(colour)) <= tolerance &&
          std::abs(qBlue(c) - qBlue(colour)) <= tolerance) {
        any = true;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
    }
  }
  if (!any) return std::nullopt;
  return box;
}

// The number of separate bands of rows holding near-black pixels within `area` (text lines).
inline int DarkBands(const QImage& image, Rect area) {
  int bands = 0;
  bool inBand = false;
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, image.height()); ++y) {
    bool dark = false;
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = std::max(area.left, 0); x < std::min(area.right, image.width()) && !dark; ++x)
      dark = qGray(row[x]) < 60;  // black text; the red test picture is greyer
    if (dark && !inBand) ++bands;
    inBand = dark;
  }
  return bands;
}

}  // namespace kv::test
