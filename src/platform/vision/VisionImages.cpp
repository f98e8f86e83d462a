/*
 * Translates pictures and boxes between Qt and OpenCV, with the two box functions flipping the y
 * axis in opposite directions.
 */
#include "platform/vision/VisionImages.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace zb::vision {

cv::Mat bgrImage(const QImage& image) {
    // Must outlive the conversion below: wrapped only points at these pixels, while cvtColor
    // writes the result into memory of its own.
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied ||
                                  image.format() == QImage::Format_ARGB32 ||
                                  image.format() == QImage::Format_RGB32
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    // 32-bit Qt pixels are B, G, R, A in memory on little-endian machines.
    const cv::Mat wrapped(source.height(), source.width(), CV_8UC4, const_cast<uchar*>(source.constBits()),
                          std::size_t(source.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(wrapped, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

cv::Rect pixelBox(const QRectF& box, int w, int h) {
    const double left = std::floor(box.left() * w);
    // With y up, QRectF's top() is the box's lower edge. For top() 0.25, height 0.5 and h = 100,
    // rows 25 to 75 result; floor and ceil round outwards.
    const double top = std::floor((1 - box.top() - box.height()) * h);
    const double right = std::ceil((box.left() + box.width()) * w);
    const double bottom = std::ceil((1 - box.top()) * h);
    // A NaN or infinity in one edge carries into the sum, and converting it to int would be
    // undefined.
    if (!std::isfinite(left + top + right + bottom)) return {};
    const cv::Rect rect(int(left), int(top), int(right - left), int(bottom - top));
    return rect & cv::Rect(0, 0, w, h);
}

QRectF normalisedBox(const cv::Rect2d& box, int w, int h) {
    return QRectF(box.x / w, 1 - (box.y + box.height) / h, box.width / w, box.height / h);
}

} // namespace zb::vision
