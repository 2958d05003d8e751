/*
 * Wraps Qt Print Support for the print dialog: it offers the system's printers plus a PDF entry,
 * reads the selected paper's size and minimum margins in millimetres, and drives one print job.
 * PrintPictures runs PrintAll inside a try block. PrintAll makes the items one at a time, begins
 * the painter on the first copy of the first item, and starts a new page for every later copy. If
 * anything throws, an active job is aborted and the exception passes on. LayoutPrintCaption
 * measures caption text with the same font that is later used to print it.
 */
#include "ui/print/Printer.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinterInfo>
#include <algorithm>
#include <cmath>

#include "engine/Caption.h"
#include "filter/FontText.h"

namespace kv::ui {
namespace {

constexpr const char* kDefaultCaptionFont = "Arial,18,0000,$00000000";

FontSpec CaptionFontSpec(const std::string& text) {
  try {
    return FontFromText(text);
  } catch (const FontTextError&) {
    // A damaged font text in a stored layout still prints the caption in the default font.
    return FontFromText(kDefaultCaptionFont);
  }
}

// The caption font at a pixel size in hundredths of a millimetre.
QFont PrintFont(const FontSpec& fontText, double fontHeightTenths) {
  // The height comes in tenths and is turned into hundredths, rounded, with a floor of 1. For
  // example, 4.25 gives 43 and 0.04 gives 1.
  return CaptionFont(fontText, std::max(1, static_cast<int>(std::lround(fontHeightTenths * 10))));
}

}  // namespace

QString PdfPrinterName() { return QStringLiteral("PDF-Datei"); }

QStringList PrinterNames() {
  QStringList names = QPrinterInfo::availablePrinterNames();
  names.append(PdfPrinterName());
  return names;
}

QString DefaultPrinterName() {
  const QString name = QPrinterInfo::defaultPrinterName();
  return name.isEmpty() ? PdfPrinterName() : name;
}

void SelectPrinter(QPrinter& printer, const QString& name, const QString& pdfFile) {
  QString chosen = name.isEmpty() ? DefaultPrinterName() : name;
  // A name the print service no longer lists falls back to the default printer, which is itself
  // the PDF entry when no system printer exists.
  if (chosen != PdfPrinterName() && !QPrinterInfo::availablePrinterNames().contains(chosen)) chosen = DefaultPrinterName();
  if (chosen == PdfPrinterName()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    // An empty file name would switch the printer back to the native format; the file is asked
    // for when printing starts.
    if (!pdfFile.isEmpty()) printer.setOutputFileName(pdfFile);
  } else {
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(chosen);
  }
}

QString SelectedPrinterName(const QPrinter& printer) {
  // The PDF entry is recognised by its output format rather than by a printer name, so the result
  // can be passed back to SelectPrinter.
  return printer.outputFormat() == QPrinter::PdfFormat ? PdfPrinterName() : printer.printerName();
}

TPrinterMetrics PrinterMetrics(const QPrinter& printer) {
  QPageLayout layout = printer.pageLayout();
  layout.setUnits(QPageLayout::Millimeter);
  const QRectF full = layout.fullRect(QPageLayout::Millimeter);
  const QMarginsF min = layout.minimumMargins();
  TPrinterMetrics m;
  // Millimetres are device units of 25.4 per inch: value / dpi x 254 gives tenths.
  m.DpiX = m.DpiY = 25.4;
  m.PhysicalWidth = full.width();
  m.PhysicalHeight = full.height();
  m.OffsetX = min.left();
  m.OffsetY = min.top();
  // The printable area is the full paper less the minimum margins on both sides. For example, a
  // 210 mm width with 5 mm margins leaves 200.
  m.PrintableWidth = full.width() - min.left() - min.right();
  m.PrintableHeight = full.height() - min.top() - min.bottom();
  m.PaperName = layout.pageSize().name().toStdString();
  QSizeF nominal = layout.pageSize().size(QPageSize::Millimeter);
  // QPageSize reports its size in portrait, while fullRect follows the orientation, so the nominal
  // size is swapped to match a landscape page.
  if (layout.orientation() == QPageLayout::Landscape) nominal.transpose();
  // The nominal size is stored in tenths of a millimetre, so 210 mm becomes 2100.
  m.NominalWidth = static_cast<int>(std::lround(nominal.width() * 10));
  m.NominalHeight = static_cast<int>(std::lround(nominal.height() * 10));
  return m;
}

QString PaperName(const QPrinter& printer) { return printer.pageLayout().pageSize().name(); }

QString PaperSourceName(const QPrinter& printer) {
  switch (printer.paperSource()) {
    case QPrinter::Auto: return QStringLiteral("Automatisch");
    case QPrinter::Manual: return QStringLiteral("Manuell");
    case QPrinter::Envelope: return QStringLiteral("Umschlag");
    case QPrinter::LargeCapacity: return QStringLiteral("Großraumfach");
    default: return QStringLiteral("Standard");
  }
}

TCaptionOut LayoutPrintCaption(const TPrintParameters& p, const TPictureInfo& info) {
  if (!p.CaptionOn) return {};
  const auto lines = PrintCaptionLines(p.CaptionText, info);
  if (lines.empty()) return {};
  const FontSpec fontText = CaptionFontSpec(p.CaptionFont);
  const double height = CaptionFontHeight(p.Page.PaperWidth, p.Page.PaperHeight, fontText.size);
  const QFontMetricsF metrics(PrintFont(fontText, height));
  // For any orientation other than 0, the two stored offsets trade places before the caption is
  // placed.
  const TOffset offset = p.Orientation == 0 ? TOffset{p.OffsetX, p.OffsetY} : TOffset{p.OffsetY, p.OffsetX};
  return PlaceCaption(lines, height, p.CaptionAlign, p.Placement, p.Page, offset, [&](const std::string& line) {
    // The advance is measured on the font sized in hundredths, so dividing by 10 gives tenths, the
    // unit PlaceCaption works in. For example, 1234 becomes 123.4.
    return metrics.horizontalAdvance(QString::fromStdString(line)) / 10.0;
  });
}

namespace {

void PrintAll(QPrinter& printer, QPainter& painter, int count, const std::function<TPrintItem(int)>& makeItem) {
  bool first = true;
  for (int index = 0; index < count; ++index) {
    const TPrintItem item = makeItem(index);
    const TPrintParameters& p = item.Params;
    // Job-wide settings are taken once from the first item. Full-page mode puts the origin at the
    // paper's corner instead of the printable area.
    if (first) {
      printer.setFullPage(true);
      printer.setDocName(QStringLiteral("Kelvano ") + QString::fromStdString(p.Title));
      printer.setPageOrientation(p.Orientation ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    // Each item's picture is rendered here and released when the next item is made, so only one
    // rendered picture is held at a time.
    const Bitmap picture = RenderForPrint(p, item.Info);
    // The QImage wraps the bitmap's pixels in place, so `picture` must stay alive until all copies
    // of this item are drawn.
    const QImage image(picture.Data(), picture.Width(), picture.Height(), static_cast<qsizetype>(picture.Stride()),
                       QImage::Format_BGR888);
    const TPoint at = PrintPosition(p);
    const TCaptionOut caption = LayoutPrintCaption(p, item.Info);
    const FontSpec fontText = CaptionFontSpec(p.CaptionFont);
    // The copy count is clamped, so 0 still prints one page and 150 prints 99.
    for (int copy = 0; copy < std::clamp(p.Copies, 1, 99); ++copy) {
      if (first) {
        // The job begins only at the first page, after the first item's orientation has been
        // applied.
        if (!painter.begin(&printer)) throw PrintError("Der Druckauftrag konnte nicht gestartet werden.");
        first = false;
      } else {
        // The orientation of the coming page is set before it starts.
        printer.setPageOrientation(p.Orientation ? QPageLayout::Landscape : QPageLayout::Portrait);
        if (!printer.newPage()) throw PrintError("Die nächste Seite konnte nicht begonnen werden.");
      }
      // Page coordinates in tenths of a millimetre from the paper's top-left corner.
      const double perTenth = printer.resolution() / 254.0;
      painter.resetTransform();
      // A tenth of a millimetre spans dpi/254 device pixels. For example, 600 dpi gives about 2.36
      // pixels per tenth, so one bitmap pixel covers one tenth.
      painter.scale(perTenth, perTenth);
      if (!image.isNull()) painter.drawImage(QRectF(at.x, at.y, picture.Width(), picture.Height()), image);
      if (!caption.Empty()) {
        // The caption on a system of hundredths of a millimetre.
        painter.resetTransform();
        painter.scale(perTenth / 10, perTenth / 10);
        const QFont font = PrintFont(fontText, caption.FontHeight);
        painter.setFont(font);
        // The colour is packed with red in the low byte, then green, then blue.
        painter.setPen(QColor(fontText.colour & 0xFF, (fontText.colour >> 8) & 0xFF, (fontText.colour >> 16) & 0xFF));
        // drawText positions text by its baseline, so the ascent is added to put the top of each
        // line at its Y.
        const double ascent = QFontMetricsF(font).ascent();
        for (const auto& line : caption.Lines)
          painter.drawText(QPointF(line.X * 10, line.Y * 10 + ascent), QString::fromStdString(line.Text));
      }
    }
  }
}

}  // namespace

void PrintPictures(QPrinter& printer, int count, const std::function<TPrintItem(int)>& makeItem) {
  QPainter painter;
  try {
    PrintAll(printer, painter, count, makeItem);
  } catch (...) {
    // A picture that cannot be made ends the job without sending what was drawn so far.
    if (painter.isActive()) {
      // The job is aborted before the painter ends, so pages drawn so far are not sent to the
      // printer.
      printer.abort();
      painter.end();
    }
    throw;
  }
  // With a count of 0 the painter never began, so no job is created and nothing is reported.
  if (painter.isActive() && !painter.end()) throw PrintError("Der Druckauftrag konnte nicht abgeschlossen werden.");
}

}  // namespace kv::ui
