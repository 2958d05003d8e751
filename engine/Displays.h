#pragma once
// The small displays beside the picture, drawn with QPainter into an image the size of the
// window's paint box: the input and output histograms and the hue strips of the spectral
// selection and of the toning.
#include <QImage>

#include "engine/Process.h"

namespace kv {

// The processed histogram grows upwards from the middle, the original one downwards; with
// `threeChannel` the output is drawn as three channel lines instead, with `boost` as square roots.
void PaintHistogram(const TProcess& engine, QImage& box, bool threeChannel, bool boost);

void PaintSpectrumStrip(QImage& box, bool spInvert, int spWidth, int spTrans, float spHue);
void PaintToningStrip(QImage& box, int spTrans, float toneWhiteHue, float toneBlackHue);

}  // namespace kv
