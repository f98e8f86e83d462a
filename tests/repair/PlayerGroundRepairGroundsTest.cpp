// The patch over an erased player is the ground that borders him: tarmac beside grass stays
// tarmac (whatever the clip's key colour), an edge between two grounds or a painted line runs on
// through the patch, at every size a player is filmed, and ground the user chose right beside
// him is used. Then the same on real footage of people, at full and at half size.

#include "ghost/PlayerMovement.h"
#include "render/RendererGeometry.h"
#include "repair/PlayerGroundRepair.h"
#include "repair/StoredPng.h"

#include "support/PeopleFootage.h"
#include "support/SyntheticMatch.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace player_ground_repair_grounds_test {

const QColor kTarmac(118, 118, 124);
const QColor kGrass(62, 128, 48);

struct Scene {
    QImage frame, truth, sprite;
    QImage figure; // Grayscale8, 255 on the player
    QRectF source; // canvas units
};

// The ground `paint` draws (frame pixels), with a sensor's grain, and a dark player filling the
// middle of `box`.
Scene scene(QSize size, const std::function<void(QPainter&)>& paint, QRect box) {
    Scene s;
    s.truth = QImage(size, QImage::Format_ARGB32_Premultiplied);
    s.truth.fill(Qt::black);
    {
        QPainter p(&s.truth);
        paint(p);
    }
    test::addNoise(s.truth, 6, 11);
    s.figure = QImage(size, QImage::Format_Grayscale8);
    s.figure.fill(0);
    const QRectF body(box.x() + box.width() * 0.3, box.y() + box.height() * 0.05, box.width() * 0.4,
                      box.height() * 0.9);
    {
        QPainter p(&s.figure);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(body);
    }
    s.frame = s.truth.copy();
    s.sprite = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
    s.sprite.fill(Qt::transparent);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (s.figure.constScanLine(y)[x] > 0) {
                s.frame.setPixel(x, y, qRgb(28, 30, 62));
                if (box.contains(x, y)) s.sprite.setPixel(x - box.x(), y - box.y(), qRgb(28, 30, 62));
            }
    const QRectF fit = Renderer::fit(s.frame, Renderer::canvasRect);
    const double k = fit.width() / size.width();
    s.source = QRectF(fit.x() + box.x() * k, fit.y() + box.y() * k, box.width() * k, box.height() * k);
    return s;
}

// Over the player's fully opaque pixels: the share still visibly different from the ground
// without him, once the patch is painted.
double left(const Scene& s, const PlayerGroundRepair::Patch& patch) {
    QImage out = s.frame;
    {
        const QRectF fit = Renderer::fit(s.frame, Renderer::canvasRect);
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(s.frame.width() / fit.width(), s.frame.width() / fit.width());
        p.translate(-fit.topLeft());
        p.drawImage(patch.rect, patch.image);
    }
    int count = 0, visible = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            if (s.figure.constScanLine(y)[x] < 255) continue;
            ++count;
            visible += test::difference(out.pixel(x, y), s.truth.pixel(x, y)) > 30;
        }
    return count ? double(visible) / count : 1;
}

