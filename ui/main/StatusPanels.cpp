#include "ui/main/StatusPanels.h"

#include <algorithm>

namespace kv::ui {

namespace {
constexpr int kGap = 2;  // between two panels
}

TStatusPanels::TStatusPanels(int count, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StatusPanels"));
  for (int i = 0; i < count; ++i) {
    auto* panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->hide();
    panels_.push_back(panel);
  }
  // The row takes what the status bar leaves; its own panels decide what fits.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

int TStatusPanels::PanelWidth(int index) const {
  const QLabel* panel = Panel(index);
  // The label's own hint covers frame and indent; a few pixels more keep the text off the frame.
  return panel->sizeHint().width() + 4;
}

void TStatusPanels::SetText(int index, const QString& text) {
  Panel(index)->setText(text);
  Place();
  updateGeometry();
}

QSize TStatusPanels::sizeHint() const {
  int width = 0, height = 0;
  for (int i = 0; i < Count(); ++i) {
    height = std::max(height, Panel(i)->sizeHint().height());
    if (!Text(i).isEmpty()) width += PanelWidth(i) + kGap;
  }
  return {width, height};
}

QSize TStatusPanels::minimumSizeHint() const { return {0, sizeHint().height()}; }

void TStatusPanels::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Place();
}

void TStatusPanels::Place() {
  int x = 0;
  bool full = false;
  for (int i = 0; i < Count(); ++i) {
    QLabel* panel = Panel(i);
    const int w = PanelWidth(i);
    if (panel->text().isEmpty() || full || x + w > width()) {
      full = full || !panel->text().isEmpty();
      panel->hide();
      continue;
    }
    panel->setGeometry(x, 0, w, height());
    panel->show();
    x += w + kGap;
  }
}

}  // namespace kv::ui
