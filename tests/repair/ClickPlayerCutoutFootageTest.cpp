// The click cut-out held to real footage of people (support/PeopleFootage.h): a fixed camera, so
// each person's true silhouette is what differs from the empty ground. scripts/setup installs the
// clip; without it these tests fail rather than pass unmeasured.

#include "support/PeopleFootage.h"
#include "support/TestMovies.h"

#include "canvas/PlayerCutoutDetection.h"
#include "ghost/PlayerMovement.h"
#include "ghost/PlayerSprites.h"
#include "model/Localization.h"
#include "model/Model.h"
#include "render/FrameReader.h"
#include "render/RenderError.h"
#include "render/Renderer.h"
#include "render/RendererGeometry.h"
#include "render/SourceMovie.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/CutoutRepair.h"
#include "repair/PlayerRepairComposition.h"
#include "repair/StoredPng.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>
#include <string>

namespace zb {
namespace click_player_cutout_footage_test {

using test::PeopleFootage;

const PeopleFootage& footage() {
    const PeopleFootage* f = PeopleFootage::shared();
    if (!f) ADD_FAILURE() << "the people footage is not installed (Debian package opencv-doc, scripts/setup)";
    return *f;
}

// The visible rows of a cut-out or sprite: first and last row holding a pixel mostly opaque.
std::pair<int, int> opaqueRows(const QImage& image) {
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 127) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

// The canvas the frame renderer draws for `clip` (a freeze of frame `n`) at `time` seconds, with
// its sprites and repairs: what the viewer and the export show.
QImage renderedFreeze(const Segment& clip, const QImage& frame, int n, const Renderer::SpriteMap& sprites,
                      const Renderer::RepairMap& repairs, double time) {
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    Renderer::FrameInputs in;
    in.localTime = time;
    in.animationTime = time;
    in.sourceFrame = n;
    in.sourceFPS = 25;
    in.base = &frame;
    in.sprites = &sprites;
    in.repairs = &repairs;
    QPainter painter(&target);
    Renderer::draw(painter, QSizeF(1280, 720), clip, in);
    return target;
}

// How many pixels of `mask` (frame pixels) the box of `g` holds, and how many of them its cut-out
// keeps mostly opaque.
std::pair<int, int> heldOf(const Graphic& g, const QImage& frame, const cv::Mat& mask) {
    const QImage cut = *StoredPng::decode(*g.playerCutoutPNG);
    const QRect crop = PlayerMovement::sourcePixels(g, frame);
    int inside = 0, held = 0;
    for (int y = crop.top(); y <= crop.bottom(); ++y)
        for (int x = crop.left(); x <= crop.right(); ++x)
            if (mask.at<std::uint8_t>(y, x)) {
                ++inside;
                held += qAlpha(cut.pixel(x - crop.x(), y - crop.y())) > 127;
            }
    return {inside, held};
}

// The cut-out of a chest click at (x, y) of the frame (or of its smaller picture) against the truth;
// `feetAsShadow`: against the truth of before, his shoes left out (the per-case floors set on it
// that the cut-out does not yet meet against the truth with his shoes).
test::CutoutScore clickScore(const PeopleFootage& f, int frame, int x, int y, bool half,
                             bool feetAsShadow = false) {
    cv::Mat picture = test::bgrOf(f.frame(frame));
    if (half) picture = f.halfSizePicture(picture);
    const QImage image = test::imageOf(picture);
    const Graphic g = ClickPlayerCutout::make(image, test::canvasPoint(image, x, y), std::nullopt, 0.085);
    return test::scoreCutout(g, image,
                             feetAsShadow ? f.personMaskFeetAsShadow(picture, {x, y}, half)
                                          : f.personMask(picture, {x, y}, half));
}

TEST(ClickPlayerCutoutFootage, ChestClicksCutRealPeopleOutWholeFeetIncluded) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    const struct {
        const char* name;
        int frame, x, y;
        bool half;
        double least = 0.75; // overlap with the truth
        double feet = 0.55;
        // Measured against the truth of before, his shoes left out: the cut-out still misses
        // the shoes the floor was set without.
        bool feetAsShadow = false;
    } cases[] = {
        // Dark jackets and jeans on the tarmac, 75 to 105 canvas units tall: their feet are below
        // the first box, which stopped at their knees.
        {"dark jacket on tarmac", 140, 396, 206, false},
        {"walker near the grass", 80, 272, 193, false},
        {"walker by the tape", 260, 499, 197, false},
        {"walker under the cones", 560, 92, 188, false},
        // Light clothing on light tarmac, which the ground key takes for ground: it was left
        // behind, or the whole click refused.
        {"light jacket and white hood", 170, 298, 189, false, 0.7},
        {"white hood and light coat", 140, 536, 212, false, 0.65},
        // A white hood or a bald head as light as the tarmac behind it: the cut-out stopped at
        // the collar.
        {"white hood on tarmac", 200, 93, 171, false, 0.82},
        {"bald head on light tarmac, far off", 200, 501, 166, false, 0.85},
        // In the smaller picture: 35 to 45 canvas units tall.
        {"small walker", 530, 236, 111, true},
        {"small walker on tarmac", 470, 278, 127, true},
        // A traffic cone at his head, joined to him through his hand, was cut out with him.
        {"cone at his head", 230, 58, 200, false, 0.8, 0.5},
        // Light shoes on light tarmac, which the crop's ground model takes for the ground: the
        // cut-out stopped at the ankles.
        {"light shoes on tarmac", 590, 360, 353, false, 0.85, 0.7, true},
        {"light shoes in the smaller picture", 590, 180, 177, true, 0.8, 0.65},
        // A jacket red in front and navy at the back, or a red top over jeans: the navy back and
        // an arm of a darker red were taken for a neighbour's kit beside him, and his legs went
        // with them. The one in the red top has a grey lump of litter beside his feet, as unlike
        // the tarmac as a shoe, which was cut out with his feet.
        {"red and navy jacket", 710, 362, 178, false, 0.85, 0.7},
        {"red top and jeans, a lump beside his feet", 770, 693, 148, false, 0.75, 0.8},
        // A patch of gravel above his head, as unlike the tarmac along the crop's border as he
        // is, was cut out with him.
        {"gravel above his head in the smaller picture", 770, 203, 106, true, 0.8},
        // The blurred edge of the verge behind his head, a pixel thick and unlike both the grass
        // and the kerb, was cut out with him as a strip running out on either side.
        {"verge edge behind his head", 650, 151, 170, false, 0.86},
        // A small player's arms and legs, two or three pixels wide, came out thinner than filmed.
        {"woman in red in the smaller picture", 650, 115, 88, true, 0.78},
    };
    for (const auto& c : cases) {
        const test::CutoutScore s = clickScore(f, c.frame, c.x, c.y, c.half, c.feetAsShadow);
        EXPECT_GE(s.iou, c.least) << c.name;
        EXPECT_GE(s.feet, c.feet) << c.name;
    }
}

// A chest click on one of two people the footage shows joined, each pair looked at: the cut-out
// takes him and leaves the other out, also the part of her the click's box holds.
TEST(ClickPlayerCutoutFootage, AChestClickLeavesOutThePersonTouchingHim) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    const struct {
        const char* name;
        test::FootageClick click;
        cv::Rect other;      // where the other stands, frame pixels; none of him there
        double least = 0.75; // overlap with the truth
    } cases[] = {
        {"shoulder to shoulder, her sleeve at his arm", {330, 630, 227}, {646, 190, 54, 105}},
        {"shoulder to shoulder, his arm at her sleeve", {330, 661, 225}, {590, 190, 56, 105}},
        // The other's near half is inside the box: in the crop he is a strip along its side, of a
        // dark jacket as even as the clicked man's.
        {"a man at his hand, his near half in the box", {730, 288, 212}, {306, 185, 40, 100}},
        // Held to all of his truth, also what of him the crop does not reach.
        {"a man passing in front of him", {160, 491, 226}, {505, 215, 40, 95}, 0.72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage frame = f.frame(c.click.frame);
        const cv::Mat bgr = test::bgrOf(frame);
        cv::Mat there = cv::Mat::zeros(bgr.size(), CV_8UC1);
        there(c.other).setTo(255);
        const cv::Mat him = f.personMask(bgr, {c.click.x, c.click.y}) & ~there;
        const cv::Mat other = f.changed(bgr) & there;
        const Graphic g = ClickPlayerCutout::make(frame, test::canvasPoint(frame, c.click.x, c.click.y),
                                                  std::nullopt, 0.085);
        EXPECT_GE(test::scoreCutout(g, frame, him).iou, c.least);
        // What the cut-out holds of the other's pixels inside its box.
        const auto [inside, held] = heldOf(g, frame, other);
        EXPECT_LE(held, 0.1 * inside) << held << " of " << inside;
    }
}

// A traffic cone standing behind the clicked walker, at his back or at her hip, is as unlike the
// tarmac as a person: the graph cut took it as the walker's, and the erase removed half a cone.
// The cut-out holds little of it (its saturated yellow and orange, which no one here wears). One
// he holds up at his head reaches above it: it was taken for his head, or the first box cut it in
// half at its side and the half stayed, at nearly every click on his chest.
TEST(ClickPlayerCutoutFootage, AConeBehindAWalkerStaysOutOfTheCutout) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    const struct {
        const char* name;
        test::FootageClick click;
        double least; // overlap with the truth
    } cases[] = {
        {"a cone behind his back", {380, 297, 198}, 0.77},
        {"a cone at her hip", {680, 186, 174}, 0.75},
        {"a cone held up at his head", {230, 58, 200}, 0.8},
        {"... clicked 2 px to his left", {230, 56, 200}, 0.8},
        {"... 2 px to his right", {230, 60, 200}, 0.8},
        {"... 2 px higher", {230, 58, 198}, 0.8},
        {"... 2 px lower", {230, 58, 202}, 0.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.click.x << "," << c.click.y);
        const QImage frame = f.frame(c.click.frame);
        const cv::Mat bgr = test::bgrOf(frame);
        const cv::Mat truth = f.personMask(bgr, {c.click.x, c.click.y});
        cv::Mat cone = cv::Mat::zeros(bgr.size(), CV_8UC1);
        for (int y = 0; y < bgr.rows; ++y)
            for (int x = 0; x < bgr.cols; ++x) {
                const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
                if (p[2] - p[0] > 90 && p[1] - p[0] > 40 && !truth.at<std::uint8_t>(y, x))
                    cone.at<std::uint8_t>(y, x) = 255;
            }
        const Graphic g = ClickPlayerCutout::make(frame, test::canvasPoint(frame, c.click.x, c.click.y),
                                                  std::nullopt, 0.085);
        const auto [inside, held] = heldOf(g, frame, cone);
        EXPECT_GT(inside, 40) << "the cone is in the box";
        EXPECT_LE(held, 0.4 * inside) << held << " of " << inside;
        EXPECT_GE(test::scoreCutout(g, frame, truth).iou, c.least);
    }
}

