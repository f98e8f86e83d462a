/*
 * Checks how a title's start frame and duration turn into times on its clip, source frames and
 * places on the project timeline. Tables of graphics and clips go row by row through the range and
 * clock functions, and the round frame rates let the expected numbers be worked out by hand.
 * Ranges are half-open: the end is the first moment or frame no longer covered. A title that spans
 * clips may outlast its own clip, so it is also looked up through the whole project.
 */
#include "titles/TitleTiming.h"

#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "titles/TimelineTitleRendering.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace title_timing_test {

using test::medium;
using test::openingTitle;
using test::straightTrack;
using test::trackedGraphic;
using test::videoClip;

// Spanning is off unless asked for, so a range is cut at the clip's end by default. Passing
// nullopt leaves the choice unset, which is not the same value as false.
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
    // With a start of its own the title gets a range even on a title card; without one the same
    // title yields none.
    placedOnCard.openingTitle->localStartTime = 1;
    struct Case {
        const char* name;
        Graphic graphic;
        Segment clip;
        double fps;
        std::optional<TimeRange> expected;
    };
    // Speed scales the start but not the duration. At speed 2 frame 90 is 60 frames into the clip,
    // 60 / 30 / 2 = 1 s, and the title still lasts 5 s, giving 1 to 6; at speed 0.5 it starts at 4
    // s. Trimming 30 frames off the front puts a title from frame 0 at -1 to 4 s, which is clamped
    // to 0 to 4.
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
    // The track runs from frame 100 to 160 but is cut to the clip's frames.
    EXPECT_EQ(materialSourceRange(team, videoClip(m, 120, 150), 30), (FrameRange{120, 150}));
    team.teamTracks = std::vector{straightTrack(110, {0.5, 0.5}, 170, {0.5, 0.5})};
    // The union of both tracks is 100 to 170; the last tracked frame is included, so the exclusive
    // end is 171.
    EXPECT_EQ(materialSourceRange(team, videoClip(m, 0, 500), 30), (FrameRange{100, 171}));
    // At speed 0.1 a quarter of a second uses 0.25 * 0.1 * 30 = 0.75 source frames, yet the range
    // still holds one whole frame.
    EXPECT_EQ(materialSourceRange(title(10, 0.25), videoClip(m, 0, 500, 0.1), 30), (FrameRange{10, 11}));
    // Five seconds at 29.97 fps are 149.85 frames, so the end of 159.85 becomes frame 160.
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
    // The second title on the same clip does not span, so it adds no entry.
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].ownerIndex, 1u);
    // The owner starts at 10 s and the title 60 / 30 = 2 s into it. Its end at 17 s lies beyond
    // the owner's end at 13 s.
    EXPECT_EQ(spans[0].range, (TimeRange{12, 17}));
}

