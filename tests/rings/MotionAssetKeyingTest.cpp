#include "render/RenderError.h"
#include "rings/MotionAssets.h"

#include <QImage>

#include <gtest/gtest.h>

namespace zb {
namespace {

TEST(MotionAssetKeying, MakesTheGreenBackgroundTransparent) {
    QImage frame(4, 1, QImage::Format_RGB32);
    frame.setPixel(0, 0, qRgb(20, 220, 30));   // screen green
    frame.setPixel(1, 0, qRgb(230, 40, 30));   // the ring's red
    frame.setPixel(2, 0, qRgb(250, 250, 250)); // white
    frame.setPixel(3, 0, qRgb(120, 170, 110)); // a green-tinted edge

    const QImage keyed = MotionAssets::key(frame, true);
    EXPECT_EQ(keyed.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(keyed.pixel(0, 0)), 0);
    EXPECT_EQ(keyed.pixel(1, 0), qRgb(230, 40, 30));
    EXPECT_EQ(keyed.pixel(2, 0), qRgb(250, 250, 250));
    const QRgb edge = keyed.pixel(3, 0);
    EXPECT_GT(qAlpha(edge), 0);
    EXPECT_LT(qAlpha(edge), 255);
    EXPECT_LE(qGreen(edge), qAlpha(edge)); // stays premultiplied

    const QImage untouched = MotionAssets::key(frame, false);
    EXPECT_EQ(untouched.pixel(0, 0), qRgb(20, 220, 30));
    EXPECT_THROW(MotionAssets::key(QImage(), true), RenderError);
}

} // namespace
} // namespace zb