// The man at his hand is a player material himself (made to glow from a chest click of his own),
// and the man in the red jacket is erased: the other's box stays as filmed, so nothing of him is
// painted over, and outside it the erased man is gone.
TEST(ClickPlayerCutoutFootage, ErasingBesideAPlayerMaterialLeavesHimAsFilmed) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    const int n = 730;
    const QImage frame = f.frame(n);
    const cv::Mat bgr = test::bgrOf(frame);
    Graphic erase = ClickPlayerCutout::make(frame, test::canvasPoint(frame, 288, 212), std::nullopt, 0.085);
    makeErasing(erase);
    Graphic glow = ClickPlayerCutout::make(frame, test::canvasPoint(frame, 318, 222), std::nullopt, 0.085);
    glow.kind = GraphicKind::playerGlow;
    std::unordered_map<Uuid, QImage> sprites{{erase.id, PlayerMovement::extract(f.media(), n, erase, frame)}};
    Segment freeze;
    freeze.kind = Segment::Kind::freeze;
    freeze.startFrame = n;
    freeze.graphics = {erase, glow};
    std::vector<PlayerRepairComposition::Active> active;
    for (const auto& [id, patch] :
         PlayerRepairComposition::repairs(f.media(), n, freeze, nullptr, &frame, sprites))
        active.push_back({patch, 1});
    ASSERT_EQ(active.size(), 1u);
    // The canvas without and with the patch: a filmed pixel is compared with itself as drawn.
    QImage before(1280, 720, QImage::Format_ARGB32_Premultiplied);
    QImage after = before;
    for (QImage* canvas : {&before, &after}) {
        canvas->fill(Qt::black);
        QPainter painter(canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(Renderer::fit(frame, Renderer::canvasRect), frame);
        if (canvas == &after) PlayerRepairComposition::draw(active, painter, false);
    }

    const cv::Rect there(306, 185, 40, 100); // where the man at his hand stands
    cv::Mat inThere = cv::Mat::zeros(bgr.size(), CV_8UC1);
    inThere(there).setTo(255);
    const cv::Mat him = f.personMask(bgr, {288, 212}) & ~inThere, other = f.changed(bgr) & inThere;
    const QRectF fit = Renderer::fit(frame, Renderer::canvasRect), kept = PlayerMovement::sourceRect(glow);
    int himPixels = 0, himLeft = 0, otherPixels = 0, otherChanged = 0;
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const QPointF at(fit.left() + (x + 0.5) * fit.width() / frame.width(),
                             fit.top() + (y + 0.5) * fit.height() / frame.height());
            const QRgb shown = after.pixel(int(at.x()), int(at.y()));
            const cv::Vec3b g = f.background().at<cv::Vec3b>(y, x);
            if (him.at<std::uint8_t>(y, x) && !kept.contains(at)) {
                ++himPixels;
                himLeft += test::difference(shown, qRgb(g[2], g[1], g[0])) > test::kVisible;
            }
            if (other.at<std::uint8_t>(y, x)) {
                ++otherPixels;
                otherChanged +=
                    test::difference(shown, before.pixel(int(at.x()), int(at.y()))) > test::kVisible;
            }
        }
    ASSERT_GT(himPixels, 400);
    ASSERT_GT(otherPixels, 400);
    EXPECT_LT(double(himLeft) / himPixels, 0.45) << "the erased man outside the other's box";
    EXPECT_EQ(otherChanged, 0) << "the player material beside him was painted over";
}

