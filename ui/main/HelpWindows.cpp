/*
 * Finds a help file in the program's folder or in the installed share folder, and shows the RTF
 * readme as HTML in a browser that is its own top-level window and deletes itself when closed. Esc
 * closes that window, and each wheel notch scrolls it by a fixed 20 pixels.
 */
#include "ui/main/HelpWindows.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <fstream>
#include <sstream>

#include "files/RtfText.h"

namespace kv::ui {

namespace fs = std::filesystem;

namespace {
// The readme is a few pages; a larger file is not ours.
constexpr std::uintmax_t kMaxReadmeBytes = 4u << 20;
constexpr int kWheelStepPixels = 20;
}  // namespace

fs::path FindHelpFile(const std::string& name) {
  const fs::path program = QCoreApplication::applicationDirPath().toStdString();
  std::error_code ec;
  // The program folder is tried before ../share/kelvano; errors land in ec, so an unreadable
  // folder counts as not found.
  for (const fs::path& folder : {program, program / ".." / "share" / "kelvano"}) {
    const fs::path file = folder / name;
    // lexically_normal removes the ".." from the returned path.
    if (fs::is_regular_file(file, ec)) return file.lexically_normal();
  }
  return {};
}

ReadmeWindow::ReadmeWindow(const fs::path& file, QWidget* parent) : QTextBrowser(parent) {
  setWindowFlag(Qt::Window);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Kelvano:    readme"));
  setOpenExternalLinks(true);
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  std::ifstream in(file, std::ios::binary);
  // An unknown size, a stream that did not open, or a file over 4 MiB shows the German notice
  // instead of the text.
  if (ec || !in || size > kMaxReadmeBytes) {
    setPlainText(QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(QString::fromStdString(file.string())));
  } else {
    std::ostringstream text;
    text << in.rdbuf();
    setHtml(QString::fromStdString(RtfToHtml(text.str())));
  }
  move(220, 100);
  resize(720, 640);
}

void ReadmeWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QTextBrowser::keyPressEvent(event);
}

void ReadmeWindow::wheelEvent(QWheelEvent* event) {
  // Wheel deltas come in steps of 120 per notch, so a smaller delta such as 60 gives 0 and goes to
  // the default scrolling, while 240 scrolls 40 pixels up.
  const int notches = event->angleDelta().y() / 120;
  if (notches == 0) return QTextBrowser::wheelEvent(event);
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() - notches * kWheelStepPixels);
  event->accept();
}

}  // namespace kv::ui
