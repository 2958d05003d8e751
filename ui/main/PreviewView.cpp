#include "ui/main/PreviewView.h"

#include <QPainter>
#include <QResizeEvent>

namespace kv::ui {

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
  setPalette(p);
  setMinimumSize(200, 150);
}

void PreviewView::SetImage(QImage image) {
  image_ = std::move(image);
  update();
}

void PreviewView::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  QSize size = image_.size();
  if (size.width() > width() || size.height() > height()) size.scale(this->size(), Qt::KeepAspectRatio);
  const QRect target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image_);
}

void PreviewView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit resized(event->size().width(), event->size().height());
}

}  // namespace kv::ui