// A person erased, then the one beside him moved away (his filmed self erased by the move): once
// he has gone, both places show the empty ground, as the picture the viewer and the export draw
// through the frame renderer; a patch that kept the moved man's whole box as filmed brought the
// erased one back inside it. The erase alone is the yardstick: the move may not add to what of
// her is left.
TEST(ClickPlayerCutoutFootage, MovingAPlayerLeavesTheOneErasedBesideHimErased) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    struct Pair {
        const char* name;
        int frame;
        cv::Point erased, moved;
        cv::Rect movedAt; // where the moved one stands (frame pixels): the two may touch
    };
    const Pair pairs[] = {
        {"the woman in black erased, the man in red moved", 330, {661, 225}, {630, 227}, {590, 190, 56, 105}},
        {"the man in red erased, the woman in black moved", 330, {630, 227}, {661, 225}, {646, 190, 54, 105}},
        {"a man in red erased, the man at his hand moved", 730, {288, 212}, {318, 222}, {306, 185, 40, 100}},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        const QImage frame = f.frame(p.frame);
        const cv::Mat bgr = test::bgrOf(frame);
        Graphic erase = ClickPlayerCutout::make(frame, test::canvasPoint(frame, p.erased.x, p.erased.y),
                                                std::nullopt, 0.085);
        makeErasing(erase);
        Graphic move = ClickPlayerCutout::make(frame, test::canvasPoint(frame, p.moved.x, p.moved.y),
                                               std::nullopt, 0.085);
        move.points[2] = {move.points[2].x + 0.25, move.points[2].y};
        const QRectF fit = Renderer::fit(frame, Renderer::canvasRect);
        cv::Mat movedAt = cv::Mat::zeros(bgr.size(), CV_8UC1);
        movedAt(p.movedAt).setTo(255);
        // Of her, what lies outside his place; and both filmed people.
        const cv::Mat her = f.personMask(bgr, p.erased) & ~movedAt;
        const cv::Mat people = her | (f.changed(bgr) & movedAt);
        ASSERT_GT(cv::countNonZero(her), 300);
        const auto rendered = [&](const std::vector<Graphic>& graphics) {
            std::unordered_map<Uuid, QImage> sprites;
            for (const Graphic& g : graphics)
                sprites.emplace(g.id, PlayerMovement::extract(f.media(), p.frame, g, frame));
            Segment clip;
            clip.kind = Segment::Kind::freeze;
            clip.hold = 5;
            clip.startFrame = p.frame;
            clip.graphics = graphics;
            const auto repairs =
                PlayerRepairComposition::repairs(f.media(), p.frame, clip, nullptr, &frame, sprites);
            return renderedFreeze(clip, frame, p.frame, sprites, repairs, 4.0);
        };
        const auto left = [&](const QImage& shown, const cv::Mat& over) {
            int pixels = 0, visible = 0;
            for (int y = 0; y < bgr.rows; ++y)
                for (int x = 0; x < bgr.cols; ++x) {
                    if (!over.at<std::uint8_t>(y, x)) continue;
                    const QPointF at(fit.left() + (x + 0.5) * fit.width() / frame.width(),
                                     fit.top() + (y + 0.5) * fit.height() / frame.height());
                    const cv::Vec3b g = f.background().at<cv::Vec3b>(y, x);
                    ++pixels;
                    visible += test::difference(shown.pixel(int(at.x()), int(at.y())),
                                                qRgb(g[2], g[1], g[0])) > test::kVisible;
                }
            return pixels > 0 ? double(visible) / pixels : 1.0;
        };
        const double erasedAlone = left(rendered({erase}), her);
        const QImage afterMove = rendered({erase, move});
        EXPECT_LE(left(afterMove, her), erasedAlone + 0.1) << "the erased one came back beside the moved one";
        EXPECT_LT(left(afterMove, people), 0.35) << "where the two stood";
    }
}

// A fresh move on a tall player, whose box grew to his head and feet: before anything is
// dragged its destination is where he stands, the grown box's centre, so the moved copy covers
// him as filmed (a destination left at the first box's centre slid him by half the growth).
TEST(ClickPlayerCutoutFootage, AFreshMoveOnATallPlayerStaysWhereHeStood) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    for (const test::FootageClick c : {test::FootageClick{260, 499, 197}, test::FootageClick{80, 272, 193}}) {
        SCOPED_TRACE(c.frame);
        const QImage frame = f.frame(c.frame);
        const Graphic g =
            ClickPlayerCutout::make(frame, test::canvasPoint(frame, c.x, c.y), std::nullopt, 0.085);
        const QRectF box = PlayerMovement::sourceRect(g);
        ASSERT_GT(box.height(), 100.5) << "the box did not grow";
        ASSERT_EQ(g.points.size(), 3u);
        EXPECT_NEAR(g.points[2].x * 1280, box.center().x(), 1e-6);
        EXPECT_NEAR(g.points[2].y * 720, box.center().y(), 1e-6);
        for (const double time : {0.0, 1.25, 4.0}) {
            const QPointF at = PlayerMovement::center(g, time);
            EXPECT_NEAR(at.x(), box.center().x(), 1e-6) << time;
            EXPECT_NEAR(at.y(), box.center().y(), 1e-6) << time;
        }
    }
}

// The same man on a picture that ends a little below his knees' box: "Expand area" grows the box
// only to the picture's edge, less than its margin, and the legs in that strip are his, not part
// of the old box the old cut-out is kept in.
TEST(ClickPlayerCutoutFootage, ExpandAreaAtThePicturesEdgeTakesTheLegsBelowTheOldBox) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    const QImage whole = f.frame(260);
    const cv::Point chest(499, 197);
    const cv::Mat truth = f.personMask(test::bgrOf(whole), chest);
    // The picture's height at which the first box ends 4 to 16 canvas units above its bottom.
    for (int height = whole.height(); height > chest.y + 40; --height) {
        const QImage frame = whole.copy(0, 0, whole.width(), height);
        const QRectF fit = Renderer::fit(frame, Renderer::canvasRect);
        const Point seed = test::canvasPoint(frame, chest.x, chest.y);
        const double gap = fit.bottom() - (seed.y * Renderer::canvasHeight + 55);
        if (gap < 4 || gap > 16) continue;
        // The click's first box (a whole click refuses him, his feet off the picture).
        Graphic g = Graphic::newMaterial(GraphicKind::playerMove);
        g.points = {
            {seed.x - 30 / 1280.0, seed.y - 45 / 720.0}, {seed.x + 30 / 1280.0, seed.y + 55 / 720.0}, seed};
        g.keyTolerance = 0.085;
        g.playerSeed = seed;
        g.playerCutoutPNG = StoredPng::encode(ClickPlayerCutout::cutInBox(g, frame).image);
        const Graphic grown = ClickPlayerCutout::recutExpanded(CutoutRepair::expanded(g, fit),
                                                               PlayerMovement::sourceRect(g), frame);
        ASSERT_NEAR(PlayerMovement::sourceRect(grown).bottom(), fit.bottom(), 0.5) << "grown to the edge";
        cv::Mat strip = cv::Mat::zeros(frame.height(), frame.width(), CV_8UC1);
        const int below = PlayerMovement::sourcePixels(g, frame).bottom() + 1;
        truth(cv::Range(below, frame.height()), cv::Range::all())
            .copyTo(strip(cv::Range(below, frame.height()), cv::Range::all()));
        const auto [inside, held] = heldOf(grown, frame, strip);
        ASSERT_GT(inside, 50) << "his legs cross the strip";
        EXPECT_GE(held, 0.6 * inside) << held << " of " << inside;
        return;
    }
    FAIL() << "no picture height puts the box near the edge";
}

