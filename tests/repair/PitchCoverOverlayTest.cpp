#include "canvas/CanvasTestSupport.h"

#include "repair/PitchCoverGeometry.h"
#include "repair/PlayerPitchCoverEditing.h"

#include <QPainter>

#include <cstdlib>

#include <gtest/gtest.h>

namespace zb {
namespace pitch_cover_overlay_test {

using test::CanvasFixture;

// The overlay drawn into a transparent 640 × 360 picture standing for the viewer at zoom 1, or
// into 1280 × 720 with the painter scaled by 2 for zoom 2; probes at fixed places.
struct PitchCoverOverlayTest : ::testing::Test {
    CanvasFixture f;
    EditorStore& s = *f.store;
    // Corners at (160, 90) and (320, 270) on 640 × 360.
    const PlayerPitchCover cover{{{0.1, 0.1}, {0.2, 0.2}}, {0.375, 0.5}, {0.25, 0.5}, 12};

    void SetUp() override {
        Graphic g;
        g.id = Uuid::random();
        g.kind = GraphicKind::playerErase;
        g.points = {{0.3, 0.3}, {0.45, 0.7}, {0.4, 0.5}};
        g.eraseOriginal = true;
        g.pitchCover = cover;
        f.clip(0).graphics = {g};
        s.setSelected(0);
        s.setSelectedGraphic(g.id);
    }

    QImage drawn(double zoom, std::optional<Point> pointer = std::nullopt) {
        QImage image(int(640 * zoom), int(360 * zoom), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(zoom, zoom);
        PitchCoverGeometry::draw(painter, s, QSizeF(640, 360), 1 / zoom, pointer);
        return image;
    }

    static bool orange(const QImage& image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.alpha() > 200 && std::abs(c.red() - 255) < 40 && std::abs(c.green() - 149) < 50 &&
               c.blue() < 60;
    }
    static bool black(const QImage& image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.alpha() > 150 && c.red() < 80 && c.green() < 60 && c.blue() < 60;
    }
    static bool empty(const QImage& image, int x, int y) { return image.pixelColor(x, y).alpha() == 0; }
    static int orangeCount(const QImage& image, QRect area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += orange(image, x, y);
        return n;
    }
};

TEST_F(PitchCoverOverlayTest, TheCoverIsADashedRectangleWithFourHandlesAndALabel) {
    beginPitchCoverAdjust(s);
    ASSERT_TRUE(s.pitchCoverAdjusting);
    for (const double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        const QImage image = drawn(zoom);
        if (const char* dir = std::getenv("ZB_SHOT_DIR"))
            image.save(QString::fromUtf8(dir) + QStringLiteral("/pitch-cover-overlay-%1x.png").arg(zoom));
        const auto at = [zoom](double v) { return int(std::lround(v * zoom)); };
        // Handles: 8 on-screen points, orange inside, a black rim, nothing just beyond.
        for (const QPoint corner : {QPoint(160, 90), QPoint(320, 90), QPoint(320, 270), QPoint(160, 270)}) {
            const int x = at(corner.x()), y = at(corner.y());
            EXPECT_TRUE(orange(image, x, y));
            EXPECT_TRUE(orange(image, x + 2, y + 2));
            EXPECT_TRUE(black(image, x + 4, y + 2) && black(image, x - 4, y + 2));
            EXPECT_TRUE(empty(image, x + 7, y + 7) && empty(image, x - 7, y - 7));
        }
        // The outline along the bottom edge is dashed: lit and unlit runs alternate.
        int lit = 0, changes = 0;
        bool previous = false;
        for (int x = at(170); x < at(310); ++x) {
            const bool on = orange(image, x, at(270)) || !empty(image, x, at(270));
            lit += on;
            changes += on != previous;
            previous = on;
        }
        EXPECT_GT(lit, (at(310) - at(170)) / 2);
        EXPECT_GE(changes, 10);
        EXPECT_TRUE(empty(image, at(240), at(180))); // the inside stays clear
        // The label sits above the top edge, its baseline 7 points up: letters between the
        // baseline and 11 points above it, nothing in the 3 points just above the edge.
        EXPECT_GT(orangeCount(image, QRect(at(160) + 6, at(90) - 7 - 10, 50, 10)), 20);
        EXPECT_EQ(orangeCount(image, QRect(at(160) + 6, at(90) - 3, 40, 2)), 0);
        EXPECT_EQ(orangeCount(image, QRect(at(160) + 6, at(90) - 7 - 30, 60, 12)), 0);
    }
}

TEST_F(PitchCoverOverlayTest, TheCropFollowsThePointerFromTheFirstCorner) {
    f.clip(0).graphics[0].pitchCover.reset();
    beginPitchCoverCrop(s);
    EXPECT_EQ(orangeCount(drawn(1, Point{0.5, 0.5}), QRect(0, 0, 640, 360)), 0); // no corner yet
    s.pitchCoverCropPoints = {{0.25, 0.25}};
    const QImage image = drawn(1, Point{0.5, 0.75});
    for (const QPoint corner : {QPoint(160, 90), QPoint(320, 90), QPoint(320, 270), QPoint(160, 270)})
        EXPECT_TRUE(orange(image, corner.x(), corner.y()));
    // Without a pointer the rectangle shrinks to the corner.
    EXPECT_TRUE(orange(drawn(1), 160, 90));
    EXPECT_TRUE(empty(drawn(1), 320, 270));
}

TEST_F(PitchCoverOverlayTest, HiddenMaterialsHideTheOverlay) {
    beginPitchCoverAdjust(s);
    s.hiddenGraphics = true;
    EXPECT_EQ(orangeCount(drawn(1), QRect(0, 0, 640, 360)), 0);
}

} // namespace pitch_cover_overlay_test
} // namespace zb
