#include "repair/PlayerGroundRepair.h"

#include "support/SyntheticMatch.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace zb {
namespace player_ground_repair_test {

using test::SyntheticMatch;
using test::SyntheticMatchOptions;

// A freeze frame with one runner to erase (and optionally a neighbour who carries a glow), the
// same frame drawn without the runner, and the runner's cut-out drawn from his silhouette.
struct Scene {
    QImage frame;
    QImage truth;
    QImage silhouette; // Grayscale8, the frame's size
    QImage sprite;
    QRectF source; // canvas units
    QRectF neighbour;
    QImage lines;
    SyntheticMatch::Runner runner;
};

QRectF toCanvas(const QRectF& r, const QSize& size) {
    return QRectF(r.x() * 1280 / size.width(), r.y() * 720 / size.height(), r.width() * 1280 / size.width(),
                  r.height() * 720 / size.height());
}

Scene scene(int width, QPointF feet, std::optional<QPointF> neighbour = std::nullopt) {
    SyntheticMatchOptions options;
    options.width = width;
    options.height = width * 9 / 16;
    options.players = 0;
    options.ball = false;
    const double k = width / 1280.0;
    auto runner = SyntheticMatch::straightRunner(feet * k, {0, 0}, true);
    std::vector<SyntheticMatch::Runner> others;
    if (neighbour) others.push_back(SyntheticMatch::straightRunner(*neighbour * k, {0, 0}, false));

    SyntheticMatch all(options), without(options), alone(options);
    auto everyone = others;
    everyone.push_back(runner);
    all.setRunners(everyone);
    without.setRunners(others);
    alone.setRunners({runner});

    Scene s;
    s.frame = all.frame(0);
    s.truth = without.frame(0);
    s.silhouette = alone.playerMask(0);
    s.lines = all.lineMask(0);
    s.runner = runner;
    const QRect box = alone.players(0)[0].box.toAlignedRect().intersected(s.frame.rect());
    s.sprite = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) {
            const int a = s.silhouette.constScanLine(box.y() + y)[box.x() + x];
            const QRgb c = s.frame.pixel(box.x() + x, box.y() + y);
            s.sprite.setPixel(x, y, qRgba(qRed(c) * a / 255, qGreen(c) * a / 255, qBlue(c) * a / 255, a));
        }
    s.source = toCanvas(box, s.frame.size());
    if (neighbour) s.neighbour = toCanvas(all.players(0)[0].box, s.frame.size());
    return s;
}

QImage composed(const QImage& frame, const PlayerGroundRepair::Patch& patch) {
    QImage out = frame;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(frame.width() / 1280.0, frame.height() / 720.0);
    p.drawImage(patch.rect, patch.image);
    return out;
}

double distance(QRgb a, QColor b) {
    return std::hypot(qRed(a) - b.red(), qGreen(a) - b.green(), qBlue(a) - b.blue());
}
double distance(QRgb a, QRgb b) {
    return distance(a, QColor(b));
}
// From `a` to the nearest mix of colours `from` and `to`.
double distanceToMix(QRgb a, QColor from, QColor to) {
    const double d[] = {double(to.red() - from.red()), double(to.green() - from.green()),
                        double(to.blue() - from.blue())};
    const double v[] = {double(qRed(a) - from.red()), double(qGreen(a) - from.green()),
                        double(qBlue(a) - from.blue())};
    const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double t =
        length > 0 ? std::clamp((v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / length, 0.0, 1.0) : 0;
    return std::hypot(v[0] - t * d[0], v[1] - t * d[1], v[2] - t * d[2]);
}

// The silhouette grown by `grow` pixels (a square neighbourhood).
bool nearFigure(const QImage& silhouette, int x, int y, int grow) {
    for (int dy = -grow; dy <= grow; ++dy)
        for (int dx = -grow; dx <= grow; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < silhouette.width() && py < silhouette.height() &&
                silhouette.constScanLine(py)[px] > 8)
                return true;
        }
    return false;
}

struct Quality {
    int figurePixels = 0; // inside the grown silhouette, nearer to the kit than to the truth's grass
    double meanGap = 0;   // largest per-channel gap between the patch and the grass it stands for
    double ringGap = 0;   // the same against the ring of grass around the patch
    double psnr = 0;      // against the truth, inside the hole
};

