/*
 * Draws the pipette cursor and a small pick marker, and places that marker over a picture widget
 * at a given picture pixel. The marker is a child QLabel of the picture widget, created on the
 * first show and found again by its object name, so each picture widget has at most one marker
 * that show, hide and the centre query share. Picture pixels map to widget pixels by the ratio of
 * widget size to picture size.
 */
#include "ui/main/PickMarker.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace kv::ui {

namespace {

// The object name by which all three functions find the same marker label among the picture's
// children.
const char* const kMarkerName = "kvPickMarker";

// A ring with a cross, black and white so that it shows on any picture.
QPixmap MarkerPixmap() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 3));
  // The black 3-pixel ring goes first and the 1-pixel white ring over it, leaving black on each
  // side of the white.
  painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  painter.setPen(QPen(Qt::white, 1));
  painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  // The four arms run from the edges to 3 pixels short of the centre at 8, leaving the middle
  // open.
  painter.drawLine(QPointF(8, 0), QPointF(8, 5));
  painter.drawLine(QPointF(8, 11), QPointF(8, 16));
  painter.drawLine(QPointF(0, 8), QPointF(5, 8));
  painter.drawLine(QPointF(11, 8), QPointF(16, 8));
  return pixmap;
}

}  // namespace

QCursor PipetteCursor() {
  // A dropper: its tip, the hot spot, at the lower left.
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(2, 22), QPointF(15, 9));
  painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(2, 22), QPointF(15, 9));
  painter.setBrush(Qt::black);
  painter.setPen(QPen(Qt::white, 1));
  painter.drawEllipse(QRectF(13, 3, 8, 8));
  // The hot spot (1, 22) sits at the thin end of the drawn line at (2, 22).
  return QCursor(pixmap, 1, 22);
}

void ShowPickMarker(QWidget* picture, QPoint point, QSize pictureSize) {
  // An empty picture size would divide by zero below.
  if (!picture || pictureSize.isEmpty()) return;
  auto* marker = picture->findChild<QLabel*>(QString::fromLatin1(kMarkerName));
  if (!marker) {
    marker = new QLabel(picture);
    marker->setObjectName(QString::fromLatin1(kMarkerName));
    marker->setPixmap(MarkerPixmap());
    marker->setFixedSize(16, 16);
    // Clicks pass through the marker to the picture, so a click on it still picks.
    marker->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // The + 0.5 aims at the pixel's middle: point x 10 of a 200-wide picture shown 400 wide gives
  // 21, and the move to 13 centres the 16-pixel label there.
  const double x = (point.x() + 0.5) * picture->width() / pictureSize.width();
  const double y = (point.y() + 0.5) * picture->height() / pictureSize.height();
  marker->move(static_cast<int>(x) - 8, static_cast<int>(y) - 8);
  marker->show();
  marker->raise();
}

void HidePickMarker(QWidget* picture) {
  if (!picture) return;
  if (auto* marker = picture->findChild<QLabel*>(QString::fromLatin1(kMarkerName))) marker->hide();
}

QPoint PickMarkerCentre(const QWidget* picture) {
  const auto* marker = picture ? picture->findChild<const QLabel*>(QString::fromLatin1(kMarkerName)) : nullptr;
  if (!marker || marker->isHidden()) return {-1, -1};
  // QRect::center rounds down: a label at 13 spans 13 to 28 and reports 20, so the + 1 gives back
  // 21.
  return marker->geometry().center() + QPoint(1, 1);
}

}  // namespace kv::ui
