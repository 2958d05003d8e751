#pragma once
// The system's printers through Qt Print Support (CUPS on Linux), with a PDF file as one more
// printer: the printer list, the page and margins of the selected paper, and the output of
// pictures with their captions, each copy on its own page.
#include <QPrinter>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/PictureInfo.h"
#include "files/PrintPage.h"

namespace kv::ui {

// The entry of the printer list that writes a PDF file.
QString PdfPrinterName();
// The printers of the print service, then the PDF file.
QStringList PrinterNames();
// The system's default printer, or the PDF file when there is none.
QString DefaultPrinterName();

// Selects a printer by name (the default printer when the name is empty or unknown); for the
// PDF entry the output goes to `pdfFile`.
void SelectPrinter(QPrinter& printer, const QString& name, const QString& pdfFile = {});
QString SelectedPrinterName(const QPrinter& printer);

// The paper and margins of the selected paper in the printer's current orientation.
TPrinterMetrics PrinterMetrics(const QPrinter& printer);
inline TPrinterPage ReadPrinterPage(const QPrinter& printer) { return PrinterPage(PrinterMetrics(printer)); }
QString PaperName(const QPrinter& printer);
QString PaperSourceName(const QPrinter& printer);

class PrintError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One picture with what its pages need.
struct TPrintItem {
  TPrintParameters Params;
  TPictureInfo Info;
  std::shared_ptr<const Bitmap> Picture;  // keeps a loaded source alive for Params.Source
  std::shared_ptr<const TProcess> Engine;
};

// Prints `count` items as one job (the title of the first names it): for each item and each
// copy a page with the picture on the grid of a tenth of a millimetre at its place and the
// caption lines under it. Items are made one at a time, so that only one picture is held at
// full resolution. Throws PrintError when the job cannot start.
void PrintPictures(QPrinter& printer, int count, const std::function<TPrintItem(int)>& item);
inline void PrintPictures(QPrinter& printer, const std::vector<TPrintItem>& items) {
  PrintPictures(printer, static_cast<int>(items.size()), [&](int i) { return items[static_cast<size_t>(i)]; });
}

// The caption of one page laid out with the printing font (shared with the preview).
TCaptionOut LayoutPrintCaption(const TPrintParameters& p, const TPictureInfo& info);

}  // namespace kv::ui
