/*
 * Pins down the timeline's geometry as plain numbers. A TimelineLayout is computed from a project
 * and a scale in points per second, so an x position reads as 16 plus time times scale. Free
 * functions then work on rectangles and times like these: insets, visible tiles, ruler labels,
 * marquee hits, lanes and snapping. The media run at 30 frames a second, which turns the frame
 * numbers in the tests into seconds.
 */
#include "timeline/TimelineLayout.h"

#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

namespace zb {
namespace timeline_layout_test {

using test::freezeClip;
using test::medium;
using test::videoClip;

TEST(TimelineLayoutTest, ClipFramesBoundariesAndInsertionPoints) {
    const Media m = medium(30);
    Project p = test::timeline({m}, {videoClip(m, 0, 300), freezeClip(m, 10, 2), videoClip(m, 0, 30, 0.5)});
    const TimelineLayout layout(p, 10);
    ASSERT_EQ(layout.clips().size(), 3u);
    // 10 s, 2 s, 2 s (one second at half speed) side by side from x = 16, clip row at 68.
    EXPECT_EQ(layout.clips()[0].frame, QRectF(16, 68, 100, 78));
    EXPECT_EQ(layout.clips()[1].frame, QRectF(116, 68, 20, 78));
    EXPECT_EQ(layout.clips()[2].frame, QRectF(136, 68, 20, 78));
    // Without titles the clip row still starts at 68 = 22 + 46, so the height of one title lane is
    // kept even then.
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 22 + 140);

    // Strictly left of a middle inserts before the clip; on the middle, after it.
    EXPECT_EQ(layout.boundary(65.9), 0u);
    // The first clip runs from 16 to 116, so its middle is 66.
    EXPECT_EQ(layout.boundary(66), 1u);
    EXPECT_EQ(layout.boundary(1000), 3u);
    EXPECT_DOUBLE_EQ(layout.boundaryX(1), 116);
    EXPECT_DOUBLE_EQ(layout.boundaryX(3), 156);

    const Project empty = test::timeline({}, {});
    const TimelineLayout none(empty, 10);
    EXPECT_EQ(none.boundary(-50), 0u);
    EXPECT_EQ(none.boundary(500), 0u);
    EXPECT_DOUBLE_EQ(none.boundaryX(0), 16);