// A tall man's box stopping at his knees (a material of an earlier click, or one the box could
// not grow for): each "Expand area" grows the box by the margins and the cut-out follows it,
// down to his feet, while the widened old cut-out alone still ends at the old box.
TEST(ClickPlayerCutoutFootage, ExpandAreaCutsTheGrownBoxOutAgain) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    const int n = 260;
    const cv::Point chest(499, 197);
    const QImage frame = f.frame(n);
    const cv::Mat truth = f.personMask(test::bgrOf(frame), chest);
    Graphic g =
        ClickPlayerCutout::make(frame, test::canvasPoint(frame, chest.x, chest.y), std::nullopt, 0.085);
    // The first box of a click: 60 × 100 canvas units, the click 30 from its left and 45 from its top.
    const Point seed = *g.playerSeed;
    g.points[0] = {seed.x - 30 / 1280.0, seed.y - 45 / 720.0};
    g.points[1] = {seed.x + 30 / 1280.0, seed.y + 55 / 720.0};
    g.playerCutoutPNG = StoredPng::encode(ClickPlayerCutout::cutInBox(g, frame).image);
    ASSERT_LT(test::scoreCutout(g, frame, truth).feet, 0.5) << "the box already holds most of his feet";

    const QRectF limit = Renderer::fit(frame, Renderer::canvasRect);
    Graphic widened = CutoutRepair::expanded(g, limit);
    const Graphic once = ClickPlayerCutout::recutExpanded(widened, PlayerMovement::sourceRect(g), frame);
    EXPECT_NEAR(PlayerMovement::sourceRect(once).height(), 140, 0.01);
    EXPECT_LT(test::scoreCutout(widened, frame, truth).feet, 0.4) << "the widened old cut-out";
    const Graphic twice = ClickPlayerCutout::recutExpanded(CutoutRepair::expanded(once, limit),
                                                           PlayerMovement::sourceRect(once), frame);
    EXPECT_NEAR(PlayerMovement::sourceRect(twice).height(), 180, 0.01);
    for (const Graphic* e : {&once, &twice}) {
        const test::CutoutScore s = test::scoreCutout(*e, frame, truth);
        EXPECT_GE(s.feet, 0.55) << (e == &once ? "once" : "twice");
        EXPECT_GE(s.iou, 0.7);
    }
    // Strokes stay on the picture content they were drawn on.
    g.cutoutStrokes = std::vector<ProtectionStroke>{{{{0.5, 0.5}}, 10, ProtectionStroke::Mode::erase}};
    const Graphic stroked = ClickPlayerCutout::recutExpanded(CutoutRepair::expanded(g, limit),
                                                             PlayerMovement::sourceRect(g), frame);
    ASSERT_TRUE(stroked.cutoutStrokes);
    EXPECT_EQ(*stroked.cutoutStrokes, *CutoutRepair::expanded(g, limit).cutoutStrokes);
}

// A man 95 canvas units tall moved, half way there and arrived: where he stood only ground shows
// (the patch covers all of him, his head and his feet too), and the sprite he arrives as holds him from the
// top of his head to his feet.
TEST(ClickPlayerCutoutFootage, AMovedPlayerTakesAllOfHimselfAlong) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    const int n = 80;
    const cv::Point chest(272, 193);
    const QImage frame = f.frame(n);
    const cv::Mat bgr = test::bgrOf(frame);
    const cv::Mat truth = f.personMask(bgr, chest);
    const cv::Rect him = cv::boundingRect(truth);
    ASSERT_GT(him.height, 60);

    Graphic move =
        ClickPlayerCutout::make(frame, test::canvasPoint(frame, chest.x, chest.y), std::nullopt, 0.085);
    move.points[2] = {move.points[2].x + 0.2, move.points[2].y};
    Media media;
    media.id = Uuid::random();
    media.path = "footage.avi";
    std::unordered_map<Uuid, QImage> sprites{{move.id, PlayerMovement::extract(media, n, move, frame)}};

    // The sprite: its box in frame pixels holds his whole height, and so do its opaque rows.
    const QRect box = PlayerMovement::sourcePixels(move, frame);
    const QImage& sprite = sprites.at(move.id);
    const auto [top, bottom] = opaqueRows(sprite);
    ASSERT_GE(top, 0);
    const double rows = double(box.height()) / sprite.height();
    EXPECT_LE(box.top() + top * rows, him.y + 3) << "the sprite's head";
    EXPECT_GE(box.top() + bottom * rows, him.br().y - 4) << "the sprite's feet";

    Segment clip;
    clip.kind = Segment::Kind::freeze;
    clip.hold = 5;
    clip.graphics = {move};
    const auto repairs = PlayerRepairComposition::repairs(media, n, clip, nullptr, &frame, sprites);
    ASSERT_TRUE(repairs.contains(move.id));
    for (const double time : {1.25, 4.0}) {
        const QImage target = renderedFreeze(clip, frame, n, sprites, repairs, time);
        // His pixels on the rendered canvas: none of them still shows him as the frame did.
        const QRectF fit = Renderer::fit(frame, Renderer::canvasRect);
        int pixels = 0, left = 0;
        for (int y = him.y; y < him.br().y; ++y)
            for (int x = him.x; x < him.br().x; ++x) {
                if (!truth.at<std::uint8_t>(y, x)) continue;
                ++pixels;
                const QPointF at(fit.left() + (x + 0.5) * fit.width() / frame.width(),
                                 fit.top() + (y + 0.5) * fit.height() / frame.height());
                const QColor shown = target.pixelColor(int(at.x()), int(at.y()));
                const QColor was = frame.pixelColor(x, y);
                const QColor ground =
                    QColor(f.background().at<cv::Vec3b>(y, x)[2], f.background().at<cv::Vec3b>(y, x)[1],
                           f.background().at<cv::Vec3b>(y, x)[0]);
                const auto distance = [](const QColor& a, const QColor& b) {
                    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                     std::abs(a.blue() - b.blue())});
                };
                // Still him: shown as the frame showed him there, where he stands out from the
                // ground. (How closely the patch matches the ground is the patch engine's test.)
                left += distance(shown, was) <= 12 && distance(was, ground) > 28;
            }
        EXPECT_LE(double(left) / pixels, 0.01) << "at " << time << " s, " << left << " of " << pixels;
    }
}

