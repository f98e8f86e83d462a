// The people detector on synthetic match frames whose players are known: boxes of people the
// searched region cuts, and confidences that mean what the tracker's floor assumes.

#include "platform/vision/PersonDetector.h"
#include "support/SyntheticMatch.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zb::vision {
namespace person_detector_test {

using test::SyntheticMatch;
using test::SyntheticMatchOptions;

SyntheticMatchOptions plainPitch() {
    SyntheticMatchOptions o;
    o.players = 0;
    o.ball = false;
    return o;
}

// A box the detector gave, in pixels of the frame (top-left origin), for a region at `region`.
QRectF inFrame(const PersonDetection& d, const QRectF& region) {
    const double bottom = region.top() + (1 - d.box.top()) * region.height();
    const double height = d.box.height() * region.height();
    return {region.left() + d.box.left() * region.width(), bottom - height, d.box.width() * region.width(),
            height};
}

// The tracker's search region around a click, and the frame around it the detector may use,
// redrawn so that the region is 768 pixels high.
struct Search {
    QImage image;
    QRect region;   // in `image`
    QRectF inFrame; // the region in frame pixels
};

Search around(const QImage& frame, QPointF click, double contextBelow = 0.8) {
    const double w = frame.width(), h = frame.height();
    const QRect crop =
        QRectF(std::max(click.x() - 0.06 * w, 0.0), std::max(click.y() - 0.10 * h, 0.0), 0.12 * w, 0.22 * h)
            .toAlignedRect()
            .intersected(frame.rect());
    const int ch = crop.height();
    const QRect context =
        crop.adjusted(-int(0.35 * ch), -int(0.2 * ch), int(0.35 * ch), int(contextBelow * ch))
            .intersected(frame.rect());
    const double scale = 768.0 / ch;
    Search s;
    s.image =
        QImage(QSize(int(context.width() * scale), int(context.height() * scale)), QImage::Format_RGB32);
    {
        QPainter p(&s.image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(s.image.rect()), frame, QRectF(context));
    }
    s.region = QRect(int(std::lround((crop.x() - context.x()) * scale)),
                     int(std::lround((crop.y() - context.y()) * scale)),
                     int(std::lround(crop.width() * scale)), 768);
    s.inFrame = QRectF(crop);
    return s;
}

QPointF chest(const test::SyntheticPlayer& p) {
    return {p.feet.x(), p.feet.y() - 0.7 * p.box.height()};
}

// A player clicked on the chest whose feet lie below the search region: the box reaches past
// the region down to his feet, and never past the picture it was given.
TEST(PersonDetector, APersonTheRegionCutsIsFoundWhole) {
    SyntheticMatch match(plainPitch());
    auto tall = SyntheticMatch::straightRunner({640, 520}, {0, 0}, true);
    tall.height = 0.2 * 720;
    match.setRunners({tall});
    const QImage frame = match.frame(0);
    const auto player = match.players(0)[0];
    const Search search = around(frame, chest(player));
    ASSERT_LT(search.inFrame.bottom(), player.feet.y() - 0.05 * tall.height); // the region cuts his legs

    bool found = false;
    for (const auto& d : defaultPersonDetector()->detect(search.image, search.region)) {
        const QRectF box = inFrame(d, search.inFrame);
        if (!box.contains(chest(player))) continue;
        found = true;
        EXPECT_LT(d.box.top(), 0); // below the region's bottom edge
        EXPECT_NEAR(box.bottom(), player.feet.y(), 0.1 * tall.height);
        EXPECT_NEAR(box.center().x(), player.feet.x(), 0.1 * tall.height);
    }
    EXPECT_TRUE(found);

    // The same search in a picture that ends where the region does: the box stops at its edge.
    const Search cut = around(frame, chest(player), 0);
    const double pictureBottom = 1 - double(cut.image.height() - cut.region.top()) / cut.region.height();
    for (const auto& d : defaultPersonDetector()->detect(cut.image, cut.region))
        EXPECT_GE(d.box.top(), pictureBottom - 1e-9);
}

// A search narrowed to a point and a height finds the person covering that point as the whole
// search does, and not the one beside him; a height he is not finds nobody there.
TEST(PersonDetector, ANarrowedSearchFindsOnlyThePersonAtItsPointOfItsHeight) {
    SyntheticMatch match(plainPitch());
    auto left = SyntheticMatch::straightRunner({560, 520}, {0, 0}, true);
    auto right = SyntheticMatch::straightRunner({700, 520}, {0, 0}, false);
    left.height = right.height = 0.15 * 720;
    match.setRunners({left, right});
    const QImage frame = match.frame(0);
    const auto players = match.players(0);
    const QPointF a = chest(players[0]), b = chest(players[1]);
    const QRect region =
        QRectF(QPointF(a.x() - 60, a.y() - 50), QPointF(b.x() + 60, a.y() + 60)).toAlignedRect();
    const auto covering = [](const std::vector<FoundPerson>& found, QPointF at) {
        for (const FoundPerson& p : found)
            if (p.confidence >= 0.4 && p.box.contains(at)) return std::optional<QRectF>(p.box);
        return std::optional<QRectF>();
    };
    PersonDetector& detector = *defaultPersonDetector();
    const auto all = detectAround(detector, frame, region);
    const auto whole = covering(all, a);
    ASSERT_TRUE(whole);
    ASSERT_TRUE(covering(all, b));

    const double tall = left.height / region.height();
    const auto narrowed = detectAround(detector, frame, region, 768, {0.8 * tall, 1.25 * tall, a});
    const auto found = covering(narrowed, a);
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->bottom(), whole->bottom(), 0.1 * left.height);
    EXPECT_NEAR(found->center().x(), whole->center().x(), 0.1 * left.height);
    EXPECT_FALSE(covering(narrowed, b));