    // A clip shorter than one point is still a point wide.
    Project tiny = test::timeline({m}, {videoClip(m, 0, 1)});
    EXPECT_DOUBLE_EQ(TimelineLayout(tiny, 8).clips()[0].frame.width(), 1);
    // The inset is 1 point a side on the wide clip below, but a quarter of the width on this
    // narrow one, which leaves half of it visible instead of nothing.
    EXPECT_EQ(timelineClipRect(QRectF(10, 0, 1, 78)), QRectF(10.25, 0, 0.5, 78));
    EXPECT_EQ(timelineClipRect(QRectF(10, 0, 100, 78)), QRectF(11, 0, 98, 78));
    EXPECT_EQ(timelineClipRect(QRectF(10, 0, 0, 78)), QRectF());
    EXPECT_EQ(timelineClipRect(QRectF(10, 0, std::numeric_limits<double>::infinity(), 78)), QRectF());
}

TEST(TimelineLayoutTest, TilesCoverOnlyTheVisiblePart) {
    EXPECT_TRUE(timelineTileRange(QRectF(16, 68, 15, 78), QRectF(0, 0, 500, 300)).empty());
    // Tiles are 88 points wide, counted from the clip's left edge, and the range's end is
    // exclusive: (500 - 16) / 88 = 5.5 gives tiles 0 to 5, and (88016 - 16) / 88 starts the next
    // case at 1000.
    EXPECT_EQ(timelineTileRange(QRectF(16, 68, 10000, 78), QRectF(0, 0, 500, 300)), (TileRange{0, 6}));
    // Scrolled far into a long clip: from the tile under the left edge, never more than 128.
    EXPECT_EQ(timelineTileRange(QRectF(16, 68, 1e6, 78), QRectF(88016, 0, 1000, 300)),
              (TileRange{1000, 1012}));
    // 19984 / 88 would take 228 tiles, so the cap applies.
    EXPECT_EQ(timelineTileRange(QRectF(16, 68, 1e6, 78), QRectF(0, 0, 20000, 300)), (TileRange{0, 128}));
    EXPECT_TRUE(timelineTileRange(QRectF(16, 68, 100, 78), QRectF(500, 0, 100, 300)).empty());
}

TEST(TimelineLayoutTest, RulerTicks) {
    EXPECT_DOUBLE_EQ(timelineTickStep(8), 10);
    EXPECT_DOUBLE_EQ(timelineTickStep(1000), 0.1);
    EXPECT_DOUBLE_EQ(timelineTickStep(0.01), 3600);
    EXPECT_DOUBLE_EQ(timelineTickStep(128), 1);
    // Tenths appear when the step is under a second and the time under a minute. From 60 s on the
    // label is minutes and seconds, and the minutes run past 59 instead of turning into hours.
    const struct {
        double time, step;
        const char* text;
    } labels[] = {{0, 0.1, "0.0s"},     {0.1, 0.1, "0.1s"}, {75, 15, "01:15"},
                  {59.5, 0.5, "59.5s"}, {60, 0.5, "01:00"}, {5400, 600, "90:00"}};
    for (const auto& c : labels)
        EXPECT_EQ(timelineTickLabel(c.time, c.step), c.text) << c.time;
    EXPECT_EQ(timelineTimeLabel(125.9), "02:05");
    EXPECT_DOUBLE_EQ(clampTimelineZoom(9), 7);
    EXPECT_DOUBLE_EQ(clampTimelineZoom(-9), -5);
}

TEST(TimelineLayoutTest, TitleLanesAndMaterialBands) {
    const Media m = medium(30);
    Segment a = videoClip(m, 0, 600); // 20 s
    Graphic t1 = test::openingTitle(0, false);
    t1.openingTitle->duration = 5;
    Graphic t2 = test::openingTitle(150, false); // 5 s, starts where t1 ends: same lane
    t2.openingTitle->duration = 5;
    Graphic t3 = test::openingTitle(60, false); // 2 s, overlaps t1: second lane
    t3.openingTitle->duration = 5;
    Graphic ring =
        test::trackedGraphic(GraphicKind::ring, test::straightTrack(30, {0.2, 0.2}, 90, {0.3, 0.3}));
    a.graphics = {t1, t2, t3, ring};
    Segment f = freezeClip(m, 10, 3);
    f.graphics = {
        test::trackedGraphic(GraphicKind::ring, test::straightTrack(10, {0.2, 0.2}, 40, {0.3, 0.3}))};
    Project p = test::timeline({m}, {a, f});

    const TimelineLayout layout(p, 8);
    // Entries keep the order of the clip's graphics, not of their start times: t2 at 5 s comes
    // before t3 at 2 s.
    ASSERT_EQ(layout.titleEntries().size(), 3u);
    EXPECT_EQ(layout.titleEntries()[0].lane, 0);
    EXPECT_EQ(layout.titleEntries()[1].lane, 0);
    EXPECT_EQ(layout.titleEntries()[2].lane, 1);
    EXPECT_EQ(layout.titleLaneCount(), 2);
    EXPECT_DOUBLE_EQ(layout.clipRowTop(), 2 * 22 + 46); // moved down by one lane
    // The freeze's material has no band; the ring on the video clip has one row.
    EXPECT_EQ(layout.materialRowCount(), 1);
    ASSERT_EQ(layout.bands().size(), 4u);
    EXPECT_TRUE(layout.bands()[0].title);
    EXPECT_EQ(layout.bands()[2].frame, QRectF(16 + 2 * 8, 42 + 22, 5 * 8, 18));
    const auto& ringBand = layout.bands()[3];
    EXPECT_FALSE(ringBand.title);
    // The ring's track starts at frame 30, 1 s into the clip. Its row lies below the clips, so it
    // moves down with each title lane.
    EXPECT_DOUBLE_EQ(ringBand.frame.left(), 16 + 1 * 8);
    EXPECT_DOUBLE_EQ(ringBand.frame.top(), 2 * 22 + 128);
    EXPECT_EQ(layout.selectionFrames().size(), 2u + 4u);

    // A band being dragged is drawn at its live range; a 0.1 s band is still 6 points wide.
    const TimelineLayout live(p, 8, LiveBandRange{a.id, t3.id, {10, 10.1}});
    // The live range also decides the lane: from 10 s on t3 overlaps no other title, so it returns
    // to the first lane at y 42 and one lane remains.
    EXPECT_EQ(live.bands()[2].frame, QRectF(16 + 80, 42, 6, 18));
    EXPECT_EQ(live.titleLaneCount(), 1);
}

TEST(TimelineLayoutTest, MarqueeHitsAndLanes) {
    EXPECT_EQ(timelineSelectionRect({10, 50}, {4, 20}), QRectF(4, 20, 6, 30));
    EXPECT_EQ(timelineSelectionRect({NAN, 0}, {4, 20}), QRectF());
    const Uuid a = Uuid::random(), b = Uuid::random();
    std::vector<TimelineLayout::SelectionFrame> frames{
        {TimelineSelectionID::segment(a), QRectF(16, 68, 100, 78)},
        {TimelineSelectionID::segment(b), QRectF(116, 68, 100, 78)}};
    // 100 to 110 reaches only the first clip, which ends at 116; 20 points more reach the second.
    // A marquee without width hits nothing.
    EXPECT_EQ(timelineItemsIn(QRectF(100, 60, 10, 10), frames), (std::set{TimelineSelectionID::segment(a)}));
    EXPECT_EQ(timelineItemsIn(QRectF(100, 60, 30, 10), frames).size(), 2u);
    EXPECT_TRUE(timelineItemsIn(QRectF(100, 60, 0, 10), frames).empty());

    // Lanes come back in input order. The second interval starts 5e-8 before the first ends, which
    // counts as touching, so both share lane 0; {1, 2} lies inside the first and needs lane 1.
    EXPECT_EQ(timelineLanes({{0, 5}, {5 - 5e-8, 8}, {1, 2}, {8, 9}}), (std::vector<int>{0, 0, 1, 0}));
}

TEST(TimelineLayoutTest, SnappingPrefersTheLaterKindOnTiesAndStaysInRange) {
    using K = TimelineSnapPoint::Kind;
    // Three kinds share time 10 with the marker in the middle, so its win below comes from its
    // kind and not from its place in the list.
    const std::vector<TimelineSnapPoint> points{{10, std::nullopt, K::clipBoundary},
                                                {10, std::nullopt, K::marker},
                                                {10, std::nullopt, K::materialBoundary},
                                                {12.5, "goal", K::marker},
                                                {-1, std::nullopt, K::clipBoundary}};
    // At scale 8 the reach is 1 s.
    auto s = timelineSnap(10.9, points, 8, 100);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, K::marker);
    EXPECT_DOUBLE_EQ(s->time, 10);
    // 11.11 is 1.11 s from 10 and 1.39 s from 12.5, both out of reach.
    EXPECT_FALSE(timelineSnap(11.01 + 0.1, points, 8, 100));
    EXPECT_DOUBLE_EQ(timelineSnap(12, points, 8, 100)->time, 12.5); // strictly closer wins
    EXPECT_FALSE(timelineSnap(12, points, 8, 11));                  // above the limit
    EXPECT_FALSE(timelineSnap(-0.5, {{-1, std::nullopt, K::clipBoundary}}, 8, 100));

