#include "rings/MotionAssets.h"

#include "model/Localization.h"
#include "render/RenderError.h"

#include <QImage>

#include <algorithm>

namespace zb::MotionAssets {

namespace {

// How far green must stand above the stronger of red and blue before a pixel starts to turn
// transparent, and where it is gone completely; between the two the edge stays soft.
constexpr int kKeyStart = 24;
constexpr int kKeyEnd = 72;

} // namespace

QImage key(const QImage& frame, bool removeGreen) {
    if (frame.isNull()) throw RenderError(L10n::text("素材の背景除去に失敗しました"));
    QImage keyed = frame.convertToFormat(QImage::Format_ARGB32);
    if (keyed.isNull()) throw RenderError(L10n::text("素材の背景除去に失敗しました"));
    if (removeGreen) {
        for (int y = 0; y < keyed.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
            for (int x = 0; x < keyed.width(); ++x) {
                const QRgb p = row[x];
                const int r = qRed(p), g = qGreen(p), b = qBlue(p);
                const int other = std::max(r, b);
                const int excess = g - other;
                if (excess <= kKeyStart) continue;
                const int keep = excess >= kKeyEnd ? 0 : 255 * (kKeyEnd - excess) / (kKeyEnd - kKeyStart);
                // The remaining edge loses its green cast (spill) as well.
                row[x] = qRgba(r, other, b, qAlpha(p) * keep / 255);
            }
        }
    }
    return keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace zb::MotionAssets