Quality quality(const Scene& s, const PlayerGroundRepair::Patch& patch) {
    const QImage out = composed(s.frame, patch);
    const QSize size = s.frame.size();
    const QRect rect(int(patch.rect.x() * size.width() / 1280), int(patch.rect.y() * size.height() / 720),
                     int(patch.rect.width() * size.width() / 1280),
                     int(patch.rect.height() * size.height() / 720));
    const QRect ring = rect.adjusted(-12, -12, 12, 12).intersected(out.rect());
    const QImage mask = patch.mask.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const auto alphaAt = [&](int x, int y) {
        return rect.contains(x, y) ? qAlpha(mask.pixel(x - rect.x(), y - rect.y())) : 0;
    };
    // The neighbour's box and his shadow beside his feet are not grass.
    const QRectF neighbour = s.neighbour.adjusted(-8, -8, s.neighbour.width(), 8);
    const auto onLine = [&](int x, int y) { return s.lines.constScanLine(y)[x] > 0; };
    // A line's anti-aliased edge counts as line too.
    const auto nearLine = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (x + dx >= 0 && y + dy >= 0 && x + dx < size.width() && y + dy < size.height() &&
                    onLine(x + dx, y + dy))
                    return true;
        return false;
    };

    // The grass of the truth around the patch: the patch's rectangle grown by 12 pixels, without
    // lines or the other player, so that stripes weigh the same on both sides of the comparison.
    double ring_[3] = {};
    int ringCount = 0;
    for (int y = ring.top(); y <= ring.bottom(); ++y)
        for (int x = ring.left(); x <= ring.right(); ++x) {
            if (onLine(x, y)) continue;
            if (s.neighbour.isValid() && toCanvas(QRectF(x, y, 1, 1), size).intersects(neighbour)) continue;
            const QRgb t = s.truth.pixel(x, y);
            ring_[0] += qRed(t), ring_[1] += qGreen(t), ring_[2] += qBlue(t);
            ++ringCount;
        }
    const QColor grass(int(ring_[0] / ringCount), int(ring_[1] / ringCount), int(ring_[2] / ringCount));

    const QColor kit[] = {s.runner.shirt, s.runner.shorts, s.runner.socks, s.runner.skin};
    Quality q;
    double patchSum[3] = {}, truthSum[3] = {}, squared = 0;
    int patchCount = 0, holeCount = 0;
    for (int y = ring.top(); y <= ring.bottom(); ++y)
        for (int x = ring.left(); x <= ring.right(); ++x) {
            const QRgb o = out.pixel(x, y), t = s.truth.pixel(x, y);
            const int a = alphaAt(x, y);
            if (nearFigure(s.silhouette, x, y, 2)) {
                // Where a line runs under him the patch lays grass (donors are clear ground), so
                // the truth's grass there is the grass around; where the hole's soft edge crosses
                // the line, the line shows through the patch's grass, a mix of the two.
                const double toTruth = nearLine(x, y)
                                           ? std::min(distance(o, grass), distanceToMix(o, grass, QColor(t)))
                                           : distance(o, t);
                double nearestKit = 1e9;
                for (const QColor& c : kit)
                    nearestKit = std::min(nearestKit, distance(o, c));
                if (nearestKit < toTruth) ++q.figurePixels;
            }
            if (a > 0) {
                ++holeCount;
                squared += (std::pow(qRed(o) - qRed(t), 2) + std::pow(qGreen(o) - qGreen(t), 2) +
                            std::pow(qBlue(o) - qBlue(t), 2)) /
                           3;
            }
            if (a == 255 && !onLine(x, y)) {
                patchSum[0] += qRed(o), patchSum[1] += qGreen(o), patchSum[2] += qBlue(o);
                truthSum[0] += qRed(t), truthSum[1] += qGreen(t), truthSum[2] += qBlue(t);
                ++patchCount;
            }
        }
    // The patch is held to the grass it stands for, the truth under it: where the hole straddles a
    // mowing-stripe edge, the ring mixes the two shades otherwise than the hole does (the truth
    // itself is 4.6/255 off the ring on the halfway line at 720p).
    for (int c = 0; c < 3; ++c) {
        const double patchMean = patchSum[c] / std::max(patchCount, 1);
        q.meanGap = std::max(q.meanGap, std::abs(patchMean - truthSum[c] / std::max(patchCount, 1)));
        q.ringGap = std::max(q.ringGap, std::abs(patchMean - ring_[c] / ringCount));
    }
    q.psnr = 10 * std::log10(255.0 * 255.0 / std::max(squared / std::max(holeCount, 1), 1e-9));
    return q;
}

