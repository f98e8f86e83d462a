#pragma once

// Screenshots checked by a few pixels, and kept for a person to look at.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

class QSlider;

namespace zb::test {

// Whether every channel of `a` lies within `tolerance` of `b`'s.
bool nearColor(const QColor& a, const QColor& b, int tolerance);
// How many pixels of `area` (clipped to the image) show `color` within `tolerance`.
int countShowing(const QImage& image, const QRect& area, const QColor& color, int tolerance);
// Saves `image` as `name` (with its extension) in the folder ZB_SHOT_DIR names, when it is set.
void keepShot(const QImage& image, const QString& name);
// The middle of a slider's knob, where a press grabs it.
QPoint sliderKnob(const QSlider* slider);

} // namespace zb::test
