#pragma once
// What the pipettes show on the picture: their cursor, and the marker left where a pipette took
// its value.
#include <QCursor>
#include <QPoint>
#include <QSize>

class QWidget;

namespace kv::ui {

// The cursor over the picture while a pipette is armed.
QCursor PipetteCursor();
// Shows the 16 x 16 marker centred on `point` (pixels of a picture of `pictureSize` shown in
// `picture`); it stays until the next pick or until hidden.
void ShowPickMarker(QWidget* picture, QPoint point, QSize pictureSize);
void HidePickMarker(QWidget* picture);
// The marker's centre in the widget, for tests; (-1, -1) while hidden.
QPoint PickMarkerCentre(const QWidget* picture);

}  // namespace kv::ui