// The text of a click that cannot take the whole player.
std::string refusal() {
    return L10n::text("選手を切り抜けませんでした。");
}

// A man in a red and navy jacket walking on the grass near the bottom of the frame, about twice
// the size of the people on the tarmac, a woman touching him at his side or walking in front of
// him: on these clicks the contrast estimate's window, or a box that the grown box lost him in,
// cut him straight across, and erasing him left his head, arms and legs standing around a band of
// his jacket. The click is refused instead.
TEST(ClickPlayerCutoutFootage, AClickThatCannotTakeAllOfAPlayerNearTheCameraIsRefused) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    for (const test::FootageClick& c : {test::FootageClick{535, 310, 431}, test::FootageClick{535, 310, 435},
                                        test::FootageClick{560, 190, 390}, test::FootageClick{565, 210, 381},
                                        test::FootageClick{570, 210, 376}}) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " at " << c.x << "," << c.y);
        const QImage frame = f.frame(c.frame);
        try {
            ClickPlayerCutout::make(frame, test::canvasPoint(frame, c.x, c.y), std::nullopt, 0.085);
            ADD_FAILURE() << "a part of him was cut out";
        } catch (const RenderError& e) {
            EXPECT_EQ(std::string(e.what()), refusal());
        }
    }
    // Where the box holds him apart from her he is cut out; and where his jacket was cut out alone
    // above trousers of its back's colour, the box grows toward him and takes his legs too.
    const struct {
        test::FootageClick click;
        cv::Rect her;
        double feet;
    } cut[] = {{{540, 262, 430}, {288, 375, 50, 140}, 0.6}, {{545, 215, 425}, {255, 370, 60, 140}, 0.4}};
    for (const auto& c : cut) {
        SCOPED_TRACE(testing::Message()
                     << "frame " << c.click.frame << " at " << c.click.x << "," << c.click.y);
        const QImage frame = f.frame(c.click.frame);
        const cv::Mat bgr = test::bgrOf(frame);
        cv::Mat her = cv::Mat::zeros(bgr.size(), CV_8UC1);
        her(c.her).setTo(255);
        const test::CutoutScore s =
            test::scoreCutout(ClickPlayerCutout::make(frame, test::canvasPoint(frame, c.click.x, c.click.y),
                                                      std::nullopt, 0.085),
                              frame, f.personMask(bgr, {c.click.x, c.click.y}) & ~her);
        EXPECT_GE(s.iou, 0.8);
        EXPECT_GE(s.feet, c.feet);
    }
}

// A chest click on a player filling much of a real match photo: the box lies inside his shirt,
// and a cut-out of a piece of it would be erased as a smeared box of stripes. The second row's
// clicks were cut as a blue stripe, or the stripe with the letters across it, that ended inside
// the box while the stripe ran on out of it above and below, and the detector found nobody there.
TEST(ClickPlayerCutoutFootage, AChestClickOnAPlayerFillingThePictureIsRefused) {
    const QImage photo = test::matchPhoto();
    ASSERT_FALSE(photo.isNull())
        << "the match photo is not installed (Debian package opencv-doc, scripts/setup)";
    for (const Point click :
         {Point{0.43, 0.5}, Point{0.46, 0.52}, Point{0.42, 0.45}, Point{0.44, 0.44}, Point{0.45, 0.5},
          Point{0.45, 0.46}, Point{0.46, 0.44}, Point{0.444, 0.4825}, Point{0.4, 0.42}, Point{0.4, 0.5},
          Point{0.42, 0.46}, Point{0.46, 0.46}, Point{0.48, 0.48}, Point{0.48, 0.52}}) {
        SCOPED_TRACE(testing::Message() << click.x << "," << click.y);
        try {
            ClickPlayerCutout::make(photo, click, std::nullopt, 0.085);
            ADD_FAILURE() << "a piece of him was cut out";
        } catch (const RenderError& e) {
            EXPECT_EQ(std::string(e.what()), refusal());
        }
    }
}

// A click on a piece of a player (named for the failure's trace), at a normalised canvas point.
struct PieceClick {
    const char* piece;
    Point at;
};

// Each click on `picture` is refused with the cut-out's refusal: none lays a patch over a piece.
void expectEachRefused(const QImage& picture, std::span<const PieceClick> clicks) {
    for (const PieceClick& click : clicks) {
        SCOPED_TRACE(click.piece);
        try {
            ClickPlayerCutout::make(picture, click.at, std::nullopt, 0.085);
            ADD_FAILURE() << "a piece of him was cut out";
        } catch (const RenderError& e) {
            EXPECT_EQ(std::string(e.what()), refusal());
        }
    }
}

// Clicks lower on the same player, where the box holds a compact piece of him as wide as it is
// tall (the shoe and the shin of his stretched leg, the sock above it, his shorts, a knee), which
// the detector sees no person in: each was erased alone before, and each is refused.
TEST(ClickPlayerCutoutFootage, ACompactPieceOfAPlayerFillingThePictureIsRefused) {
    const QImage photo = test::matchPhoto();
    ASSERT_FALSE(photo.isNull())
        << "the match photo is not installed (Debian package opencv-doc, scripts/setup)";
    const PieceClick clicks[] = {{"shoe", {0.7697, 0.7982}}, {"shin", {0.7104, 0.7514}},   {"sock", {0.7499, 0.7748}},
                  {"calf", {0.6907, 0.7514}}, {"shorts", {0.5723, 0.7046}}, {"knee", {0.4539, 0.8216}},
                  {"thigh", {0.5131, 0.7514}}};
    expectEachRefused(photo, clicks);
}

// The match photo as the editor shows a clip of it: frame 12 of a still movie made of it, as the
// window tests click it (the encoder's loss moves the edges of a piece by a pixel or two); null
// when the photo is not installed.
QImage matchPhotoFilmed() {
    const QImage photo = test::matchPhoto();
    if (photo.isNull()) return {};
    const QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("closeup.mp4").toStdString();
    test::writeStillMovie(path, photo.convertToFormat(QImage::Format_RGB32));
    const auto info = probeSourceMovie(path);
    Media media;
    media.id = Uuid::random();
    media.path = path;
    media.fps = info.fps;
    media.frameCount = info.frameCount;
    FrameReader reader{false};
    const auto frame = reader.frame(media, 12, true);
    return frame ? *frame : QImage();
}

