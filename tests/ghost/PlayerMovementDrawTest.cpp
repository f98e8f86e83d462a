#include "ghost/PlayerMovement.h"
#include "model/Model.h"
#include "render/Renderer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace player_movement_draw_test {

// A 60 × 100 box centred on (200, 300) moving to (800, 300).
Graphic movement() {
    Graphic g = Graphic::newMaterial(GraphicKind::playerMove);
    g.points = {{170.0 / 1280, 250.0 / 720}, {230.0 / 1280, 350.0 / 720}, {800.0 / 1280, 300.0 / 720}};
    return g;
}

QImage red() {
    QImage sprite(60, 100, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(QColor(255, 0, 0));
    return sprite;
}

QImage drawn(const Graphic& g, double time, bool erasing = false, double alpha = 1) {
    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    PlayerMovement::draw(p, g, red(), time, alpha, erasing);
    p.end();
    return canvas;
}

bool isRed(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.alpha() == 255 && c.red() == 255 && c.green() == 0;
}

bool isClear(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) == 0;
}

TEST(PlayerMovementDraw, TimingPlacesTheSprite) {
    struct Case {
        std::optional<double> delay, duration;
        double time;
        int spriteX;  // a column the sprite covers
        int clearX;   // a column it does not
        bool arrowAt; // the route arrow reaches (330, 350)
    };
    const Case cases[] = {
        {1.0, std::nullopt, 0.5, 200, 320, false},          // before the delay: at the start, no arrow
        {std::nullopt, 0.1, 0.15, 500, 300, true},          // 0.1 s counts as 0.3: half way
        {std::nullopt, 0.1, 0.3, 800, 500, true},           // done
        {std::nullopt, std::nullopt, 1.25, 500, 300, true}, // absent: 2.5 s, half way
    };
    for (const Case& c : cases) {
        Graphic g = movement();
        g.moveDelay = c.delay;
        g.moveDuration = c.duration;
        const QImage image = drawn(g, c.time);
        EXPECT_TRUE(isRed(image, c.spriteX, 300)) << c.time;
        EXPECT_FALSE(isRed(image, c.clearX, 300)) << c.time;
        EXPECT_EQ(qAlpha(image.pixel(330, 350)) > 200, c.arrowAt) << c.time;
    }
    // Before the delay no faded copy either.
    Graphic g = movement();
    g.moveDelay = 1.0;
    const QImage before = drawn(g, 0.5);
    EXPECT_TRUE(isRed(before, 200, 300));
    EXPECT_TRUE(isClear(before, 200, 380));
}

TEST(PlayerMovementDraw, TheFinalScaleKeepsTheFeet) {
    Graphic g = movement();
    g.moveScale = 2;
    const QImage image = drawn(g, 10);
    // 120 × 200 standing on y 350: x 740 … 860, y 150 … 350.
    for (const QPoint p : {QPoint(745, 155), QPoint(855, 345), QPoint(800, 200)})
        EXPECT_TRUE(isRed(image, p.x(), p.y())) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(735, 200), QPoint(865, 200), QPoint(800, 145)})
        EXPECT_FALSE(isRed(image, p.x(), p.y())) << p.x() << "," << p.y();
}

TEST(PlayerMovementDraw, AStillMoveDrawsOnlyWhenItsSizeChanges) {
    struct Case {
        std::optional<double> scale;
        bool drawn;
    };
    for (const Case c : {Case{std::nullopt, false}, Case{1.0005, false}, Case{1.01, true}}) {
        Graphic g = movement();
        g.points[2] = {200.0 / 1280, 300.0 / 720};
        g.moveScale = c.scale;
        EXPECT_EQ(isRed(drawn(g, 10), 200, 300), c.drawn);
    }
}

TEST(PlayerMovementDraw, TheFadedCopyStaysUnlessTheOriginalIsErased) {
    struct Case {
        std::optional<double> fade;
        bool erasing;
        double alpha; // of the copy at the start
    };
    const Case cases[] = {{std::nullopt, false, 0.65}, {0.3, false, 0.3}, {std::nullopt, true, 0}};
    for (const Case& c : cases) {
        Graphic g = movement();
        g.ghostFade = c.fade;
        const QImage image = drawn(g, 10, c.erasing);
        const QColor copy = image.pixelColor(200, 300);
        EXPECT_NEAR(copy.alphaF(), c.alpha, 0.01);
        if (c.alpha > 0) {
            // Red without colour is its luma (0.2125), 0.3 brighter.
            EXPECT_NEAR(copy.redF(), 0.5125, 0.02);
            EXPECT_NEAR(copy.greenF(), copy.redF(), 0.01);
        }
    }
    // The layer is dimmed as one: the sprite over the arrow does not let the arrow show through.
    Graphic g = movement();
    const QImage half = drawn(g, 10, false, 0.5);
    EXPECT_NEAR(half.pixelColor(800, 345).alphaF(), 0.5, 0.01);
    EXPECT_EQ(half.pixelColor(800, 345).red(), 255);
    EXPECT_EQ(half.pixelColor(800, 345).green(), 0);
}

TEST(PlayerMovementDraw, TheArrowTakesItsColourAndCanBeHidden) {
    Graphic g = movement();
    g.colorRGB = RGB{0, 0, 1};
    EXPECT_EQ(drawn(g, 10).pixelColor(500, 350), QColor(0, 0, 255));
    g.moveArrow = false;
    EXPECT_TRUE(isClear(drawn(g, 10), 500, 350));
    // Far from the box and the sprite: the first leg of a corner route, whose arrow turns 50
    // below (500, 550).
    g.moveArrow = true;
    g.movePathStyle = PlayerMovePathStyle::polyline;
    g.moveWaypoints = std::vector<Point>{{500.0 / 1280, 550.0 / 720}};
    EXPECT_EQ(drawn(g, 10).pixelColor(350, 475), QColor(0, 0, 255));
}

// Through the frame composition of a freeze with the players in front, as preview and export
// draw it: the arrow on the grass, the sprite at the destination.
TEST(PlayerMovementDraw, TheFreezeFrameShowsTheArrowAndTheSprite) {
    Graphic g = movement();
    Segment clip;
    clip.kind = Segment::Kind::freeze;
    clip.playerMask = true;
    clip.hold = 5;
    clip.graphics = {g};
    const Renderer::SpriteMap sprites{{g.id, red()}};
    QImage base(1280, 720, QImage::Format_ARGB32_Premultiplied);
    base.fill(QColor(40, 120, 50));
    QImage players(1280, 720, QImage::Format_ARGB32_Premultiplied);
    players.fill(Qt::transparent);
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    Renderer::FrameInputs in;
    in.localTime = 10;
    in.animationTime = 10;
    in.base = &base;
    in.foreground = &players;
    in.sprites = &sprites;
    QPainter painter(&target);
    Renderer::draw(painter, QSizeF(1280, 720), clip, in);
    painter.end();
    EXPECT_EQ(target.pixelColor(500, 350), QColor(Qt::white));
    EXPECT_TRUE(isRed(target, 800, 300));
}

} // namespace player_movement_draw_test
} // namespace zb