    test::LanguageScope english(DisplayLanguage::en);
    EXPECT_EQ(points[3].label(), "Marker goal");
    EXPECT_EQ(points[0].label(), "Clip boundary");
}

TEST(TimelineLayoutTest, SnapPointsOfAProject) {
    const Media m = medium(30);
    Segment a = videoClip(m, 0, 300), b = videoClip(m, 0, 150);
    Project p = test::timeline({m}, {a, b});
    p.markers.push_back(test::markerOn(b, 60)); // 2 s into b
    std::vector<double> times;
    for (const auto& pt : timelineSnapPoints(p))
        times.push_back(pt.time);
    // The cut at 10 s, where a ends and b starts, gives one point, not two; 15 s is the timeline's
    // end.
    EXPECT_EQ(times, (std::vector<double>{0, 10, 12, 15}));
}

TEST(TimelineLayoutTest, SnapPointsSortByTimeThenMarkersMaterialsAndCuts) {
    using K = TimelineSnapPoint::Kind;
    const Media m = medium(30);
    // 4 s, 6 s and 2 s long, so b runs from 4 to 10 and the freeze from 10 to 12.
    Segment a = videoClip(m, 0, 120), b = videoClip(m, 0, 180), freeze = test::freezeClip(m, 10, 2);
    // A title from b's start (4 s) for 5 s, and one excluded from the points.
    const Graphic title = test::openingTitle(0, true), dragged = test::openingTitle(30, true);
    b.graphics = {title, dragged};
    Project p = test::timeline({m}, {a, b, freeze});
    // Frames 400 and -10 lie outside b's 0 to 180, so those two markers give no point.
    p.markers = {test::markerOn(b, 0), test::markerOn(b, 400), test::markerOn(b, -10),
                 test::markerOn(freeze, 0)};
    p.markers[0].name = "kick-off";
    p.markers[3].localTime.reset(); // a freeze marker without a time: the freeze's start
    std::vector<std::pair<double, K>> got;
    // Leaving out the dragged title keeps it from snapping to itself; its own ends would be 5 s
    // and 10 s.
    for (const auto& pt : timelineSnapPoints(p, dragged.id))
        got.emplace_back(pt.time, pt.kind);
    const std::vector<std::pair<double, K>> expected{
        {0, K::clipBoundary},     {4, K::marker},  {4, K::materialBoundary}, {4, K::clipBoundary},
        {9, K::materialBoundary}, {10, K::marker}, {10, K::clipBoundary},    {12, K::clipBoundary}};
    EXPECT_EQ(got, expected);

    ASSERT_EQ(timelineSnapPoints(Project{}).size(), 1u);
    EXPECT_EQ(timelineSnapPoints(Project{})[0].time, 0);

    // An empty name still counts as a name: the label keeps the space after the word, which a
    // missing name drops.
    struct Case {
        std::optional<std::string> name;
        const char *en, *ja;
    } cases[] = {{"goal", "Marker goal", "マーク goal"},
                 {"", "Marker ", "マーク "},
                 {std::nullopt, "Marker", "マーク"}};
    for (const Case& c : cases) {
        const TimelineSnapPoint point{1, c.name, K::marker};
        {
            test::LanguageScope english(DisplayLanguage::en);
            EXPECT_EQ(point.label(), c.en);
        }
        test::LanguageScope japanese(DisplayLanguage::ja);
        EXPECT_EQ(point.label(), c.ja);
    }
}

} // namespace timeline_layout_test
} // namespace zb