TEST(PlayerGroundRepairQuality, ErasedRunnersLeaveMatchingGrass) {
    const struct {
        const char* name;
        int width;
        QPointF feet; // on the 1280 × 720 pitch
        std::optional<QPointF> glow;
        std::optional<Point> donor;
    } cases[] = {
        {"lone 720p", 1280, {300, 520}, {}, {}},
        {"lone 1080p", 1920, {300, 520}, {}, {}},
        {"on the halfway line 720p", 1280, {628, 400}, {}, {}},
        {"on the halfway line 1080p", 1920, {628, 400}, {}, {}},
        {"beside a glow 720p", 1280, {900, 560}, QPointF(975, 560), {}},
        {"beside a glow 1080p", 1920, {900, 560}, QPointF(975, 560), {}},
        {"chosen ground 720p", 1280, {300, 520}, {}, Point{200 / 1280.0, 470 / 720.0}},
        {"chosen ground 1080p", 1920, {300, 520}, {}, Point{200 / 1280.0, 470 / 720.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Scene s = scene(c.width, c.feet, c.glow);
        std::vector<QRectF> boxes{s.source};
        if (c.glow) boxes.push_back(s.neighbour);
        const std::vector<QRectF> preserved =
            c.glow ? std::vector<QRectF>{s.neighbour} : std::vector<QRectF>{};
        const auto patch =
            PlayerGroundRepair::make(s.frame, s.sprite, s.source, c.donor, std::nullopt, boxes, preserved);
        ASSERT_TRUE(patch);
        const Quality q = quality(s, *patch);
        std::printf(
            "[ quality  ] %-26s PSNR in the hole %.1f dB, mean gap %.2f/255 (to the ring %.2f), figure "
            "pixels %d, donor (%.0f, %.0f)\n",
            c.name, q.psnr, q.meanGap, q.ringGap, q.figurePixels, patch->donorRect.x(), patch->donorRect.y());
        EXPECT_EQ(q.figurePixels, 0);
        EXPECT_LE(q.meanGap, 4.0);
        if (c.glow) {
            // The glowing neighbour stays whole: the patch leaves every pixel of his box alone.
            const QImage out = composed(s.frame, *patch);
            const QRect box =
                QRectF(s.neighbour.x() * c.width / 1280, s.neighbour.y() * c.width / 1280,
                       s.neighbour.width() * c.width / 1280, s.neighbour.height() * c.width / 1280)
                    .toRect()
                    .adjusted(1, 1, -1, -1);
            int changed = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    changed += out.pixel(x, y) != s.frame.pixel(x, y);
            EXPECT_EQ(changed, 0);
        }
        if (c.donor) {
            const QPointF centre = patch->donorRect.center();
            EXPECT_NEAR(centre.x(), 200, 1);
            EXPECT_NEAR(centre.y(), 470, 1);
        }
        // The hole is feathered: every image byte is at most its alpha.
        for (int y = 0; y < patch->image.height(); ++y)
            for (int x = 0; x < patch->image.width(); ++x) {
                const QRgb p = patch->image.pixel(x, y);
                ASSERT_LE(std::max({qRed(p), qGreen(p), qBlue(p)}), qAlpha(p));
                ASSERT_EQ(qAlpha(p), qAlpha(patch->mask.pixel(x, y)));
            }
    }
}

// Plain grass without texture: every donor scores the same colour and texture, so only the
// distance and the fixed tie-breaks choose.
QImage plainGrass(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(70, 140, 55));
    return image;
}

QImage solidSprite(int width, int height, int alpha) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(alpha, 0, 0, alpha));
    return image;
}

std::optional<PlayerGroundRepair::Patch> onGrass(QSize frame, QRectF source, int alpha = 255,
                                                 std::optional<Point> donor = std::nullopt,
                                                 std::vector<QRectF> excluding = {},
                                                 std::vector<QRectF> preserving = {}) {
    return PlayerGroundRepair::make(plainGrass(frame.width(), frame.height()), solidSprite(20, 40, alpha),
                                    source, donor, std::nullopt, excluding, preserving);
}

