#include "titles/TitleTiming.h"

#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace title_timing_test {

using test::medium;
using test::openingTitle;
using test::straightTrack;
using test::trackedGraphic;
using test::videoClip;

Graphic title(std::int64_t startFrame, double duration, std::optional<bool> spans = false) {
    Graphic g = openingTitle(startFrame, spans);
    g.openingTitle->duration = duration;
    return g;
}

TEST(TitleTimingTest, TimeRangesOfTitlesOnTheirClips) {
    const Media m = medium(30);
    Segment card = test::freezeClip(m, 0, 8);
    card.titleCard = true;
    Graphic cardTitle = title(0, 5);
    Graphic placedOnCard = cardTitle;
    placedOnCard.openingTitle->localStartTime = 1;
    struct Case {
        const char* name;
        Graphic graphic;
        Segment clip;
        double fps;
        std::optional<TimeRange> expected;
    };
    const Case cases[] = {
        {"speed 2", title(90, 5), videoClip(m, 30, 900, 2), 30, TimeRange{1, 6}},
        {"speed 0.5", title(90, 5), videoClip(m, 30, 900, 0.5), 30, TimeRange{4, 9}},
        {"no rate", title(90, 5), videoClip(m, 30, 900), std::nan(""), std::nullopt},
        {"cut at the clip's end", title(240, 5), videoClip(m, 0, 300), 30, TimeRange{8, 10}},
        {"spanning", title(240, 5, true), videoClip(m, 0, 300), 30, TimeRange{8, 13}},
        {"before the trimmed start", title(0, 5), videoClip(m, 30, 300), 30, TimeRange{0, 4}},
        {"a title card", cardTitle, card, 30, std::nullopt},
        {"placed on a title card", placedOnCard, card, 30, TimeRange{1, 6}},
        {"a static material", test::graphic(GraphicKind::arrow), videoClip(m, 0, 300), 30, std::nullopt},
        {"a ring on a freeze", trackedGraphic(GraphicKind::ring, straightTrack(0, {0.5, 0.5}, 9, {0.5, 0.5})),
         test::freezeClip(m, 5, 3), 30, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(materialTimeRange(c.graphic, c.clip, c.fps), c.expected) << c.name;
}

TEST(TitleTimingTest, SourceRangesCoverEveryTrackAndAtLeastAFrame) {
    const Media m = medium(30);
    Graphic team = trackedGraphic(GraphicKind::teamRing, straightTrack(100, {0.5, 0.5}, 160, {0.5, 0.5}));
    EXPECT_EQ(materialSourceRange(team, videoClip(m, 120, 150), 30), (FrameRange{120, 150}));
    team.teamTracks = std::vector{straightTrack(110, {0.5, 0.5}, 170, {0.5, 0.5})};
    EXPECT_EQ(materialSourceRange(team, videoClip(m, 0, 500), 30), (FrameRange{100, 171}));
    EXPECT_EQ(materialSourceRange(title(10, 0.25), videoClip(m, 0, 500, 0.1), 30), (FrameRange{10, 11}));
    EXPECT_EQ(materialSourceRange(title(10, 5), videoClip(m, 0, 500), 29.97), (FrameRange{10, 160}));
    EXPECT_TRUE(hasTimelineBand(team));
    EXPECT_FALSE(hasTimelineBand(test::graphic(GraphicKind::arrow)));
}

TEST(TitleTimingTest, SpanningTitlesArePlacedOnTheTimeline) {
    const Media m = medium(30);
    const Segment first = videoClip(m, 0, 300);                // 10 s
    Segment owner = videoClip(m, 0, 90);                       // 3 s from 10 s
    owner.graphics = {title(60, 5, true), title(0, 1, false)}; // from 2 s into it, for 5 s
    const Project p = test::timeline({m}, {first, owner, videoClip(m, 0, 300)});
    const auto spans = timelineTitleSpans(p);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].ownerIndex, 1u);
    EXPECT_EQ(spans[0].range, (TimeRange{12, 17}));
}

} // namespace title_timing_test
} // namespace zb