TEST(TitleTimingTest, TitleClockAndVisibilityOnVideoFreezeAndTitleClips) {
    const Media m = medium(30);
    Segment freeze = test::freezeClip(m, 0, 8);
    Segment card = freeze;
    card.titleCard = true;
    Graphic onFreeze = title(0, 2);
    onFreeze.openingTitle->localStartTime = 1.5;
    Graphic bare = test::graphic(GraphicKind::openingTitle);
    const Graphic ring = test::graphic(GraphicKind::ring);
    struct Case {
        const char* name;
        Graphic graphic;
        Segment clip;
        // Time is the title's own clock, the local time minus its start, and runs in played
        // seconds: at speed 2 the title starts at 1 s, so local 1.5 reads 0.5. It may be negative
        // or past the end; visibility is decided separately. With a rate of 0 the local time
        // passes through unchanged.
        double local, fps, time;
        bool visible;
    } cases[] = {
        {"video at speed 2", title(90, 5), videoClip(m, 30, 900, 2), 1.5, 30, 0.5, true},
        {"video before its start", title(90, 5), videoClip(m, 30, 900, 2), 0.5, 30, -0.5, false},
        {"video at its end", title(90, 5), videoClip(m, 30, 900, 2), 6, 30, 5, false},
        {"unusable rate", title(90, 5), videoClip(m, 30, 900), 1, 0, 1, true},
        {"freeze", onFreeze, freeze, 3.4, 30, 1.9, true},
        {"freeze after the title", onFreeze, freeze, 3.5, 30, 2, false},
        {"card: the whole hold", title(0, 5), card, 7.9, 30, 7.9, true},
        {"card with its own start", onFreeze, card, 3.6, 30, 2.1, false},
        {"no settings: 5 s", bare, videoClip(m, 0, 900), 4.9, 30, 4.9, true},
        {"not a title", ring, videoClip(m, 0, 900), 1, 30, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(openingTitleTime(c.graphic, c.clip, c.local, c.fps), c.time, 1e-9) << c.name;
        EXPECT_EQ(isOpeningTitleVisible(c.graphic, c.clip, c.local, c.fps), c.visible) << c.name;
    }
}

TEST(TitleTimingTest, BandLabelsInBothLanguages) {
    Graphic titled = title(0, 5);
    titled.text = "KICK OFF";
    Graphic image = titled;
    image.imageMaterial = ImageMaterial{};
    Graphic text = titled;
    text.timelineText = OverlayMotion{};
    // Both markers are set here, so the label shows that timeline text takes precedence over an
    // image.
    text.imageMaterial = ImageMaterial{};
    struct Case {
        const char* language;
        const Graphic& graphic;
        std::string label;
    } cases[] = {
        {"en", titled, "Title · KICK OFF"}, {"ja", titled, "タイトル · KICK OFF"},
        {"en", image, "Image · KICK OFF"},  {"ja", image, "画像 · KICK OFF"},
        {"en", text, "Text · KICK OFF"},    {"ja", text, "テキスト · KICK OFF"},
    };
    for (const Case& c : cases) {
        // The label is worked out on each call, so changing the setting between rows is enough to
        // switch its language.
        settings::setValue(L10n::languageSettingKey, c.language);
        EXPECT_EQ(timelineMaterialName(c.graphic), c.label);
    }
    // The setting outlives this test, so it is removed to keep the last language from reaching
    // other tests.
    settings::remove(L10n::languageSettingKey);
}

TEST(TitleTimingTest, SpanningTitlesShowOnTheirOwnClockAcrossTheFollowingClips) {
    const Media m = medium(30);
    Segment owner = videoClip(m, 0, 90);    // 3 s from 10 s
    owner.graphics = {title(60, 5, true)}; // from 12 s to 17 s
    const Project p = test::timeline({m}, {videoClip(m, 0, 300), owner, videoClip(m, 0, 300)});
    EXPECT_EQ(titleTimelineRange(p, p.segments[1].id, owner.graphics[0].id), (TimeRange{12, 17}));
    // An unknown title or an unknown owner gives no range.
    EXPECT_FALSE(titleTimelineRange(p, p.segments[1].id, Uuid::random()));
    EXPECT_FALSE(titleTimelineRange(p, Uuid::random(), owner.graphics[0].id));
    // Title time is the timeline time minus 12. The third clip starts at 13 s, so 14.5 and 16.9
    // show the title over a clip that does not own it.
    struct Case {
        double time;
        std::optional<double> titleTime;
    } cases[] = {{11.9, std::nullopt}, {12, 0.0}, {14.5, 2.5}, {16.9, 4.9}, {17, std::nullopt}, {-1, std::nullopt}};
    for (const Case& c : cases) {
        const auto shown = renderedTimelineTitles(p, c.time);
        // This has to stop the test on a mismatch, because the first element is read below.
        ASSERT_EQ(shown.size(), c.titleTime ? 1u : 0u) << c.time;
        if (!c.titleTime) continue;
        EXPECT_EQ(shown[0].ownerID, p.segments[1].id);
        EXPECT_EQ(shown[0].graphic.id, owner.graphics[0].id);
        EXPECT_NEAR(shown[0].time, *c.titleTime, 1e-9) << c.time;
    }
}

} // namespace title_timing_test
} // namespace zb