TEST(PlayerGroundRepairLimits, RegionSizeAndPlayerPixels) {
    const struct {
        QRectF source;
        int alpha;
        bool patched;
    } cases[] = {
        {{7, 7, 498, 298}, 255, true},     // region 512 × 312 = 159,744 pixels
        {{7, 7, 498, 299}, 255, false},    // 512 × 313 = 160,256
        {{7, 7, 499, 100}, 255, false},    // 513 wide
        {{600, 300, 40, 80}, 9, true},     // alpha 9 is player
        {{600, 300, 40, 80}, 8, false},    // alpha 8 is not
        {{1300, 300, 40, 80}, 255, false}, // outside the frame
    };
    for (const auto& c : cases) {
        const auto patch = onGrass({1280, 720}, c.source, c.alpha);
        EXPECT_EQ(bool(patch), c.patched)
            << c.source.width() << "×" << c.source.height() << " alpha " << c.alpha;
        if (patch && c.source.width() > 400) {
            EXPECT_EQ(patch->image.size(), QSize(512, 312));
        }
    }
    // A region of 2 × 40: a frame only two pixels wide, the player over all of it.
    EXPECT_FALSE(PlayerGroundRepair::make(plainGrass(2, 40), solidSprite(2, 2, 255), {622, 0, 36, 720},
                                          std::nullopt, std::nullopt, {}, {}));
}

TEST(PlayerGroundRepairLimits, WorkingRasterByFrameSize) {
    // The region is the player's box grown by a margin of ceil(2 f + 3) raster pixels, f being two
    // canvas points (at least one raster pixel); a frame is worked at no more than 1280 × 720.
    const QRectF source(600, 300, 40, 80);
    const struct {
        QSize frame;
        QRectF rect;
    } cases[] = {
        {{640, 360}, {590, 290, 60, 100}},
        {{1280, 720}, {593, 293, 54, 94}},
        {{1920, 1080}, {593, 293, 54, 94}},
        {{3840, 2160}, {593, 293, 54, 94}},
    };
    for (const auto& c : cases) {
        const auto patch = onGrass(c.frame, source);
        ASSERT_TRUE(patch) << c.frame.width();
        EXPECT_EQ(patch->rect, c.rect) << c.frame.width();
    }
}

TEST(PlayerGroundRepairLimits, OwnBoxIgnoredAndPreservedPlayerStays) {
    const QRectF source(600, 300, 40, 80);
    const struct {
        QRectF preserved;
        bool patched;
    } cases[] = {
        {source.adjusted(0.0009, 0, 0, 0), true}, // his own box within 0.001: ignored
        {source.adjusted(0, 0, 0.0009, -0.0009), true},
        {source.adjusted(0.002, 0, 0, 0), false}, // another box over all of him: nothing to erase
        {QRectF(), true},                         // empty: ignored
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bool(onGrass({1280, 720}, source, 255, std::nullopt, {c.preserved}, {c.preserved})),
                  c.patched)
            << c.preserved.x();
    }
}

TEST(PlayerGroundRepairDonor, TiesGoToTheSmallerYThenX) {
    // On plain grass the nearest free donors tie: left and right of the player (same Y: the
    // smaller X wins); with both sides taken by other players, above and below (the smaller Y).
    const QRectF source(600, 300, 20, 40);
    const auto sideways = onGrass({1280, 720}, source);
    ASSERT_TRUE(sideways);
    EXPECT_EQ(sideways->donorRect.y(), sideways->rect.y());
    EXPECT_LT(sideways->donorRect.x(), sideways->rect.x());

    const std::vector<QRectF> sides{{520, 280, 70, 80}, {630, 280, 70, 80}};
    const auto vertical = onGrass({1280, 720}, source, 255, std::nullopt, sides);
    ASSERT_TRUE(vertical);
    EXPECT_EQ(vertical->donorRect.x(), vertical->rect.x());
    EXPECT_LT(vertical->donorRect.y(), vertical->rect.y());
}

