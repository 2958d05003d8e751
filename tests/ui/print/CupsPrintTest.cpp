// Printing through CUPS: a private print server (its own configuration, spool and socket in the
// test's folder) with a queue of the cups-pdf driver; the PDF file that comes out of the queue is
// read back. The cups-pdf backend takes its output folder only from a configuration file in
// /etc/cups named after the queue, so the test writes one under a name of its own and removes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QThread>
#include <fstream>

#include "../../files/Fixtures.h"
#include "PdfPage.h"
#include "filter/FilterSet.h"
#include "ui/print/Printer.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before the next step reads it or hands it to the server.
void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// Each test gets its own cupsd, started in SetUp and stopped in TearDown, and TearDown removes the
// per-queue cups-pdf configuration that SetUp wrote under /etc/cups.
class CupsServer : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.Path();
    // The process id keeps the queue name, and with it the file in /etc/cups, apart from other
    // test processes running at the same time; pid 4321 gives queue kvtest4321 and file
    // cups-pdf-kvtest4321.conf.
    queue_ = "kvtest" + std::to_string(::getpid());
    for (const char* sub : {"conf", "spool", "tmp", "cache", "state", "log", "out", "pdfspool"})
      fs::create_directories(root_ / sub);
    // Filters run as the server's unprivileged user; they must reach the spool. Only the test's
    // own folder is opened for them; the folders above it must already allow passing through.
    for (fs::path p = root_.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
      ASSERT_NE(fs::status(p).permissions() & fs::perms::others_exec, fs::perms::none)
          << p << " cannot be passed by the print service's user; run with TMPDIR elsewhere";
    // Adding execute for group and others lets the server's user pass through the test folder into
    // its subfolders; the owner's own rights stay as they were.
    fs::permissions(root_, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    // Everyone gets read, write and execute on tmp because filters running as another user keep
    // their temporary files there.
    fs::permissions(root_ / "tmp", fs::perms::all, fs::perm_options::add);
    socket_ = root_ / "cups.sock";
    // The server listens only on the socket in the test folder, with the web interface and
    // browsing off, and allows every request under / so lpadmin can add the queue.
    WriteText(root_ / "conf/cupsd.conf", "Listen " + socket_.string() +
                                             "\nLogLevel info\nWebInterface No\nBrowsing No\n"
                                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    WriteText(root_ / "conf/cups-files.conf",
              "ServerRoot " + (root_ / "conf").string() + "\nRequestRoot " + (root_ / "spool").string() +
                  "\nTempDir " + (root_ / "tmp").string() + "\nCacheDir " + (root_ / "cache").string() +
                  "\nStateDir " + (root_ / "state").string() + "\nErrorLog " + (root_ / "log/error_log").string() +
                  "\nAccessLog " + (root_ / "log/access_log").string() + "\nPageLog " +
                  (root_ / "log/page_log").string() + "\nSandboxing Relaxed\n");
    // Set before the write, so TearDown removes the file even if a later step of SetUp fails.
    pdfConf_ = fs::path("/etc/cups") / ("cups-pdf-" + queue_ + ".conf");
    WriteText(pdfConf_, "Out " + (root_ / "out").string() + "\nAnonDirName " + (root_ / "out").string() +
                            "\nSpool " + (root_ / "pdfspool").string() + "\n");
    // The write itself reports nothing, so only this check shows whether it worked.
    ASSERT_TRUE(fs::exists(pdfConf_)) << "cannot write " << pdfConf_ << " (the test needs root)";

    cupsd_.setProgram(QStringLiteral("/usr/sbin/cupsd"));
    // -f keeps cupsd in the foreground so QProcess tracks it and can stop it; -c and -s name the
    // two configuration files written above.
    cupsd_.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), QString::fromStdString((root_ / "conf/cupsd.conf").string()),
                         QStringLiteral("-s"), QString::fromStdString((root_ / "conf/cups-files.conf").string())});
    cupsd_.setProcessChannelMode(QProcess::ForwardedChannels);
    cupsd_.start();
    ASSERT_TRUE(cupsd_.waitForStarted(10000)) << "cupsd did not start";
    // The socket may appear some time after the process starts; this waits at most 200 × 50 ms =
    // 10 s.
    for (int i = 0; i < 200 && !fs::exists(socket_); ++i) QThread::msleep(50);
    ASSERT_TRUE(fs::exists(socket_)) << "cupsd made no socket; see " << root_ / "log/error_log";
    QProcess lpadmin;
    // The queue is added on the private server given by -h, enabled and accepting jobs (-E), with
    // the cups-pdf device for this queue and the cups-pdf PPD.
    lpadmin.start(QStringLiteral("/usr/sbin/lpadmin"),
                  {QStringLiteral("-h"), QString::fromStdString(socket_.string()), QStringLiteral("-p"),
                   QString::fromStdString(queue_), QStringLiteral("-E"), QStringLiteral("-v"),
                   QString::fromStdString("cups-pdf:/" + queue_), QStringLiteral("-P"),
                   QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")});
    ASSERT_TRUE(lpadmin.waitForFinished(30000));
    ASSERT_EQ(lpadmin.exitCode(), 0) << lpadmin.readAllStandardError().toStdString();
    // Every CUPS call of this process goes to the private server.
    setenv("CUPS_SERVER", socket_.c_str(), 1);
  }

  void TearDown() override {
    // When SetUp failed before starting cupsd, the process is not running and this is skipped;
    // otherwise it is asked to end, and killed after 10 s.
    if (cupsd_.state() != QProcess::NotRunning) {
      cupsd_.terminate();
      if (!cupsd_.waitForFinished(10000)) {
        cupsd_.kill();
        cupsd_.waitForFinished(5000);
      }
    }
    std::error_code ec;
    // The error_code form throws nothing when the file was never written.
    fs::remove(pdfConf_, ec);
  }

  // The first PDF file in the output folder once the queue has written it.
  std::optional<fs::path> WaitForOutput() {
    // Up to 1200 × 100 ms = 2 minutes; a PDF counts only once lpstat lists no open job, so a file
    // still being written is not returned.
    for (int i = 0; i < 1200; ++i) {
      for (const auto& e : fs::directory_iterator(root_ / "out"))
        if (e.path().extension() == ".pdf" && !JobsPending()) return e.path();
      QThread::msleep(100);
    }
    return std::nullopt;
  }
  bool JobsPending() {
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-h"), QString::fromStdString(socket_.string()),
                                            QStringLiteral("-o"), QString::fromStdString(queue_)});
    lpstat.waitForFinished(10000);
    // Any line from lpstat -o means a job is still queued; output that is empty after trimming
    // counts as none pending.
    return !lpstat.readAllStandardOutput().trimmed().isEmpty();
  }

  // Declared before cupsd_, so it is destroyed after cupsd_.
  TempDir dir_;
  fs::path root_, socket_, pdfConf_;
  std::string queue_;
  QProcess cupsd_;
};

