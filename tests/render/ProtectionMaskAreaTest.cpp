/*
 * Builds the protection mask twice from the same inputs, once whole and once limited to an area,
 * and compares the alpha of the two inside that area. The cases cover a cut-out at the output's
 * size, a resampled one with strokes, players and repairs, a clip without footage, and an output
 * larger than its cut-out. Pixels outside the area are not compared, so the partial mask may hold
 * anything there.
 */
#include "render/RendererGeometry.h"

#include "model/Model.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zb {
namespace protection_mask_area_test {

// The antialiased rim gives levels between 0 and 255, so a partial mask resampled from a slightly
// shifted position shows up as changed alpha.
QImage greyMask(QSize size, QRect player) {
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(player);
    return mask;
}

// The composition asks for the mask only where materials painted: there it must be the whole
// mask, pixel for pixel, whatever makes it up.
TEST(ProtectionMaskArea, MatchesTheWholeMaskWithinTheArea) {
    const QImage footage(1280, 720, QImage::Format_ARGB32_Premultiplied);
    Segment strokesAndPlayers;
    strokesAndPlayers.playerMask = true;
    strokesAndPlayers.protectedPlayers = std::vector<std::vector<Point>>{{{0.40, 0.40}, {0.55, 0.70}}};
    strokesAndPlayers.protectionStrokes = std::vector<ProtectionStroke>{
        {{{0.30, 0.50}, {0.60, 0.55}}, 30, ProtectionStroke::Mode::restore},
        {{{0.45, 0.45}, {0.50, 0.65}}, 12, ProtectionStroke::Mode::erase},
    };
    Segment personOnly;
    personOnly.playerMask = true;
    // In the resampled case the person covers about x 467…560, y 300…500 of the canvas, so this
    // box at x 500…620, y 380…440 cuts into the body and also reaches past it.
    const std::vector<Renderer::ProtectionRepair> repairs{
        {greyMask({10, 10}, QRect(0, 0, 10, 10)), QRectF(500, 380, 120, 60), 0.6}};

    struct Case {
        std::string what;
        Segment clip;
        std::optional<QImage> base, foreground;
        QSizeF size;
        std::vector<Renderer::ProtectionRepair> repairs;
    };
    const std::vector<Case> cases{
        {"cut-out pixel for pixel",
         personOnly,
         footage,
         greyMask({1280, 720}, QRect(500, 300, 90, 200)),
         {1280, 720},
         {}},
        {"cut-out resampled, strokes, players, repairs",
         strokesAndPlayers,
         footage,
         greyMask({1920, 1080}, QRect(700, 450, 140, 300)),
         {1280, 720},
         repairs},
        {"demo players", personOnly, std::nullopt, std::nullopt, {1280, 720}, {}},
        {"larger output",
         strokesAndPlayers,
         footage,
         greyMask({1280, 720}, QRect(500, 300, 90, 200)),
         {1920, 1080},
         {}},
    };
    const QRect areas[] = {QRect(430, 250, 350, 260), QRect(0, 0, 1, 1), QRect(600, 350, 5000, 40)};
    for (const Case& c : cases) {
        const auto whole =
            Renderer::materialProtectionMask(c.size, c.clip, 0, c.base, c.foreground, c.repairs);
        ASSERT_TRUE(whole) << c.what;
        const QImage reference = whole->copy(); // the next call may reuse the same pixels
        for (const QRect& area : areas) {
            const auto part =
                Renderer::materialProtectionMask(c.size, c.clip, 0, c.base, c.foreground, c.repairs, area);
            ASSERT_TRUE(part) << c.what;
            ASSERT_EQ(part->size(), reference.size()) << c.what;
            // The third area runs far past the right edge. Cut to a 1280 by 720 mask it leaves x
            // 600…1279 and y 350…389, which keeps pixel() within the image.
            const QRect inside = area & reference.rect();
            int differing = 0;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    differing += qAlpha(part->pixel(x, y)) != qAlpha(reference.pixel(x, y));
            EXPECT_EQ(differing, 0) << c.what << " in " << area.x() << "," << area.y();
        }
    }
}

} // namespace protection_mask_area_test
} // namespace zb