TEST(PlayerGroundRepairDonor, ChosenGround) {
    const QRectF source(600, 300, 40, 80);
    const struct {
        Point donor;
        bool patched;
        double donorRight; // the donor region pushed inside the frame, when on its edge
    } cases[] = {
        {{1.0, 0.5}, true, 1280},                // on the frame's edge: accepted
        {{1.01, 0.5}, false, 0},                 // outside the frame
        {{620 / 1280.0, 340 / 720.0}, false, 0}, // on the player himself: no automatic fall-back
        {{0.2, 0.5}, true, 0},
    };
    for (const auto& c : cases) {
        const auto patch = onGrass({1280, 720}, source, 255, c.donor);
        ASSERT_EQ(bool(patch), c.patched) << c.donor.x;
        if (patch && c.donorRight > 0) {
            EXPECT_DOUBLE_EQ(patch->donorRect.right(), c.donorRight);
        }
    }
}

// Ground chosen on a square of grass ringed by painted tape: every donor holding the point
// crosses a tape, so the nearest clear grass beyond the tapes fills the hole. (A point on the
// player himself still gives none: ChosenGround.)
TEST(PlayerGroundRepairDonor, ChosenGroundTakesTheNearestClearGroundOfItsKind) {
    const QRectF source(600, 300, 40, 80);
    QImage frame = plainGrass(1280, 720);
    {
        QPainter p(&frame);
        for (const int at : {294, 306})
            p.fillRect(QRect(at, 0, 2, 720), Qt::white);
        for (const int at : {334, 346})
            p.fillRect(QRect(0, at, 1280, 2), Qt::white);
    }
    const QPointF chosen(300.5, 340.5);
    const auto patch = PlayerGroundRepair::make(frame, solidSprite(20, 40, 255), source,
                                                Point{chosen.x() / 1280, chosen.y() / 720}, std::nullopt, {}, {});
    ASSERT_TRUE(patch);
    const QRectF donor = patch->donorRect;
    EXPECT_LE(std::hypot(donor.center().x() - chosen.x(), donor.center().y() - chosen.y()), 4 * 40 + 50);
    // Only grass was copied in.
    const QImage out = composed(frame, *patch);
    for (int y = int(source.top()); y < int(source.bottom()); y += 4)
        for (int x = int(source.left()); x < int(source.right()); x += 4)
            if (y < 333 || y > 348) {
                EXPECT_LT(distance(out.pixel(x, y), QColor(70, 140, 55)), 12) << x << "," << y;
            }
}

// Ground chosen on grass crossed by a darker strip of the same grass (a worn or shaded band)
// where the player's surroundings have none: the donor holding the point lays no strip across
// him, and where it is clear grass it is what fills the hole.
TEST(PlayerGroundRepairDonor, ChosenGroundLaysNoStripOfItsDonorAcrossHim) {
    const QRectF source(600, 300, 40, 80);
    const QColor grass(70, 140, 55);
    QImage frame = plainGrass(1280, 720);
    QPainter(&frame).fillRect(QRect(0, 330, 500, 10), QColor(45, 90, 35));
    const auto patch = PlayerGroundRepair::make(frame, solidSprite(20, 40, 255), source,
                                                Point{300.5 / 1280, 340.5 / 720}, std::nullopt, {}, {});
    ASSERT_TRUE(patch);
    ASSERT_TRUE(patch->donorRect.contains(300.5, 330.5)) << "the donor holds no strip: nothing is shown";
    const QImage out = composed(frame, *patch);
    for (int y = int(source.top()); y < int(source.bottom()); y += 2)
        for (int x = int(source.left()); x < int(source.right()); x += 4)
            EXPECT_LT(distance(out.pixel(x, y), grass), 12) << x << "," << y;
}

// Ground chosen on grass beside the edge of the tarmac, where the edge slopes: beside the chosen
// point it runs 8 pixels higher than beside him. The donor moves to where the edge lines up with
// his, so the patch shows tarmac above the edge's line through him and grass below it, with no
// step at the hole's side.
TEST(PlayerGroundRepairDonor, ChosenGroundLinesUpTheEdgeOfTwoGrounds) {
    const QRectF source(600, 300, 40, 80);
    const QColor grass(70, 140, 55), tarmac(120, 120, 126);
    const auto edge = [](double x) { return 340 + 0.025 * (x - 620); };
    QImage frame = plainGrass(1280, 720);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x)
            if (y < edge(x)) frame.setPixel(x, y, tarmac.rgb());
    const auto patch = PlayerGroundRepair::make(frame, solidSprite(20, 40, 255), source,
                                                Point{300.5 / 1280, 340.5 / 720}, std::nullopt, {}, {});
    ASSERT_TRUE(patch);
    const QImage out = composed(frame, *patch);
    for (int y = int(source.top()); y < int(source.bottom()); ++y)
        for (int x = int(source.left()); x < int(source.right()); x += 4) {
            if (std::abs(y + 0.5 - edge(x)) < 3) continue;
            EXPECT_LT(distance(out.pixel(x, y), y < edge(x) ? tarmac : grass), 12) << x << "," << y;
        }
}

