// The main window's filter files of the current picture: "Zugehörige Filter-Datei öffnen" with
// one item per belonging file, the chooser dialog, and filter files that come from outside.
#include <QAction>
#include <QMenu>
#include <filesystem>

#include "files/FilterFile.h"
#include "files/Metadata.h"
#include "ui/main/FilterFileChooser.h"
#include "ui/main/MainWindow.h"

namespace kv::ui {

namespace fs = std::filesystem;

// The chooser for `names` of the current picture: the chosen name (after renames), empty when the
// user loads none.
std::string MainWindow::ChooseBelongingFilterFile(const std::vector<std::string>& names) {
  const TDocument& d = *document_;
  QImage thumbnail;
  if (d.Picture) {
    const Bytes jpeg = ExifThumbnail(d.Picture->Metadata.exif);
    if (!jpeg.empty()) thumbnail = QImage::fromData(jpeg.data(), static_cast<int>(jpeg.size()));
  }
  // Without a thumbnail in the file, one is made from the reduced picture.
  if (thumbnail.isNull() && !d.OrigBitmap.Empty() && d.OrigBitmap.Width() > 8)
    thumbnail = QImage(d.OrigBitmap.Data(), d.OrigBitmap.Width(), d.OrigBitmap.Height(),
                       static_cast<qsizetype>(d.OrigBitmap.Stride()), QImage::Format_BGR888)
                    .scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  TkvfOpenDlg dialog(d.CurrentFile(), names, thumbnail, this);
  const bool accepted = runFilterChooser ? runFilterChooser(dialog) : dialog.exec() == QDialog::Accepted;
  return accepted ? dialog.SelectedName() : std::string();
}

void MainWindow::RebuildBelongingMenu() {
  QMenu* menu = commands_.Menu("file/belonging");
  for (QAction* a : belongingActions_) {
    menu->removeAction(a);
    a->deleteLater();
  }
  belongingActions_.clear();
  const TDocument& d = *document_;
  std::vector<std::string> names;
  if (d.PictureLoaded && !d.NoOriginal && d.Picture) names = BelongingFilterFiles(d.Picture->FileName);
  if (!names.empty()) belongingActions_.push_back(menu->addSeparator());
  for (size_t i = 0; i < names.size(); ++i) {
    auto* item = menu->addAction(QStringLiteral("%1: %2").arg(i + 1).arg(QString::fromStdString(names[i])));
    const fs::path file = d.Picture->FileName.parent_path() / names[i];
    connect(item, &QAction::triggered, this, [this, file] {
      document_->OpenFilterFile(file, false);
      RefreshMenus();
    });
    belongingActions_.push_back(item);
  }
  if (QAction* submenu = commands_.MenuAction("file/belonging"))
    submenu->setEnabled(submenu->isEnabled() && !names.empty());
}

// The chooser on the current picture's files; the chosen one is read as the picture's own.
void MainWindow::ChooseAndOpenBelonging() {
  const TDocument& d = *document_;
  if (!d.PictureLoaded || d.NoOriginal || !d.Picture) return;
  const std::vector<std::string> names = BelongingFilterFiles(d.Picture->FileName);
  if (names.empty()) return;
  const std::string chosen = ChooseBelongingFilterFile(names);
  if (!chosen.empty()) document_->OpenFilterFile(d.Picture->FileName.parent_path() / chosen, false);
}

// A filter file dropped on the window or handed over: with a picture open it is applied to it
// from outside; without one it opens the picture it names.
void MainWindow::OpenFilterFileFromOutside(const QString& path) {
  if (document_->PictureLoaded) document_->OpenFilterFile(path.toStdString(), true);
  else OpenPath(path);
  RefreshMenus();
}

void MainWindow::BindFilterFileCommands() {
  BindCommand("filterfile.chooser", [this] { ChooseAndOpenBelonging(); });
  // The submenu lists the files each time the file menu opens.
  connect(commands_.Menu("file"), &QMenu::aboutToShow, this, [this] { RebuildBelongingMenu(); });
}

}  // namespace kv::ui