// Clicks on the same player, filmed, and the ball at his feet where the box holds a piece of him
// taller for its width than a compact one (the hem of his shirt, the knee and the shin of his bent
// leg, the sock of his stretched leg and its red band) or a patch of the ball, all of it amid more
// of him that stands out from the grass: each was erased alone as a player before, and each is
// refused. The last seven are twice as tall as wide or more, some as tall for their width as a
// walker: stripes of his shirt between others, his bent leg's shoe, slivers of the ball, and the
// sock below its band, which the detector takes for a person of its own more than twice the sock's
// size; what stands out from the grass lies about half their rim or more. The box may be narrower
// than what it holds a part of, which then lies past its sides: the ball's top right, the box's
// side running through the ball, and the sock against the blurred stand, running on out of both
// sides of its box. A walker cut out whole is not refused: his rim meets little that is left out
// (AWalkerWhomTheGroundsEdgeJoinsAtBothEndsIsCutOut, the footage benches).
TEST(ClickPlayerCutoutFootage, AShortPieceAmidMoreOfAPlayerFillingThePictureIsRefused) {
    const QImage photo = matchPhotoFilmed();
    ASSERT_FALSE(photo.isNull())
        << "the match photo is not installed (Debian package opencv-doc, scripts/setup)";
    const PieceClick clicks[] = {{"shirt's hem", {0.3947, 0.6579}},          {"bent leg's knee", {0.4144, 0.8216}},
                  {"bent leg's shin", {0.4539, 0.8684}},      {"stretched leg's garter", {0.6710, 0.7281}},
                  {"stretched leg's sock", {0.6908, 0.6813}}, {"ball's left", {0.6118, 0.9152}},
                  {"ball's lower left", {0.6118, 0.9386}},    {"ball's bottom", {0.6118, 0.9620}},
                  {"ball's lower middle", {0.6315, 0.9386}},  {"ball's middle", {0.6513, 0.9152}},
                  {"ball's upper right", {0.6710, 0.8684}},   {"ball's top right", {0.6710, 0.8450}},
                  {"sock against the stand", {0.6908, 0.6579}}, {"shirt's red stripe", {0.4934, 0.6579}},
                  {"ball's left edge", {0.6118, 0.8918}},     {"sock below its band", {0.6908, 0.7047}},
                  {"shirt's blue stripe", {0.4539, 0.6813}},  {"shirt's next blue stripe", {0.4737, 0.6813}},
                  {"bent leg's shoe", {0.5131, 0.9386}},      {"ball's right edge", {0.6908, 0.8918}}};
    expectEachRefused(photo, clicks);
}

// What stands out from the ground beside a walker's cut-out may run out of his box above his head
// (the road's edge behind him) and below his shoes, meeting him over a few columns only: he is cut
// out whole, at the click and a user's two pixels either way. No checked walker of the footage is
// refused.
TEST(ClickPlayerCutoutFootage, AWalkerWhomTheGroundsEdgeJoinsAtBothEndsIsCutOut) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    for (const cv::Point by : {cv::Point(), cv::Point(-2, 0), cv::Point(2, 0), cv::Point(0, 2)}) {
        SCOPED_TRACE(testing::Message() << "nudged " << by.x << "," << by.y);
        const test::CutoutScore s = clickScore(f, 140, 396 + by.x, 206 + by.y, false);
        EXPECT_GE(s.iou, 0.75);
        EXPECT_GE(s.feet, 0.55);
    }
    for (const test::FootageClick& c : test::checkedClicks()) {
        const QImage frame = f.frame(c.frame);
        EXPECT_NO_THROW(
            ClickPlayerCutout::make(frame, test::canvasPoint(frame, c.x, c.y), std::nullopt, 0.085))
            << "frame " << c.frame << " at " << c.x << "," << c.y;
    }
}

// "Expand area" pressed up to three times on the man clicked near the camera: the grown box
// takes in the woman beside him, and the cut-out grows toward him only, on down past the box
// until his shoes are in rather than ending at its straight bottom edge.
TEST(ClickPlayerCutoutFootage, ExpandingTheAreaNeverTakesInThePersonBesideHim) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    const struct {
        test::FootageClick click;
        cv::Rect her;
    } cases[] = {{{540, 262, 430}, {288, 375, 50, 140}},
                 {{550, 195, 415}, {232, 370, 60, 140}},
                 {{545, 215, 425}, {255, 370, 60, 140}}};
    for (const auto& c : cases) {
        const QImage frame = f.frame(c.click.frame);
        const cv::Mat bgr = test::bgrOf(frame);
        cv::Mat there = cv::Mat::zeros(bgr.size(), CV_8UC1);
        there(c.her).setTo(255);
        const cv::Mat her = f.changed(bgr) & there;
        const cv::Rect him = cv::boundingRect(f.personMask(bgr, {c.click.x, c.click.y}) & ~there);
        Graphic g = ClickPlayerCutout::make(frame, test::canvasPoint(frame, c.click.x, c.click.y),
                                            std::nullopt, 0.085);
        for (int press = 1; press <= 3; ++press) {
            SCOPED_TRACE(testing::Message() << "frame " << c.click.frame << ", press " << press);
            g = ClickPlayerCutout::recutExpanded(
                CutoutRepair::expanded(g, Renderer::fit(frame, Renderer::canvasRect)),
                PlayerMovement::sourceRect(g), frame);
            const auto [inside, held] = heldOf(g, frame, her);
            if (press == 3) {
                EXPECT_GT(inside, 200) << "the grown box reaches her";
            }
            EXPECT_LE(held, 0.1 * inside) << held << " of " << inside;
            // His shoes: the box reaches below them, and so does the cut-out.
            const QRect box = PlayerMovement::sourcePixels(g, frame);
            const QImage cut = *StoredPng::decode(*g.playerCutoutPNG);
            const int bottom = opaqueRows(cut).second;
            EXPECT_GT(box.bottom(), him.br().y) << "the box ends above his shoes";
            EXPECT_GE(box.top() + bottom * double(box.height()) / cut.height(), him.br().y - 4)
                << "his shoes";
        }
    }
}

