// Printing to PDF through the real print path, read back with pdfinfo and pdftoppm at 254 dpi:
// one pixel of the page picture is a tenth of a millimetre.
#include <gtest/gtest.h>

#include <QPrinter>

#include "../../files/Fixtures.h"
#include "PdfPage.h"
#include "filter/FilterSet.h"
#include "ui/print/Printer.h"

namespace kv {
namespace {

using test::TempDir;

constexpr QRgb kRed = qRgb(200, 40, 40);

Bitmap Uniform(int w, int h) {
  Bitmap b(w, h);
  b.Fill(200, 40, 40);
  return b;
}

TProcess NeutralEngine(const Bitmap& picture) {
  TProcess e;
  e.LoadFromFilterSet(DefaultFilterSet());
  e.SetCentre(picture.Width(), picture.Height(), 0, true);
  return e;
}

struct LayoutCase {
  const char* name;
  int mode, border;  // scaling mode, border in tenths
  bool autoOrientation;
  int originX, originY, longSide;
  int offsetX, offsetY, copies;
  int pictureW, pictureH;
  double dpi;
};

class PdfPrint : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PdfPrint, PageMatchesTheLayoutToATenthOfAMillimetre) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  const auto pdf = dir / "out.pdf";
  QPrinter printer(QPrinter::HighResolution);
  ui::SelectPrinter(printer, ui::PdfPrinterName(), QString::fromStdString(pdf.string()));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);

  TPrinterLayout l;
  l.InfixStyle = c.mode;
  l.Border = c.border;
  l.AutoOrientation = c.autoOrientation;
  l.OriginX = c.originX;
  l.OriginY = c.originY;
  l.LongSide = c.longSide;
  l.OffsetX = c.offsetX;
  l.OffsetY = c.offsetY;
  l.Copies = c.copies;
  const Bitmap source = Uniform(c.pictureW, c.pictureH);
  const TProcess engine = NeutralEngine(source);
  const TPrinterPage page = ui::ReadPrinterPage(printer);
  ASSERT_EQ(page, (TPrinterPage{2100, 2970, 0, 0, 0, 0, 1}));  // PDF: borderless A4
  const TPagePlan plan = PlanPage(l, page, 0, c.pictureW, c.pictureH, c.dpi);

  ui::TPrintItem item;
  TPrintParameters& p = item.Params;
  p.Source = &source;
  p.Engine = &engine;
  p.Orientation = plan.Orientation;
  p.Copies = c.copies;
  p.Page = plan.Page;
  p.Title = "bild.jpg";
  p.OffsetX = c.offsetX;
  p.OffsetY = c.offsetY;
  p.MmPerPixel = plan.MmPerPixel;
  p.Placement = plan.Placement;
  ui::PrintPictures(printer, {item});

  const auto info = test::ReadPdfInfo(pdf);
  EXPECT_EQ(info.pages, c.copies);
  const double a4w = 595.276, a4h = 841.89;
  EXPECT_NEAR(info.widthPt, plan.Orientation ? a4h : a4w, 0.5);
  EXPECT_NEAR(info.heightPt, plan.Orientation ? a4w : a4h, 0.5);
  const TPoint at = PrintPosition(p);
  const Rect expected{std::max(at.x, 0), std::max(at.y, 0),
                      std::min(at.x + plan.Placement.Visible.Width(), plan.PaperWidth),
                      std::min(at.y + plan.Placement.Visible.Height(), plan.PaperHeight)};
  for (int pageNo = 1; pageNo <= c.copies; ++pageNo) {
    const QImage printed = test::RenderPdfPage(pdf, pageNo, dir.Path());
    ASSERT_FALSE(printed.isNull());
    EXPECT_NEAR(printed.width(), plan.PaperWidth, 1);
    const auto box = test::ColourBox(printed, kRed);
    ASSERT_TRUE(box) << c.name;
    EXPECT_NEAR(box->left, expected.left, 1) << c.name;
    EXPECT_NEAR(box->top, expected.top, 1) << c.name;
    EXPECT_NEAR(box->right, expected.right, 1) << c.name;
    EXPECT_NEAR(box->bottom, expected.bottom, 1) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PdfPrint,
    ::testing::Values(
        // Fit at the top left with a 10 mm border, the paper kept in portrait.
        LayoutCase{"fit_top_left", 0, 100, false, 0, 0, 0, 0, 0, 1, 600, 400, 300},
        // Fit centred: a landscape picture turns the paper; fine offset 1.2 mm right, 0.7 mm up.
        LayoutCase{"fit_centred_turned", 1, 50, true, 0, 0, 0, 12, -7, 1, 600, 400, 300},
        // Fill without border: the picture covers the whole paper and is cut (borderless).
        LayoutCase{"fill_borderless", 2, 0, false, 0, 0, 0, 0, 0, 1, 600, 400, 300},
        // Original size at 254 dpi: one pixel one tenth of a millimetre, centred; two copies.
        LayoutCase{"original_size", 3, 50, false, 0, 0, 0, 0, 0, 2, 600, 400, 254},
        // User-defined, partly left of the border: the part outside is not printed.
        LayoutCase{"user_defined_cut", 4, 50, false, -200, 300, 1500, 0, 0, 1, 600, 400, 300}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(PdfPrintCaption, CaptionLinesUnderThePictureWithTheirAlignment) {
  TempDir dir;
  const auto pdf = dir / "caption.pdf";
  QPrinter printer(QPrinter::HighResolution);
  ui::SelectPrinter(printer, ui::PdfPrinterName(), QString::fromStdString(pdf.string()));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);
  const Bitmap source = Uniform(400, 300);
  const TProcess engine = NeutralEngine(source);
  TPrinterLayout l;
  l.InfixStyle = 4;
  l.AutoOrientation = false;
  l.OriginX = 300;
  l.OriginY = 200;
  l.LongSide = 1200;
  const TPagePlan plan = PlanPage(l, ui::ReadPrinterPage(printer), 0, 400, 300, 300);
  for (int align : {0, 1, 2}) {
    ui::TPrintItem item;
    TPrintParameters& p = item.Params;
    p.Source = &source;
    p.Engine = &engine;
    p.Page = plan.Page;
    p.MmPerPixel = plan.MmPerPixel;
    p.Placement = plan.Placement;
    p.CaptionOn = true;
    p.CaptionText = "[Filename]\\CR\\Zweite Zeile\\CR\\";
    p.CaptionFont = "DejaVu Sans,12,0000,$00000000";
    p.CaptionAlign = align;
    item.Info.FileName = "bild.jpg";
    ui::PrintPictures(printer, {item});
    const QImage printed = test::RenderPdfPage(pdf, 1, dir.Path());
    const TCaptionOut caption = ui::LayoutPrintCaption(p, item.Info);
    ASSERT_EQ(caption.Lines.size(), 2u);  // the empty last line is dropped
    // Two lines of dark text below the picture, none above or beside it.
    const Rect below{0, 200 + 900, 2100, 2970};
    EXPECT_EQ(test::DarkBands(printed, below), 2) << align;
    const auto text = test::ColourBox(printed, qRgb(0, 0, 0), 100, below);
    ASSERT_TRUE(text);
    EXPECT_NEAR(text->top, caption.Top, 0.4 * caption.FontHeight) << align;
    EXPECT_LT(text->bottom, caption.Top + caption.Height);
    EXPECT_EQ(test::DarkBands(printed, {0, 0, 2100, 200 + 900}), 0);
    // Left starts at the picture's left edge, right ends at its right edge, centred between them.
    if (align == 0) {
      EXPECT_NEAR(text->left, 300, 10);
    } else if (align == 1) {
      EXPECT_NEAR(text->right, 300 + 1200, 10);
    } else {
      EXPECT_NEAR((text->left + text->right) / 2.0, 300 + 600, 10);
    }
  }
}

TEST(PdfPrintCaption, SeveralPicturesMakeOneFileWithEachCopyOnItsPage) {
  TempDir dir;
  const auto pdf = dir / "list.pdf";
  QPrinter printer(QPrinter::HighResolution);
  ui::SelectPrinter(printer, ui::PdfPrinterName(), QString::fromStdString(pdf.string()));
  printer.setPageSize(QPageSize(QPageSize::A4));
  const Bitmap wide = Uniform(600, 400), tall = Uniform(300, 500);
  const TProcess engine = NeutralEngine(wide);
  std::vector<ui::TPrintItem> items;
  for (const Bitmap* b : {&wide, &tall}) {
    TPrinterLayout l;
    l.InfixStyle = 1;
    l.Copies = b == &wide ? 2 : 1;
    const TPagePlan plan = PlanPage(l, TPrinterPage{}, 0, b->Width(), b->Height(), 300);
    ui::TPrintItem item;
    item.Params.Source = b;
    item.Params.Engine = &engine;
    item.Params.Orientation = plan.Orientation;
    item.Params.Copies = l.Copies;
    item.Params.Page = plan.Page;
    item.Params.MmPerPixel = plan.MmPerPixel;
    item.Params.Placement = plan.Placement;
    items.push_back(item);
  }
  ui::PrintPictures(printer, items);
  EXPECT_EQ(test::ReadPdfInfo(pdf).pages, 3);
  // The third page is the tall picture in portrait.
  const QImage third = test::RenderPdfPage(pdf, 3, dir.Path());
  EXPECT_NEAR(third.width(), 2100, 1);
  const QImage first = test::RenderPdfPage(pdf, 1, dir.Path());
  EXPECT_NEAR(first.width(), 2970, 1);
}

}  // namespace
}  // namespace kv
