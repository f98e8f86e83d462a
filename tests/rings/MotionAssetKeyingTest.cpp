/*
 * Feeds small synthetic frames to MotionAssets::key and checks both parts of the result, the keyed
 * image and the bounds of what stays visible. The first test switches green removal on and follows
 * colour into alpha. The second switches it off, so the alpha painted into each frame reaches the
 * bounds calculation directly.
 */
#include "render/RenderError.h"
#include "rings/MotionAssets.h"

#include <QImage>

#include <gtest/gtest.h>

namespace zb {
namespace motion_asset_keying_test {

TEST(MotionAssetKeying, MakesTheGreenBackgroundTransparent) {
    const struct {
        const char* what;
        QRgb in;
        int alpha; // -1: anywhere strictly between 0 and 255
        // Set for fully opaque cases, where a premultiplied pixel equals the input colour and can
        // be compared exactly.
        std::optional<QRgb> out;
    } cases[] = {
        {"screen green", qRgb(20, 220, 30), 0, std::nullopt},
        {"the ring's red", qRgb(230, 40, 30), 255, qRgb(230, 40, 30)},
        {"white", qRgb(250, 250, 250), 255, qRgb(250, 250, 250)},
        {"green 8/255 above: kept whole", qRgb(100, 108, 100), 255, qRgb(100, 108, 100)},
        {"green 71/255 above: gone", qRgb(100, 171, 100), 0, std::nullopt},
        {"a green-tinted edge", qRgb(120, 170, 110), -1, std::nullopt},
    };
    // One pixel per case in a single row, so column i of the keyed image belongs to cases[i].
    QImage frame(static_cast<int>(std::size(cases)), 1, QImage::Format_RGB32);
    for (int i = 0; i < frame.width(); ++i)
        frame.setPixel(i, 0, cases[i].in);

    const KeyedFrame keyed = MotionAssets::key(frame, true);
    EXPECT_EQ(keyed.image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(keyed.image.size(), frame.size());
    for (int i = 0; i < frame.width(); ++i) {
        const auto& c = cases[i];
        const QRgb p = keyed.image.pixel(i, 0);
        if (c.alpha >= 0) {
            EXPECT_EQ(qAlpha(p), c.alpha) << c.what;
        } else {
            EXPECT_GT(qAlpha(p), 0) << c.what;
            EXPECT_LT(qAlpha(p), 255) << c.what;
        }
        if (c.out) {
            EXPECT_EQ(p, *c.out) << c.what;
        }
        // Premultiplied, with the green spill held to 0.09 above red and blue.
        EXPECT_LE(qGreen(p), qAlpha(p)) << c.what;
        // The allowance scales with alpha because the channels are premultiplied: at alpha 100,
        // green may exceed the larger of red and blue by 9, plus 1 for rounding.
        EXPECT_LE(qGreen(p), std::max(qRed(p), qBlue(p)) + 0.09 * qAlpha(p) + 1) << c.what;
    }

    const KeyedFrame untouched = MotionAssets::key(frame, false);
    EXPECT_EQ(untouched.image.pixel(0, 0), qRgb(20, 220, 30));
    EXPECT_EQ(untouched.bounds, QRect(0, 0, frame.width(), 1)); // opaque: the whole frame
    EXPECT_THROW(MotionAssets::key(QImage(), true), RenderError);
}

TEST(MotionAssetKeying, BoundsOfWhatShows) {
    // A 10 × 8 frame, transparent but for the listed pixels; keyed without green removal, so
    // the alpha bytes are the frame's own.
    const struct {
        const char* what;
        std::vector<std::pair<QPoint, int>> pixels;
        // The visible pixels' box grown by 4 on every side, then clipped to the frame. For (5,4)
        // that is x 1 to 9 and y 0 to 8, cut to 7, hence 9 × 8.
        QRect bounds;
    } cases[] = {
        {"nothing shows", {}, QRect(0, 0, 0, 0)},
        {"top-left pixel", {{{0, 0}, 255}}, QRect(0, 0, 5, 5)},
        {"bottom-right pixel", {{{9, 7}, 255}}, QRect(5, 3, 5, 5)},
        {"alpha 18 is dust", {{{5, 4}, 18}}, QRect(0, 0, 0, 0)},
        {"alpha 19 shows", {{{5, 4}, 19}}, QRect(1, 0, 9, 8)},
        {"two pixels", {{{2, 1}, 200}, {{3, 5}, 200}}, QRect(0, 0, 8, 8)},
    };
    for (const auto& c : cases) {
        QImage frame(10, 8, QImage::Format_ARGB32);
        // A new QImage holds uninitialised memory; without this fill, stray alpha could widen the
        // bounds.
        frame.fill(Qt::transparent);
        for (const auto& [at, alpha] : c.pixels)
            frame.setPixel(at, qRgba(alpha, 0, 0, alpha));
        const QRect bounds = MotionAssets::key(frame, false).bounds;
        EXPECT_EQ(bounds.x(), c.bounds.x()) << c.what;
        EXPECT_EQ(bounds.y(), c.bounds.y()) << c.what;
        EXPECT_EQ(bounds.width(), c.bounds.width()) << c.what;
        EXPECT_EQ(bounds.height(), c.bounds.height()) << c.what;
    }
}

} // namespace motion_asset_keying_test
} // namespace zb