TEST_F(CupsServer, PictureGoesThroughTheQueueToThePdfPrinter) {
  const QString queue = QString::fromStdString(queue_);
  // PrinterNames sees the queue only because CUPS_SERVER now points at the private server.
  ASSERT_TRUE(ui::PrinterNames().contains(queue));
  QPrinter printer(QPrinter::HighResolution);
  ui::SelectPrinter(printer, queue);
  ASSERT_EQ(ui::SelectedPrinterName(printer), queue);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);
  const TPrinterPage page = ui::ReadPrinterPage(printer);
  // Tenths of a millimetre: A4 is 210 × 297 mm.
  EXPECT_EQ(page.PaperWidth, 2100);
  EXPECT_EQ(page.PaperHeight, 2970);

  Bitmap source(600, 400);
  source.Fill(200, 40, 40);
  TProcess engine;
  engine.LoadFromFilterSet(DefaultFilterSet());
  engine.SetCentre(600, 400, 0, true);
  TPrinterLayout l;
  // Mode 4 places the picture by origin and long side, the user-defined case of the layout tests.
  l.InfixStyle = 4;
  l.AutoOrientation = false;
  // Origin 30 mm and 40 mm from the top left; a long side of 120 mm makes the 600 × 400 picture
  // 120 × 80 mm.
  l.OriginX = 300;
  l.OriginY = 400;
  l.LongSide = 1200;
  const TPagePlan plan = PlanPage(l, page, 0, 600, 400, 300);
  ui::TPrintItem item;
  TPrintParameters& p = item.Params;
  p.Source = &source;
  p.Engine = &engine;
  // Two copies in one job, so the PDF must have two pages.
  p.Copies = 2;
  p.Page = plan.Page;
  p.Title = "cups.jpg";
  p.MmPerPixel = plan.MmPerPixel;
  p.Placement = plan.Placement;
  ui::PrintPictures(printer, {item});

  const auto out = WaitForOutput();
  ASSERT_TRUE(out) << "no PDF from the queue; see " << root_ / "log/error_log";
  const auto info = test::ReadPdfInfo(*out);
  EXPECT_EQ(info.pages, 2);
  // A4 in points: 210 / 25.4 × 72 ≈ 595.28 and 297 / 25.4 × 72 ≈ 841.89.
  EXPECT_NEAR(info.widthPt, 595.276, 1);
  EXPECT_NEAR(info.heightPt, 841.89, 1);
  // Page 2 is rendered to check that the second copy is placed like the first.
  const QImage printed = test::RenderPdfPage(*out, 2, dir_.Path());
  const auto box = test::ColourBox(printed, qRgb(200, 40, 40), 45);
  ASSERT_TRUE(box);
  // At 254 dpi one pixel is 0.1 mm, so the origin of 300 and 400 tenths lands at pixel 300, 400
  // and the 120 × 80 mm picture spans 1200 × 800 pixels.
  EXPECT_NEAR(box->left, 300, 2);
  EXPECT_NEAR(box->top, 400, 2);
  EXPECT_NEAR(box->Width(), 1200, 2);
  EXPECT_NEAR(box->Height(), 800, 2);
}

}  // namespace
}  // namespace kv