TEST(PlayerGroundRepairHole, TakesInTheRimTheCutoutMissesButNotBesideAnotherPlayer) {
    // A dark player whose cut-out falls three pixels short of him on every side: the hole takes in
    // that rim of him, except where another player's box begins.
    const QRect player(600, 300, 28, 68);
    const int rim = 3;
    QImage frame = plainGrass(1280, 720);
    QPainter(&frame).fillRect(player, QColor(30, 30, 60));
    QImage sprite(player.size(), QImage::Format_ARGB32_Premultiplied);
    sprite.fill(0);
    QPainter(&sprite).fillRect(QRect(QPoint(), player.size()).adjusted(rim, rim, -rim, -rim), Qt::black);
    const QRectF neighbour(player.right() - rim + 1, 250, 40, 200);
    const QColor grass(70, 140, 55);
    for (const bool beside : {false, true}) {
        const auto patch =
            PlayerGroundRepair::make(frame, sprite, player, std::nullopt, std::nullopt,
                                     beside ? std::vector{neighbour} : std::vector<QRectF>{}, {});
        ASSERT_TRUE(patch) << beside;
        const QImage out = composed(frame, *patch);
        const int middle = player.center().y();
        EXPECT_LT(distance(out.pixel(player.left(), middle), grass), 30) << beside;
        EXPECT_LT(distance(out.pixel(player.center().x(), player.bottom()), grass), 30) << beside;
        if (beside) {
            // Only the feather of the cut-out reaches into the other player's box.
            EXPECT_GT(distance(out.pixel(player.right(), middle), grass), 30);
        } else {
            EXPECT_LT(distance(out.pixel(player.right(), middle), grass), 30);
        }
    }
}

TEST(PlayerGroundRepairHole, TakesInADarkShoeTheCutoutMissesButNotTheGroundBesideHim) {
    // A player on tarmac whose cut-out holds his body alone, and beside his legs on the left
    // something it misses: a dark shoe at his feet, which the erase must cover; a kerb's dark edge
    // through his feet that runs on beside him, a painted line he stands on, or a dark patch at his
    // hip, which stay as filmed. The dark grey passes as shade of the tarmac, so only its darkness
    // against the ground beside him tells the shoe.
    const QColor tarmac(118, 118, 124), dark(52, 52, 56), line(232, 236, 230), coat(30, 30, 60);
    const QRect box(600, 300, 30, 80), body(608, 302, 15, 77);
    const struct {
        const char* name;
        QRect area;
        QColor color;
        bool covered;
    } cases[] = {
        {"a shoe at his feet", {601, 371, 7, 8}, dark, true},
        {"a kerb's edge through his feet", {0, 369, 1280, 9}, dark, false},
        {"a painted line under his feet", {0, 371, 1280, 5}, line, false},
        {"a patch at his hip", {601, 330, 7, 8}, dark, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
        frame.fill(tarmac);
        {
            QPainter p(&frame);
            p.fillRect(c.area, c.color);
            p.fillRect(body, coat);
        }
        QImage sprite(box.size(), QImage::Format_ARGB32_Premultiplied);
        sprite.fill(0);
        QPainter(&sprite).fillRect(body.translated(-box.topLeft()), Qt::black);
        const auto patch = PlayerGroundRepair::make(frame, sprite, box, std::nullopt, std::nullopt, {}, {});
        ASSERT_TRUE(patch);
        // Four pixels left of the cut-out, where its own feather no longer reaches.
        const QPoint probe(body.left() - 4, c.area.center().y());
        const int coverage = qAlpha(patch->mask.pixel(probe - patch->rect.topLeft().toPoint()));
        if (c.covered) {
            EXPECT_EQ(coverage, 255);
            EXPECT_LT(distance(composed(frame, *patch).pixel(probe), tarmac), 30);
        } else {
            EXPECT_EQ(coverage, 0);
        }
    }
}

} // namespace player_ground_repair_test
} // namespace zb