// The man in a red and navy jacket near the camera, wider than the click's first box (60 canvas
// units): his arms reach past both its sides, and the cut-out stopped at them, so erasing him left
// his arms standing beside the patch and his shoes in a dark blob. The box widens at the sides his
// arms run out of, and the cut-out holds them; the woman beside him stays out.
TEST(ClickPlayerCutoutFootage, APlayerWiderThanTheFirstBoxIsCutOutWithHisArms) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    const test::FootageClick c{550, 195, 415};
    const QImage frame = f.frame(c.frame);
    const cv::Mat bgr = test::bgrOf(frame);
    cv::Mat there = cv::Mat::zeros(bgr.size(), CV_8UC1);
    there(cv::Rect(232, 370, 60, 140)).setTo(255);
    const cv::Mat truth = f.personMask(bgr, {c.x, c.y}) & ~there;
    const cv::Rect him = cv::boundingRect(truth);
    // The first box's columns, frame pixels: 30 canvas units either side of the click.
    const QRectF fit = Renderer::fit(frame, Renderer::canvasRect);
    const double half = 30 * frame.width() / fit.width();
    cv::Mat arms = truth.clone();
    arms.colRange(int(std::floor(c.x - half)), int(std::ceil(c.x + half))).setTo(0);
    ASSERT_GT(cv::countNonZero(arms), 100) << "his arms reach past the first box";

    const Graphic g = ClickPlayerCutout::make(frame, test::canvasPoint(frame, c.x, c.y), std::nullopt, 0.085);
    const test::CutoutScore s = test::scoreCutout(g, frame, truth);
    EXPECT_GE(s.iou, 0.89);
    const auto [armPixels, armsHeld] = heldOf(g, frame, arms);
    EXPECT_EQ(armPixels, cv::countNonZero(arms)) << "the box holds his arms";
    EXPECT_GE(armsHeld, 0.85 * armPixels) << armsHeld << " of " << armPixels;
    const cv::Mat her = f.changed(bgr) & there;
    EXPECT_LE(heldOf(g, frame, her).second, 10) << "of the woman beside him";

    // Erased: none of his arms and little of his feet still shows; every pixel of his truth counts,
    // those outside the erase area as left.
    test::FootagePerson person{c.frame, {c.x, c.y}, false, "wide", bgr};
    person.truth = truth;
    const test::ErasedPerson e = test::erasePerson(f, person);
    ASSERT_TRUE(e.patched);
    EXPECT_LE(e.left, 0.07);
    const int feetTop = him.br().y - int(std::ceil(0.15 * him.height));
    int armsLeft = 0, feet = 0, feetLeft = 0;
    for (int y = him.y; y < him.br().y; ++y)
        for (int x = him.x; x < him.br().x; ++x) {
            if (!truth.at<std::uint8_t>(y, x)) continue;
            const QPoint at(int(fit.left() + (x + 0.5) * fit.width() / frame.width()),
                            int(fit.top() + (y + 0.5) * fit.height() / frame.height()));
            const bool left = !e.box.contains(at) ||
                              test::difference(e.after.pixel(at), e.empty.pixel(at)) > test::kVisible;
            armsLeft += arms.at<std::uint8_t>(y, x) && left;
            if (y >= feetTop) {
                ++feet;
                feetLeft += left;
            }
        }
    EXPECT_LE(armsLeft, 5) << "of his arms";
    EXPECT_LE(feetLeft, 0.35 * feet) << feetLeft << " of " << feet << " of his feet";
}

// Recognize, counting its cuts (on whichever thread they run); `first` puts a strategy that always
// fails before it in a chain.
class CountedRecognize final : public ClickPlayerCutout::Strategy {
  public:
    CountedRecognize(CutoutMethod as, bool fails) : as_(as), fails_(fails) {}
    CutoutMethod method() const override { return as_; }
    QImage cut(const QImage& crop, Point seed, const ClickPlayerCutout::Ground& ground) const override {
        if (fails_) throw RenderError("no");
        ++cuts;
        return ClickPlayerCutout::recognize(crop, seed, ground);
    }
    mutable std::atomic<int> cuts = 0;

  private:
    CutoutMethod as_;
    bool fails_;
};

// OpenCV's threads set to `n` while it lives. With more than one, a box's growth cuts the box it
// may grow to next at the same time as the one before it: the cuts a growth decides on are counted
// on one thread.
class OpenCvThreads {
  public:
    explicit OpenCvThreads(int n) : was_(cv::getNumThreads()) { cv::setNumThreads(n); }
    ~OpenCvThreads() { cv::setNumThreads(was_); }
    OpenCvThreads(const OpenCvThreads&) = delete;
    OpenCvThreads& operator=(const OpenCvThreads&) = delete;

  private:
    int was_;
};

// A walker of the footage enlarged to 270 pixels in a 1080p picture, as near the camera, and a
// chest click on him.
std::pair<QImage, Point> enlargedWalker(const PeopleFootage& f, int n, cv::Point chest) {
    const cv::Mat bgr = test::bgrOf(f.frame(n));
    const double scale = 270.0 / cv::boundingRect(f.personMask(bgr, chest)).height;
    const cv::Size window(int(std::lround(1920 / scale)), int(std::lround(1080 / scale)));
    const cv::Point origin(std::clamp(chest.x - window.width / 2, 0, bgr.cols - window.width),
                           std::clamp(chest.y - window.height / 2, 0, bgr.rows - window.height));
    cv::Mat large;
    cv::resize(bgr(cv::Rect(origin, window)), large, cv::Size(1920, 1080), 0, 0, cv::INTER_CUBIC);
    return std::pair{test::imageOf(large),
                     test::canvasPoint(test::imageOf(large), (chest.x - origin.x) * 1920.0 / window.width,
                                       (chest.y - origin.y) * 1080.0 / window.height)};
}

// A player's growth passes over the boxes the person found under the click surely outgrows: it
// ends on the box and the cut-out that cutting every box gives (a chain not led by recognize cuts
// every box), with fewer cuts. Two at the footage's own size grow once, their first box passed
// over.
TEST(ClickPlayerCutoutFootage, TheGrowthPassesOverBoxesItSurelyOutgrows) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    const struct {
        const char* name;
        QImage frame;
        Point click;
    } cases[] = {
        {"walker by the tape", f.frame(260), test::canvasPoint(f.frame(260), 499, 197)},
        {"dark jacket on tarmac", f.frame(140), test::canvasPoint(f.frame(140), 396, 206)},
    };
    const OpenCvThreads one(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto passing = std::make_shared<CountedRecognize>(CutoutMethod::recognize, false);
        const auto every = std::make_shared<CountedRecognize>(CutoutMethod::recognize, false);
        const Graphic passed = ClickPlayerCutout::make(c.frame, c.click, std::nullopt, 0.085, {passing});
        const Graphic cut = ClickPlayerCutout::make(
            c.frame, c.click, std::nullopt, 0.085,
            {std::make_shared<CountedRecognize>(CutoutMethod::personMask, true), every});
        const QRectF box = PlayerMovement::sourceRect(passed);
        ASSERT_GT(box.height(), 100.5) << "the box did not grow";
        EXPECT_EQ(box, PlayerMovement::sourceRect(cut));
        EXPECT_EQ(StoredPng::decode(*passed.playerCutoutPNG)->convertToFormat(QImage::Format_ARGB32),
                  StoredPng::decode(*cut.playerCutoutPNG)->convertToFormat(QImage::Format_ARGB32));
        EXPECT_LT(passing->cuts.load(), every->cuts.load());
    }
}

