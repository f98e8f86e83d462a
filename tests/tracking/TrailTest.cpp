#include "tracking/Trail.h"

#include "model/Graphic.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zb {
namespace trail_test {

RingTrack track(std::vector<std::int64_t> frames, std::int64_t requestedEnd) {
    RingTrack t;
    for (const std::int64_t f : frames)
        t.samples.push_back({f, {0.1 + 0.001 * double(f), 0.5}, std::nullopt});
    t.requestedEnd = requestedEnd;
    return t;
}

std::vector<std::vector<std::int64_t>> framesOf(const std::vector<std::vector<RingTrackSample>>& runs) {
    std::vector<std::vector<std::int64_t>> out;
    for (const auto& run : runs) {
        out.emplace_back();
        for (const auto& s : run)
            out.back().push_back(s.frame);
    }
    return out;
}

TEST(TrailHistory, RunsOfPositions) {
    const RingTrack plain = track({0, 10, 20, 30}, 40);
    using Runs = std::vector<std::vector<std::int64_t>>;
    EXPECT_TRUE(trailHistory(plain, -1, 0).empty());                          // before the first sample
    EXPECT_TRUE(trailHistory(plain, 41, 0).empty());                          // after requestedEnd
    EXPECT_EQ(framesOf(trailHistory(plain, 35, 0)), (Runs{{0, 10, 20, 30}})); // ends at the last sample
    EXPECT_EQ(framesOf(trailHistory(plain, 25, 5)), (Runs{{5, 10, 20, 25}}));
    EXPECT_TRUE(trailHistory(plain, 25, 26).empty());

    RingTrack broken = plain;
    broken.breaks = std::vector<std::int64_t>{20};
    EXPECT_EQ(framesOf(trailHistory(broken, 30, 0)), (Runs{{0, 10}, {20, 30}}));

    // A correction between two samples bends the trail through the corrected position.
    RingTrack corrected = plain;
    corrected.corrections = std::vector<RingTrackSample>{{15, {0.5, 0.9}, std::nullopt}};
    const auto runs = trailHistory(corrected, 30, 0);
    ASSERT_EQ(framesOf(runs), (Runs{{0, 10, 15, 20, 30}}));
    EXPECT_EQ(runs[0][2].foot, *corrected.position(15));
    EXPECT_FALSE(runs[0][2].bodyBox);
}

// A trail across the canvas from x = 0.1 at frame 0 to x = 0.9 at frame 300, drawn at frame 300.
QImage drawn(const std::function<void(Graphic&)>& change, double secondsPerFrame = 1.0 / 30) {
    Graphic g = Graphic::make(GraphicKind::trail, 2);
    RingTrack t;
    t.samples = {{0, {0.1, 0.5}, std::nullopt}, {300, {0.9, 0.5}, std::nullopt}};
    t.requestedEnd = 300;
    g.ringTrack = t;
    change(g);
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    Renderer::drawTrail(g, 300, 0, secondsPerFrame, p);
    return image;
}

TEST(TrailDrawing, SpanColourAndFade) {
    const auto alphaAt = [](const QImage& image, double x) {
        return qAlpha(image.pixel(int(x * 1280), 360));
    };
    // The whole clip: old end faint, new end nearly opaque, in the lime default.
    const QImage whole = drawn([](Graphic&) {});
    EXPECT_GT(alphaAt(whole, 0.15), 0);
    EXPECT_LT(alphaAt(whole, 0.15), 60);
    EXPECT_GT(alphaAt(whole, 0.88), 230);
    const QColor newest = QColor::fromRgba(whole.pixel(int(0.88 * 1280), 360)).toRgb();
    EXPECT_NEAR(newest.redF(), 0.7, 0.03);
    EXPECT_NEAR(newest.greenF(), 1.0, 0.03);
    EXPECT_NEAR(newest.blueF(), 0.2, 0.03);

    // Two seconds at 30 frames a second: only the last 60 frames (x from 0.74).
    const QImage recent = drawn([](Graphic& g) { g.trailDuration = 2.0; });
    EXPECT_EQ(alphaAt(recent, 0.5), 0);
    EXPECT_GT(alphaAt(recent, 0.8), 0);

    const QImage none = QImage(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (const auto& change : std::vector<std::function<void(Graphic&)>>{
             [](Graphic& g) {
                 g.trailRGB = RGB{1, 0};
             },
             [](Graphic& g) { g.opacity = 0.0; },
             [](Graphic& g) { g.ringTrack->samples.pop_back(); }, // a single position
         }) {
        const QImage image = drawn(change);
        bool any = false;
        for (int x = 0; x < 1280 && !any; x += 4)
            any = qAlpha(image.pixel(x, 360)) > 0;
        EXPECT_FALSE(any);
    }
}

} // namespace trail_test
} // namespace zb
