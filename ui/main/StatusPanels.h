#pragma once
// The row of status panels at the bottom of the main window: the save state, the size with its
// aspect tag and the zoom, and the camera data of the metadata report. Each panel is as wide as
// its text; a panel that would not fit whole into the row is hidden with all after it, so that
// no text is ever cut and the row never makes the window wider than the screen.
#include <QLabel>
#include <QWidget>
#include <vector>

namespace kv::ui {

class TStatusPanels : public QWidget {
 public:
  TStatusPanels(int count, QWidget* parent = nullptr);

  QLabel* Panel(int index) const { return panels_.at(size_t(index)); }
  int Count() const { return static_cast<int>(panels_.size()); }
  // An empty text leaves the panel out.
  void SetText(int index, const QString& text);
  QString Text(int index) const { return Panel(index)->text(); }
  // Whether the panel shows its whole text (tests and the screenshots look at this).
  bool Shown(int index) const { return Panel(index)->isVisibleTo(this); }
  // The width the panel takes for its text.
  int PanelWidth(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Place();

  std::vector<QLabel*> panels_;
};

}  // namespace kv::ui