TEST(PlayerGroundRepairGrounds, PatchContinuesTheGroundAroundThePlayer) {
    const auto split = [](int edge) {
        return [edge](QPainter& p) {
            p.fillRect(QRect(0, 0, edge, 720), kTarmac);
            p.fillRect(QRect(edge, 0, 1280 - edge, 720), kGrass);
        };
    };
    const auto lined = [](QPainter& p) {
        p.fillRect(QRect(0, 0, 1280, 720), kGrass);
        p.fillRect(QRect(0, 348, 1280, 4), QColor(232, 236, 230));
    };
    // The plaza at half size in the middle of a black picture.
    const auto smaller = [](QPainter& p) {
        p.fillRect(QRect(320, 180, 320, 360), kTarmac);
        p.fillRect(QRect(640, 180, 320, 360), kGrass);
    };
    const std::array<double, 3> keyGreen{kGrass.redF(), kGrass.greenF(), kGrass.blueF()};
    const struct {
        const char* name;
        std::function<void(QPainter&)> paint;
        QRect box;
        std::optional<std::array<double, 3>> key;
        std::optional<Point> donor;
    } cases[] = {
        {"tarmac beside grass", split(600), {520, 300, 40, 80}, {}, {}},
        {"tarmac beside grass, the key colour grass", split(600), {520, 300, 40, 80}, keyGreen, {}},
        {"on the edge of tarmac and grass", split(600), {580, 300, 40, 80}, {}, {}},
        {"on a painted line", lined, {600, 300, 40, 80}, {}, {}},
        {"35 pixels tall in a smaller picture", smaller, {580, 330, 20, 39}, {}, {}},
        {"180 pixels tall", split(700), {560, 200, 90, 200}, {}, {}},
        {"ground chosen right beside him",
         split(600),
         {500, 300, 40, 80},
         {},
         Point{534 / 1280.0, 340 / 720.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Scene s = scene({1280, 720}, c.paint, c.box);
        const auto patch =
            PlayerGroundRepair::make(s.frame, s.sprite, s.source, c.donor, c.key, {s.source}, {});
        ASSERT_TRUE(patch);
        EXPECT_LT(left(s, *patch), 0.03);
        if (c.donor) {
            EXPECT_TRUE(patch->donorRect.contains(c.donor->x * 1280, c.donor->y * 720));
        }
    }
}

// Real footage: a few of the people the erase bench measures, clicked on the chest, at full
// size and at half size inside the canvas. The bench holds the goals over many people; here each
// one is held to what a patch of the wrong ground (grass over tarmac, a light blob over dark
// tarmac: 0.7 of his difference to the ground and more) or no patch at all cannot reach.
TEST(PlayerGroundRepairGrounds, PeopleOnRealFootageAreErasedAtFullAndHalfSize) {
    const test::PeopleFootage* footage = test::PeopleFootage::shared();
    ASSERT_TRUE(footage) << "the people footage is missing (scripts/setup installs Debian's opencv-doc)";
    const test::FootageClick clicks[] = {{140, 396, 206}, {380, 297, 198}, {440, 508, 188}};
    for (const bool half : {false, true})
        for (const test::FootageClick& c : clicks) {
            test::FootagePerson person{c.frame, {c.x, c.y}, half, {}, test::bgrOf(footage->frame(c.frame))};
            if (half) {
                person.picture = footage->halfSizePicture(person.picture);
                person.click = {c.x / 2, c.y / 2};
            }
            SCOPED_TRACE(testing::Message()
                         << (half ? "half" : "full") << " frame " << c.frame << " at " << c.x << "," << c.y);
            const test::ErasedPerson e = test::erasePerson(*footage, person);
            ASSERT_TRUE(e.patched);
            EXPECT_LT(e.error, 0.4);
            EXPECT_LT(e.left, 0.55);
            // Ground chosen on the tarmac a step beside him (inside his box) is where the patch
            // comes from.
            const QImage picture = test::imageOf(person.picture);
            const auto sprite = StoredPng::decode(*e.material.playerCutoutPNG);
            ASSERT_TRUE(sprite);
            const int step = half ? 12 : 24;
            for (const int side : {-step, step}) {
                const Point chosen = test::canvasPoint(picture, person.click.x + side, person.click.y + step);
                const auto patch = PlayerGroundRepair::make(
                    picture, *sprite, PlayerMovement::sourceRect(e.material), chosen, std::nullopt, {}, {});
                ASSERT_TRUE(patch) << "ground chosen " << side << " pixels beside him";
                EXPECT_TRUE(patch->donorRect.contains(chosen.x * 1280, chosen.y * 720));
            }
        }
}

// A walker in the smaller picture whose nearby tarmac is taken by other people, a parked van and
// the kerb: no donor place within the grid's first reach is clear ground, yet clear tarmac lies a
// little farther off, and he is erased from there.
TEST(PlayerGroundRepairGrounds, AWalkerAmongOthersInTheSmallerPictureIsErased) {
    const test::PeopleFootage* footage = test::PeopleFootage::shared();
    ASSERT_TRUE(footage) << "the people footage is missing (scripts/setup installs Debian's opencv-doc)";
    const int frame = 470;
    const test::FootagePerson person{
        frame, {347, 168}, true, {}, footage->halfSizePicture(test::bgrOf(footage->frame(frame)))};
    const test::ErasedPerson e = test::erasePerson(*footage, person);
    ASSERT_TRUE(e.patched);
    EXPECT_LT(e.error, 0.2);
    EXPECT_LT(e.left, 0.1);
}

} // namespace player_ground_repair_grounds_test
} // namespace zb