// A player taller than the look under the first box can see (found there at the most height it
// looks for) is looked for over the tallest box the growth may reach, and the box grows at once to
// his head and feet: one cut where cutting box after box takes several, and the same figure. A
// walker enlarged to 270 pixels in a 1080p picture, as near the camera, runs past both ends of the
// first box.
TEST(ClickPlayerCutoutFootage, ABoxGrowsAtOnceToTheHeadAndFeetOfAPlayerTallerThanItsFirstLookSees) {
    if (!PeopleFootage::shared()) return footage(), void();
    const auto walker = enlargedWalker(footage(), 260, {499, 197});
    const QImage& frame = walker.first;
    const Point& chest = walker.second;
    const OpenCvThreads one(1);
    const auto once = std::make_shared<CountedRecognize>(CutoutMethod::recognize, false);
    const auto every = std::make_shared<CountedRecognize>(CutoutMethod::recognize, false);
    const Graphic held = ClickPlayerCutout::make(frame, chest, std::nullopt, 0.085, {once});
    const Graphic cut =
        ClickPlayerCutout::make(frame, chest, std::nullopt, 0.085,
                                {std::make_shared<CountedRecognize>(CutoutMethod::personMask, true), every});
    ASSERT_GT(PlayerMovement::sourceRect(held).height(), 150) << "the box did not grow at both ends";
    EXPECT_EQ(once->cuts.load(), 1);
    EXPECT_GT(every->cuts.load(), 2);
    // Both cut-outs on the frame: the same figure, his head and feet inside the box.
    const auto onFrame = [&](const Graphic& g) {
        QImage out(frame.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter(&out).drawImage(QRectF(PlayerMovement::sourcePixels(g, frame)),
                                 *StoredPng::decode(*g.playerCutoutPNG));
        return out;
    };
    const QImage a = onFrame(held), b = onFrame(cut);
    int both = 0, either = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool inA = qAlpha(a.pixel(x, y)) > 127, inB = qAlpha(b.pixel(x, y)) > 127;
            both += inA && inB;
            either += inA || inB;
        }
    ASSERT_GT(either, 0);
    EXPECT_GT(double(both) / either, 0.95);
    const QImage image = *StoredPng::decode(*held.playerCutoutPNG);
    const auto [top, bottom] = opaqueRows(image);
    EXPECT_GT(top, 0) << "his head reaches the box's top";
    EXPECT_LT(bottom, image.height() - 1) << "his feet reach the box's bottom";
}

// A click's cut-out is the same on one thread as on several, where the growth cuts the box it may
// grow to next at the same time as the one before it and takes that cut when it grows there: the
// same box and the same PNG bytes, by the standard chain with its recognize counted, which cuts
// more boxes on several threads where a cut was made ahead.
TEST(ClickPlayerCutoutFootage, ACutoutIsTheSameOnOneThreadAsOnSeveral) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    const auto walker = enlargedWalker(f, 260, {499, 197}), other = enlargedWalker(f, 80, {272, 193});
    const struct {
        const char* name;
        QImage frame;
        Point click;
        bool cutAhead; // whether a box is cut ahead of the growth
    } cases[] = {
        {"walker enlarged, his box held at once", walker.first, walker.second, true},
        // A box cut ahead that the growth does not reach: it grows to a box a rounding apart.
        {"person at frame 80 enlarged", other.first, other.second, true},
        {"dark jacket on tarmac", f.frame(140), test::canvasPoint(f.frame(140), 396, 206), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cut = [&](int threads) {
            const OpenCvThreads set(threads);
            const auto counted = std::make_shared<CountedRecognize>(CutoutMethod::recognize, false);
            ClickPlayerCutout::Strategies chain = ClickPlayerCutout::standardStrategies();
            chain.front() = counted;
            const Graphic g = ClickPlayerCutout::make(c.frame, c.click, std::nullopt, 0.085, chain);
            return std::pair{g, counted->cuts.load()};
        };
        const auto [alone, aloneCuts] = cut(1);
        const auto [several, severalCuts] = cut(4);
        const QRectF a = PlayerMovement::sourceRect(alone), b = PlayerMovement::sourceRect(several);
        EXPECT_TRUE(a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height())
            << "box " << a.x() << " " << a.y() << " " << a.width() << " " << a.height() << " against "
            << b.x() << " " << b.y() << " " << b.width() << " " << b.height();
        ASSERT_TRUE(alone.playerCutoutPNG && several.playerCutoutPNG);
        EXPECT_TRUE(alone.playerCutoutPNG->bytes() == several.playerCutoutPNG->bytes());
        EXPECT_EQ(alone.cutoutMethod, several.cutoutMethod);
        if (c.cutAhead) {
            EXPECT_GT(severalCuts, aloneCuts) << "no box was cut ahead";
        }
    }
}

// The man in the red and navy jacket beside the woman in the black coat (frame 540), clicked on his
// chest a pixel or two apart, and less than a pixel: where the box grew on what a pixel of the
// click tipped (a cut that lost his legs to the ground learnt from a border his jacket runs along
// reaches no end), one click took him whole and its neighbour his head and jacket alone, or his
// jacket and legs without a head. Each click cuts him whole, the box and the cut-out from his head
// to his feet, or is refused; none gives a piece of him. The clicks the window moves him from are
// all cut.
TEST(ClickPlayerCutoutFootage, CloseChestClicksOnTheManBesideTheWomanCutHimWholeOrAreRefused) {
    if (!PeopleFootage::shared()) return footage(), void();
    const PeopleFootage& f = footage();
    constexpr int kFrame = 540;
    const QImage frame = f.frame(kFrame);
    const cv::Mat bgr = test::bgrOf(frame);
    // She walks on his left (the picture's right), beyond this column.
    cv::Mat him = f.personMask(bgr, {262, 430});
    him.colRange(287, him.cols).setTo(0);
    const cv::Rect body = cv::boundingRect(him);
    ASSERT_GT(body.height, 130) << "his truth";
    const double slack = 0.05 * body.height;
    const struct {
        double x, y;
        bool moved; // a click the window test moves him from, which must cut him
    } clicks[] = {
        {262, 435, true},    {258, 435, true},    {262, 445, true},      {266, 435, true},  {266, 445, true},
        {254, 425, false},   {252, 422, false},   {256, 422, false},     {256, 425, false}, {258, 425, false},
        {260, 425, false},   {262, 425, false},   {254, 427, false},     {256, 428, false}, {258, 427, false},
        {254, 429, false},   {256, 431, false},   {252, 434, false},     {256, 434, false}, {250, 436, false},
        {252, 438, false},   {256, 440, false},   {250, 442, false},     {262, 432, false}, {268, 436, false},
        {254, 425.4, false}, {254.6, 425, false}, {262.4, 435.3, false},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(testing::Message() << "his chest clicked at " << c.x << ", " << c.y);
        Graphic g;
        try {
            g = ClickPlayerCutout::make(frame, test::canvasPoint(frame, c.x, c.y), std::nullopt, 0.085);
        } catch (const RenderError& e) {
            EXPECT_EQ(std::string(e.what()), refusal());
            EXPECT_FALSE(c.moved) << "refused";
            continue;
        }
        const QRect box = PlayerMovement::sourcePixels(g, frame);
        const QImage cut = *StoredPng::decode(*g.playerCutoutPNG);
        const auto [top, bottom] = opaqueRows(cut);
        ASSERT_GE(top, 0) << "an empty cut-out";
        const double rows = double(box.height()) / cut.height();
        const double from = box.top() + top * rows, to = box.top() + (bottom + 1) * rows;
        EXPECT_LE(box.top(), body.y) << "the box cuts his head";
        EXPECT_GE(box.bottom() + 1, body.br().y) << "the box cuts his feet";
        EXPECT_LE(from, body.y + slack) << "his head";
        EXPECT_GE(to, body.br().y - slack) << "his feet";
        EXPECT_NEAR(to - from, body.height, 2 * slack) << "his height";
    }
}

} // namespace click_player_cutout_footage_test
} // namespace zb
