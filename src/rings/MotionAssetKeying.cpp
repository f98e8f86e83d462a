#include "rings/MotionAssets.h"

#include "model/Localization.h"
#include "render/RenderError.h"

#include <algorithm>
#include <cmath>

namespace zb::MotionAssets {

namespace {

// Green this far above the stronger of red and blue still counts as the subject's own colour;
// over the next 0.24 the pixel fades out.
constexpr double kKeyStart = 0.035;
constexpr double kKeyWidth = 0.24;
// Green left on kept pixels above red and blue (the rest is spill from the screen).
constexpr double kSpill = 0.09;
// Pixels at or below this alpha byte are keying dust, not part of the subject's outline.
constexpr int kVisibleAlpha = 18;
constexpr int kBoundsMargin = 4;

// The integer part of a channel value; the small allowance keeps values that are whole numbers
// up to rounding (an untouched channel, divided and multiplied back) from losing a step.
int channel(double v) {
    return static_cast<int>(std::clamp(v + 1e-9, 0.0, 255.0));
}

QRgb keyed(QRgb p) {
    const int alpha = qAlpha(p);
    if (alpha == 0) return p;
    const double a = alpha / 255.0;
    const double r = qRed(p) / 255.0 / a, g = qGreen(p) / 255.0 / a, b = qBlue(p) / 255.0 / a;
    const double m = std::max(r, b);
    const double o = std::clamp((g - m - kKeyStart) / kKeyWidth, 0.0, 1.0);
    const double s = o * o * (3 - 2 * o);
    const double k = (1 - s) * a;
    return qRgba(channel(r * k * 255), channel(std::min(m + kSpill, g) * k * 255), channel(b * k * 255),
                 channel(k * 255));
}

} // namespace

KeyedFrame key(const QImage& frame, bool removeGreen) {
    if (frame.isNull()) throw RenderError(L10n::text("素材の背景除去に失敗しました"));
    QImage image = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw RenderError(L10n::text("素材の背景除去に失敗しました"));

    int minX = image.width(), minY = image.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = row[x];
            if (removeGreen && qAlpha(p) != 0) {
                if (qAlpha(p) == 255) {
                    // Opaque pixels need no unpremultiplying, and most lie clearly on one side
                    // of the key: green at most 8/255 above red and blue stays as it is (under
                    // 0.035), 71/255 or more above is screen (over 0.275).
                    const int over = qGreen(p) - std::max(qRed(p), qBlue(p));
                    if (over >= 71)
                        p = 0;
                    else if (over > 8)
                        p = keyed(p);
                } else {
                    p = keyed(p);
                }
                row[x] = p;
            }
            if (qAlpha(p) > kVisibleAlpha) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first >= 0) {
            minX = std::min(minX, first);
            maxX = std::max(maxX, last);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    QRect bounds;
    if (maxX >= 0) {
        const int x0 = std::max(0, minX - kBoundsMargin), y0 = std::max(0, minY - kBoundsMargin);
        const int x1 = std::min(maxX + kBoundsMargin, image.width() - 1);
        const int y1 = std::min(maxY + kBoundsMargin, image.height() - 1);
        bounds = QRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }
    return {std::move(image), bounds};
}

} // namespace zb::MotionAssets
