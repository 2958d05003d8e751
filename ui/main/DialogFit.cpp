/*
 * Wraps a dialog's contents in a frameless scroll area with a fixed object name, and later sizes
 * the dialog from the scrolled body's size hint, capped by the screen's available area.
 * ScrollingBody must run first, because FitToScreen finds the scroll area only by that object
 * name. FitToScreen does nothing when there is no such area or it holds no widget.
 */
#include "ui/main/DialogFit.h"

#include <QDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace kv::ui {

namespace {
const char* const kScrollName = "kvDialogScroll";
}

QWidget* ScrollingBody(QDialog* dialog) {
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(QString::fromLatin1(kScrollName));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* body = new QWidget;
  scroll->setWidget(body);
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  return body;
}

void FitToScreen(QDialog* dialog) {
  auto* scroll = dialog->findChild<QScrollArea*>(QString::fromLatin1(kScrollName));
  if (!scroll || !scroll->widget()) return;
  QSize wanted = scroll->widget()->sizeHint();
  const QScreen* screen = dialog->screen();
  if (!screen) {
    dialog->resize(wanted);
    return;
  }
  const QRect room = screen->availableGeometry();
  // This leaves 48 pixels for the window frame, but the height never drops below 120, even on a
  // tiny screen.
  const int maxHeight = std::max(120, room.height() - 48);  // a title bar above
  // When the body will scroll vertically, the scroll bar takes width from the content. The width
  // grows by the bar's hint so that a horizontal bar is not needed as well.
  if (wanted.height() > maxHeight) wanted.rwidth() += scroll->verticalScrollBar()->sizeHint().width();
  wanted = QSize(std::min(wanted.width(), room.width()), std::min(wanted.height(), maxHeight));
  dialog->resize(wanted);
  // Keep it on the screen.
  QPoint at = dialog->pos();
  // Clamping keeps the resized dialog inside the available area. The inner max keeps the clamp
  // range valid when the dialog is wider or taller than the room, and the lower limit leaves a
  // further 40 pixels.
  at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - wanted.width())));
  at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - wanted.height() - 40)));
  dialog->move(at);
}

}  // namespace kv::ui