    EXPECT_FALSE(covering(detectAround(detector, frame, region, 768, {0.2 * tall, 0.4 * tall, a}), a));
}

// The detector's threads finish the pyramid's levels in any order: the same search must still
// give the very same boxes, down to the last bit, or a track started from them can go another way.
TEST(PersonDetector, TheSameSearchGivesTheSameBoxesEveryTime) {
    SyntheticMatchOptions o;
    o.players = 10;
    o.seed = 155;
    o.frameCount = 1;
    const SyntheticMatch match(o);
    const QImage frame = match.frame(0);
    const Search search = around(frame, chest(match.players(0)[3]));
    const auto first = defaultPersonDetector()->detect(search.image, search.region);
    ASSERT_FALSE(first.empty());
    for (int run = 0; run < 5; ++run) {
        const auto again = defaultPersonDetector()->detect(search.image, search.region);
        ASSERT_EQ(again.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(again[i].box.x(), first[i].box.x()) << "run " << run << ", box " << i;
            EXPECT_EQ(again[i].box.y(), first[i].box.y()) << "run " << run << ", box " << i;
            EXPECT_EQ(again[i].box.width(), first[i].box.width()) << "run " << run << ", box " << i;
            EXPECT_EQ(again[i].box.height(), first[i].box.height()) << "run " << run << ", box " << i;
            EXPECT_EQ(again[i].confidence, first[i].confidence) << "run " << run << ", box " << i;
        }
    }
}

// Labelled detections: a box is right when its top, bottom and centre lie near a player's
// (a fifth of his height for the bottom, a quarter for the rest).
bool right(const QRectF& box, const std::vector<test::SyntheticPlayer>& players) {
    for (const auto& p : players) {
        const double h = p.box.height() / 1.015; // the drawn box reaches a little below the feet
        if (std::abs(box.bottom() - p.feet.y()) <= 0.2 * h &&
            std::abs(box.top() - (p.feet.y() - h)) <= 0.25 * h &&
            std::abs(box.center().x() - p.feet.x()) <= 0.25 * h)
            return true;
    }
    return false;
}

// The tracker keeps detections of at least 0.4: most wrong boxes (part of a body, two players
// taken as one, a box shifted onto the grass) fall below it, nearly every right one stays above.
TEST(PersonDetector, TheConfidenceFloorDropsMostWrongBoxesAndKeepsTheRightOnes) {
    struct Scene {
        int players;
        std::uint32_t seed;
        double pan;
        bool shade;
        int noise;
        int frame;
    };
    int rightAbove = 0, rightBelow = 0, wrongAbove = 0, wrongBelow = 0;
    std::mt19937 random(7);
    for (const Scene& scene : {Scene{16, 115, 3, true, 6, 45}, Scene{10, 155, 3, true, 4, 25}}) {
        SyntheticMatchOptions o;
        o.players = scene.players;
        o.seed = scene.seed;
        o.panPerFrame = scene.pan;
        o.stadiumShade = scene.shade;
        o.noise = scene.noise;
        o.frameCount = 60;
        const SyntheticMatch match(o);
        const QImage frame = match.frame(scene.frame);
        const auto players = match.players(scene.frame);
        std::vector<QPointF> clicks;
        for (const auto& p : players)
            clicks.push_back(chest(p));
        for (int k = 0; k < 8; ++k) // anywhere on the pitch
            clicks.emplace_back(std::uniform_real_distribution<double>(80, 1200)(random),
                                std::uniform_real_distribution<double>(100, 650)(random));
        for (const QPointF& click : clicks) {
            const Search search = around(frame, click);
            for (const auto& d : defaultPersonDetector()->detect(search.image, search.region)) {
                const bool kept = d.confidence >= 0.4;
                if (right(inFrame(d, search.inFrame), players))
                    (kept ? rightAbove : rightBelow)++;
                else
                    (kept ? wrongAbove : wrongBelow)++;
            }
        }
    }
    const int wrong = wrongAbove + wrongBelow, rightOnes = rightAbove + rightBelow;
    ASSERT_GE(wrong, 10) << "the scenes must show wrong boxes";
    EXPECT_GE(wrongBelow, wrong / 2) << wrongBelow << " of " << wrong << " wrong boxes dropped";
    EXPECT_GE(rightAbove, 0.9 * rightOnes) << rightAbove << " of " << rightOnes << " right boxes kept";
}

} // namespace person_detector_test
} // namespace zb::vision
