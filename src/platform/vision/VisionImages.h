#pragma once

// Conversions between the frames the program passes around and OpenCV's images and boxes.

#include <QImage>
#include <QRectF>

#include <opencv2/core.hpp>

namespace zb::vision {

// 8-bit BGR copy of any QImage.
cv::Mat bgrImage(const QImage& image);

// A box normalised to a w × h image with the origin at the bottom left → whole pixels (top-left
// origin), clipped to the image. Empty when nothing is left.
cv::Rect pixelBox(const QRectF& box, int w, int h);
// The reverse: pixels (top-left origin) → normalised, bottom-left origin.
QRectF normalisedBox(const cv::Rect2d& box, int w, int h);

} // namespace zb::vision
