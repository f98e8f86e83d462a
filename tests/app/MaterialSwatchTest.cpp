#include "app/MaterialSwatch.h"

#include "app/StudioDesign.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <set>

namespace zb {
namespace material_swatch_test {

constexpr QSize size(72, 56);

QImage swatch(GraphicKind kind, bool highlighted = false) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    drawMaterialSwatch(p, QSizeF(size), kind, highlighted);
    return image;
}

int alphaAt(const QImage& image, double x, double y) {
    return qAlpha(image.pixel(int(x), int(y)));
}

// The most opaque pixel of a short vertical run: a dashed outline shows somewhere along it.
int maxAlphaAround(const QImage& image, double x, double y) {
    int most = 0;
    for (int dy = -3; dy <= 3; ++dy)
        most = std::max(most, alphaAt(image, x, y + dy));
    return most;
}

// Whether some nearly opaque pixel has (about) the colour `color`.
bool showsColour(const QImage& image, const QColor& color) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y).toRgb(); // unpremultiplied
            if (c.alpha() > 230 && std::abs(c.red() - color.red()) < 12 &&
                std::abs(c.green() - color.green()) < 12 && std::abs(c.blue() - color.blue()) < 12)
                return true;
        }
    return false;
}

const QColor restingInk = QColor::fromRgbF(0.68f, 0.75f, 0.70f);

TEST(MaterialSwatch, EveryKindHasItsOwnDrawing) {
    std::set<QByteArray> distinct;
    for (const GraphicKind kind : allCases<GraphicKind>()) {
        const QImage image = swatch(kind);
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << rawValue(kind);
        distinct.insert(
            QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes())));
    }
    // Shared drawings: the default spot (colorSpot, openingTitle, spotlight), "Aa" (name, text)
    // and the three rings (teamRing, teamRings).
    EXPECT_EQ(distinct.size(), 26u - 2 - 1 - 1);
    EXPECT_EQ(swatch(GraphicKind::colorSpot), swatch(GraphicKind::spotlight));
    EXPECT_EQ(swatch(GraphicKind::openingTitle), swatch(GraphicKind::spotlight));
}

TEST(MaterialSwatch, HighlightSwitchesTheInkButKeepsFixedColours) {
    for (const GraphicKind kind :
         {GraphicKind::ring, GraphicKind::line, GraphicKind::zoom, GraphicKind::laserWall,
          GraphicKind::playerErase, GraphicKind::scoreboard}) {
        const QImage resting = swatch(kind), highlighted = swatch(kind, true);
        EXPECT_TRUE(showsColour(resting, restingInk)) << rawValue(kind);
        EXPECT_FALSE(showsColour(resting, Studio::selection())) << rawValue(kind);
        EXPECT_TRUE(showsColour(highlighted, Studio::selection())) << rawValue(kind);
        EXPECT_FALSE(showsColour(highlighted, restingInk)) << rawValue(kind);
    }
    // Man-to-man draws white and red rings whatever the highlight.
    EXPECT_EQ(swatch(GraphicKind::manToMan), swatch(GraphicKind::manToMan, true));
    EXPECT_TRUE(showsColour(swatch(GraphicKind::manToMan), QColor::fromRgbF(1.0f, 0.12f, 0.08f)));
    // The offside shading stays black: the far right of the shaded area is dark in both looks.
    for (const bool highlighted : {false, true}) {
        const QColor shade =
            swatch(GraphicKind::lineAndSpace, highlighted).pixelColor(int(0.85 * 72), int(0.5 * 56));
        EXPECT_LT(shade.red() + shade.green() + shade.blue(), 3 * 40) << highlighted;
    }
}

TEST(MaterialSwatch, RingsArrowsAndGhostGlow) {
    const double W = size.width(), H = size.height();
    // One ring in the middle; three rings reach out to the left edge.
    EXPECT_GT(maxAlphaAround(swatch(GraphicKind::teamRing), 0.04 * W + 0.5, 0.5 * H), 60);
    EXPECT_EQ(maxAlphaAround(swatch(GraphicKind::ring), 0.04 * W + 0.5, 0.5 * H), 0);
    EXPECT_GT(maxAlphaAround(swatch(GraphicKind::ring), 0.29 * W + 0.5, 0.5 * H), 60);

    // Along the straight shaft a solid arrow never breaks; the dashed one does.
    const auto gapsAlongShaft = [&](GraphicKind kind) {
        const QImage image = swatch(kind);
        int gaps = 0;
        for (double t = 0.05; t < 0.6; t += 0.01) {
            const double x = (0.16 + t * (0.85 - 0.16)) * W, y = (0.76 + t * (0.28 - 0.76)) * H;
            gaps += alphaAt(image, x, y) < 100;
        }
        return gaps;
    };
    EXPECT_EQ(gapsAlongShaft(GraphicKind::simpleArrow), 0);
    EXPECT_GT(gapsAlongShaft(GraphicKind::arrow), 2);
    // The lofted arc curves away from the straight line in the middle.
    EXPECT_LT(alphaAt(swatch(GraphicKind::loftedArc), 0.5 * W, (0.76 + 0.5 * (0.28 - 0.76)) * H), 20);

    // Only the rightmost, opaque ghost figure glows: just beside its torso there is light.
    const QImage ghost = swatch(GraphicKind::ghostReplay);
    EXPECT_GT(alphaAt(ghost, 0.70 * W - 2.5, 0.565 * H), 10);
    EXPECT_EQ(alphaAt(ghost, 0.25 * W - 2.5, 0.565 * H), 0);
    EXPECT_EQ(alphaAt(ghost, 0.47 * W - 2.5, 0.565 * H), 0);
}

TEST(MaterialSwatch, PixmapAtDeviceResolutionWithBackdrop) {
    const QPixmap one = materialSwatchPixmap(GraphicKind::line, false, QSize(36, 28), 1.0);
    const QPixmap two = materialSwatchPixmap(GraphicKind::line, false, QSize(36, 28), 2.0);
    EXPECT_EQ(one.size(), QSize(36, 28));
    EXPECT_EQ(two.size(), QSize(72, 56));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    // The backdrop is black at 0.2 where nothing is drawn.
    EXPECT_NEAR(two.toImage().pixelColor(36, 4).alphaF(), 0.2, 0.02);
    // Drawn for the device, not scaled up: it differs from the 1× swatch enlarged.
    const QImage upscaled = one.toImage().scaled(72, 56, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_NE(two.toImage().convertToFormat(upscaled.format()), upscaled);
}

} // namespace material_swatch_test
} // namespace zb
