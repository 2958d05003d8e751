#pragma once
// "Hintergrund-Helligkeit": the grey of the window's background around the picture.
#include <QDialog>

class QLabel;
class QSlider;

namespace kv::ui {

class TBGColorDialog : public QDialog {
  Q_OBJECT
 public:
  // `grey` is the level the slider starts at; `standard` the level of "Standard".
  TBGColorDialog(int grey, int standard, QWidget* parent = nullptr);
  int Grey() const;
  void SetGrey(int grey);

 private:
  void Show(int grey);
  QSlider* slider_ = nullptr;
  QLabel* number_ = nullptr;
  QWidget* sample_ = nullptr;
};

// The grey level of a colour: (R + G + B) / 3.
int GreyLevel(const QColor& colour);

}  // namespace kv::ui
