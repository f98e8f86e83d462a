#include "app/BrandGlyph.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zb {
namespace brand_glyph_test {

// The logo drawn into a `w` × `h` image on transparent black.
QImage drawn(double progress, int w = 200, int h = 200, double pixelRatio = 1) {
    QImage image(int(w * pixelRatio), int(h * pixelRatio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    BrandGlyph::draw(p, QRectF(0, 0, w, h), progress);
    return image;
}

// The colour at a point of the 100 × 100 design space.
QColor at(const QImage& image, double x, double y, double sx = 2, double sy = 2) {
    const double r = image.devicePixelRatio();
    return image.pixelColor(int(x * sx * r), int(y * sy * r));
}

bool isArrow(const QColor& c) {
    return c.red() > 170 && c.green() > 240 && c.blue() < 80;
}
bool isTile(const QColor& c) {
    return c.alpha() == 255 && c.red() < 20 && c.green() < 25 && c.blue() < 25;
}
bool isBar(const QColor& c) {
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

TEST(BrandGlyph, ArrowRevealsFromTheLeft) {
    struct Case {
        double progress;
        bool tail, tip; // arrow pixels left (x 45) and right (x 70) of the half-way clip at 56.5
    };
    for (const Case c : {Case{0, false, false}, Case{0.5, true, false}, Case{1, true, true}}) {
        SCOPED_TRACE(c.progress);
        const QImage image = drawn(c.progress);
        EXPECT_EQ(isArrow(at(image, 45, 50)), c.tail);
        EXPECT_EQ(isArrow(at(image, 70, 50)), c.tip);
        // Tile, bars and dashes show at every progress.
        EXPECT_TRUE(isTile(at(image, 50, 15)));
        EXPECT_TRUE(isBar(at(image, 28, 30)));
        EXPECT_TRUE(isBar(at(image, 70, 70)));
        const QColor dash = at(image, 50, 87);
        EXPECT_GT(dash.green(), 150);
        EXPECT_LT(dash.green(), 240); // the arrow colour at 0.6 over the tile
        // Outside the tile's rounded corner nothing is drawn.
        EXPECT_EQ(at(image, 1.5, 1.5).alpha(), 0);
    }
    // At one half the clip ends at x = 56.5: 56 is drawn, 57 is not.
    const QImage half = drawn(0.5);
    EXPECT_TRUE(isArrow(at(half, 55.5, 50)));
    EXPECT_FALSE(isArrow(at(half, 57.5, 50)));
}

TEST(BrandGlyph, StretchesIntoANonSquareRectangle) {
    const QImage wide = drawn(1, 400, 100);
    // Design (28, 30) is a bar, at x × 4 and y × 1.
    EXPECT_TRUE(isBar(at(wide, 28, 30, 4, 1)));
    EXPECT_TRUE(isArrow(at(wide, 70, 50, 4, 1)));
    // The whole width is used: the tile reaches near both ends.
    EXPECT_TRUE(isTile(at(wide, 3, 50, 4, 1)));
    EXPECT_TRUE(isTile(at(wide, 97, 50, 4, 1)));
}

TEST(BrandGlyph, DrawnAtDeviceResolution) {
    // At a pixel ratio of 2 the bar's slanted edge is as sharp in device pixels as at ratio 1:
    // one partly covered pixel between tile and bar, not a blurred ramp of an upscaled image.
    const QImage sharp = drawn(1, 100, 100, 2);
    ASSERT_EQ(sharp.width(), 200);
    const int y = 100; // design y 50: tile, the left bar (x 20…36), tile, then the arrow from 34
    int ramp = 0;
    for (int x = 30; x < 66; ++x) {
        const QColor c = sharp.pixelColor(x, y);
        if (!isTile(c) && !isBar(c)) ++ramp;
    }
    EXPECT_LE(ramp, 2); // one partly covered pixel at each edge of the bar
}

TEST(BrandMark, WidgetDrawsTheLogoScaledAboutItsCentre) {
    BrandMark mark(1);
    mark.resize(100, 100);
    mark.setScale(0.5);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    mark.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Half size, centred: the tile spans 25…75, so 10 is empty and design (50, 15) maps to
    // (50, 32.5).
    EXPECT_EQ(image.pixelColor(10, 50).alpha(), 0);
    EXPECT_TRUE(isTile(image.pixelColor(50, 32)));
    EXPECT_TRUE(isArrow(image.pixelColor(60, 50)));
}

} // namespace brand_glyph_test
} // namespace zb
