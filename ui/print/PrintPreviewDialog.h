#pragma once
// "Druck-Vorschau": the chosen printer's paper with its margins, a to-scale preview of the
// processed picture and its caption, the controls of one print layout, the list of pictures to
// print, and "Drucken".
#include <QDialog>
#include <QImage>
#include <QPrinter>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/Bitmap.h"
#include "engine/PictureInfo.h"
#include "engine/Process.h"
#include "files/PrintLayout.h"
#include "files/PrintPage.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace kv::ui {

class PaperView;

class PrintPreviewDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PrintPreviewDialog(QWidget* parent = nullptr);
  ~PrintPreviewDialog() override;

  // At the main window's first activation: the parameters that added pictures are printed with.
  void TakeSnapshot(const TProcess& engine);
  // The current picture of the main window; the pointers must stay valid while the dialog shows.
  void Prepare(const std::filesystem::path& folder, const std::string& fileName, const TPictureInfo& info,
               double dpi, const Bitmap* full, const Bitmap* reduced, const TProcess* engine);
  // The steps of each opening (lists refilled, default layout at the first, preview rendered).
  void Open();
  void FitToScreen();
  // Open, then modal.
  int Run();

  TPrinterLayout DefaultLayout = StandardPrintLayout();
  TPrinterLayoutList Layouts;
  // Where output to the PDF printer goes; when empty a file dialog asks.
  QString pdfFile;
  // Answers questions and shows messages for tests; when empty, message boxes are shown.
  std::function<bool(const QString&)> answerQuestion;
  QString lastMessage;

  // --- What the controls hold and do (tests drive these as a user would) ---
  TPrinterLayout LayoutFromControls() const;
  void ApplyLayout(const TPrinterLayout& layout);
  void SelectPrinter(const QString& name);
  void AddPictures(const QStringList& files);
  void RemoveAllPictures();
  void RemoveSelectedPicture();
  void SelectPicture(int row);
  void SaveLayoutAs(const QString& name);  // "Einstellungen speichern..." without the dialog
  void StoreAsDefault();                   // "Einstellungen als Vorgabe"
  void BackToDefault();                    // "Zurück zur Vorgabe"
  // "Drucken": false when nothing was printed.
  bool Print();

  int PictureCount() const;
  QString PrintButtonText() const;
  QString TotalPagesText() const;
  QString SizeText() const;
  bool WarningShown() const;
  QString LayoutListText() const;  // the selected entry of the layout list
  const TPrinterPage& Page() const { return page_; }
  const TPlacement& Placement() const { return placement_; }
  double MmPerPixel() const { return mmPerPixel_; }
  const TCaptionOut& PreviewCaption() const { return caption_; }
  double PreviewScale() const { return previewScale_; }
  QPrinter& Printer() { return printer_; }

  // Controls, for tests.
  QSpinBox *longSide = nullptr, *xPos = nullptr, *yPos = nullptr, *border = nullptr, *xOffset = nullptr,
           *yOffset = nullptr, *copies = nullptr;
  QCheckBox *autoRotate = nullptr, *centred = nullptr, *captionOn = nullptr, *sameLayout = nullptr;
  QRadioButton *portrait = nullptr, *landscape = nullptr;
  QRadioButton* modes[5] = {};
  QSlider* gamma = nullptr;
  QListWidget *captionLines = nullptr, *pictures = nullptr;
  QComboBox *printers = nullptr, *layoutList = nullptr;
  QRadioButton* aligns[3] = {};  // "Links", "Rechts", "Mitte"
  QPushButton *printButton = nullptr, *fontButton = nullptr;
  QString captionFont = QStringLiteral("Arial,18,0000,$00000000");

  // The preview picture as shown, and where it lies (screen pixels on the paper panel).
  const QImage& PreviewImage() const { return previewImage_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  struct Entry {
    TPicLayout Pic;  // empty file name: the current picture
    QString Shown;
  };
  friend class PaperView;

  QWidget* BuildControls();
  void Relayout();
  void ReadPage();
  void LoadSelectedSource();
  void RenderPreview();
  void FollowPictureOrientation();
  void SetOrientation(int orientation);
  void RefillLayoutList();
  void SelectMatchingLayout();
  void UpdatePrintButton();
  void EditCaption();
  void ChooseFont();
  void ManageLayouts();
  void SaveLayoutDialog();
  void SwitchToUserDefined();
  void Dragged(QPoint delta);
  void Wheel(int steps);
  void Message(const QString& text, bool error);
  void ResetOnClick(QWidget* label, std::function<void()> reset);
  int CurrentRow() const;
  // The picture source and its information for printing an entry.
  struct Source {
    std::shared_ptr<const Bitmap> Picture;
    std::shared_ptr<const TProcess> Engine;
    double Scale = 1, Dpi = 300;
    int Width = 0, Height = 0;
    std::string Title;
    TPictureInfo Info;
  };
  Source LoadSource(const Entry& entry, bool fullResolution) const;

  QPrinter printer_{QPrinter::HighResolution};
  std::vector<Entry> entries_;
  std::filesystem::path folder_;
  std::string currentName_;
  TPictureInfo currentInfo_;
  double dpi_ = 300;
  const Bitmap* full_ = nullptr;
  const Bitmap* reduced_ = nullptr;
  const TProcess* engine_ = nullptr;
  std::unique_ptr<TProcess> snapshot_;
  Bitmap previewSource_;
  TPictureInfo previewInfo_;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  double pictureDpi_ = 300;
  QImage previewImage_;
  TPrinterPage page_;
  TPlacement placement_;
  TOffset offset_;
  TCaptionOut caption_;
  double mmPerPixel_ = 1, previewScale_ = 0.1;
  bool warning_ = false;
  bool updatesSuppressed_ = false, firstShow_ = true;
  QString sizeText_;
  int orientation_ = 0;

  PaperView* paper_ = nullptr;
  QWidget* content_ = nullptr;  // paper and controls, inside the scroll area
  QLabel *paperSource_ = nullptr, *paperName_ = nullptr, *paperSize_ = nullptr, *printArea_ = nullptr,
         *margins_ = nullptr, *size_ = nullptr, *warningLabel_ = nullptr, *gammaValue_ = nullptr,
         *totalPages_ = nullptr;
  QLabel *xOffsetLabel_ = nullptr, *yOffsetLabel_ = nullptr;
  std::map<QObject*, std::function<void()>> resetters_;  // labels that reset a value when clicked
};

}  // namespace kv::ui
