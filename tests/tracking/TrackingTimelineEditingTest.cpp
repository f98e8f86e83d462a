/*
 * Checks the separate steps behind a timeline edit of a tracked graphic. plan() clamps the
 * requested delta and gives one frame window per track; cropped(), manual() and joining() build
 * tracks by cutting, re-keying or adding a tracked extension; applying() puts finished tracks into
 * a copy of the graphic and rebases its size keys. The tests call these steps directly on small
 * hand-made tracks, without a store or a job.
 */
#include "tracking/TrackingTimelineEditing.h"

#include "render/RenderError.h"
#include "support/ProjectFixtures.h"
#include "support/RecordTestSupport.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

namespace zb {
namespace tracking_timeline_editing_test {

using namespace TrackingTimelineEditing;
using test::straightTrack;
using test::trackedGraphic;

RingTrackSample sample(std::int64_t frame, double x, double y = 0.5,
                       std::optional<NormalizedRect> box = std::nullopt) {
    return {frame, {x, y}, box};
}

RingTrack track(std::vector<RingTrackSample> samples, std::int64_t requestedEnd) {
    RingTrack t;
    t.samples = std::move(samples);
    t.requestedEnd = requestedEnd;
    return t;
}

RingTrack span(std::int64_t first, std::int64_t last) {
    return straightTrack(first, {0.3, 0.5}, last, {0.6, 0.5});
}

Graphic team(RingTrack ring, std::vector<RingTrack> members) {
    Graphic g = trackedGraphic(GraphicKind::teamRing, ring);
    g.teamTracks = std::move(members);
    g.points.resize(1 + g.teamTracks->size(), Point{0.5, 0.5});
    return g;
}

std::vector<TrackingSizeKey> keys(std::vector<std::pair<std::int64_t, double>> pairs) {
    std::vector<TrackingSizeKey> out;
    for (auto [frame, size] : pairs)
        out.push_back({frame, size});
    return out;
}

std::vector<std::int64_t> framesOf(const std::vector<RingTrackSample>& samples) {
    std::vector<std::int64_t> out;
    for (const auto& s : samples)
        out.push_back(s.frame);
    return out;
}

const Media media = test::footage();
const Segment clip = test::videoClip(media, 0, 200); // source frames 0…199

// There is no plan when the graphic or clip cannot be edited this way, nor when clamping leaves a
// delta of 0. A band on 150–199 moved by 10, for example, has no room before the clip's end.
TEST(TrackingTimelineEditing, NoPlan) {
    const auto decreasing = track({sample(10, 0.5), sample(40, 0.5), sample(30, 0.5), sample(50, 0.5)}, 50);
    Graphic pitchAnchored = trackedGraphic(GraphicKind::ring, span(10, 50));
    pitchAnchored.pitchTrack = PitchSpaceTrack{};
    Graphic emptyRing = trackedGraphic(GraphicKind::ring, span(10, 50));
    emptyRing.ringTrack->samples.clear();

    // One unusable member cancels the whole plan: with the clip starting at frame 10, a member on
    // 0–5 lies outside it although the ring track on 20–60 does not.
    const struct {
        const char* what;
        Graphic graphic;
        Segment segment;
        TrackingTimelineEdit mode;
        std::int64_t delta;
    } cases[] = {
        {"freeze clip", trackedGraphic(GraphicKind::ring, span(10, 50)), test::freezeClip(media, 20, 3),
         TrackingTimelineEdit::move, 5},
        {"no ring track", test::graphic(GraphicKind::ring), clip, TrackingTimelineEdit::move, 5},
        {"ring track without samples", emptyRing, clip, TrackingTimelineEdit::move, 5},
        {"invalid track", trackedGraphic(GraphicKind::ring, decreasing), clip, TrackingTimelineEdit::move, 5},
        {"member before the clip", team(span(20, 60), {span(0, 5)}), test::videoClip(media, 10, 200),
         TrackingTimelineEdit::move, 5},
        {"band after the clip", trackedGraphic(GraphicKind::ring, span(250, 300)), clip,
         TrackingTimelineEdit::move, -5},
        {"pitch-anchored", pitchAnchored, clip, TrackingTimelineEdit::move, 5},
        {"trim start at the clip's start", trackedGraphic(GraphicKind::ring, span(0, 29)), clip,
         TrackingTimelineEdit::trimStart, -10},
        {"trim end at the clip's end", trackedGraphic(GraphicKind::ring, span(150, 250)), clip,
         TrackingTimelineEdit::trimEnd, 10},
        {"move against the clip's end", trackedGraphic(GraphicKind::ring, span(150, 199)), clip,
         TrackingTimelineEdit::move, 10},
        {"no delta", trackedGraphic(GraphicKind::ring, span(10, 50)), clip, TrackingTimelineEdit::move, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan(c.graphic, c.segment, c.mode, c.delta), std::nullopt) << c.what;
}

TEST(TrackingTimelineEditing, Span) {
    // The band starts where the ring track starts and ends with the last track, inside the clip.
    const Graphic g = team(span(100, 150), {span(80, 190)});
    // The member starts earlier, at 80, yet the start is the ring track's 100; the end is the
    // later of 150 and 190.
    EXPECT_EQ(TrackingTimelineSpan::of(g, clip), (TrackingTimelineSpan{100, 190}));
    // The clip's end frame is exclusive, so 120 to 170 covers frames 120–169.
    EXPECT_EQ(TrackingTimelineSpan::of(g, test::videoClip(media, 120, 170)),
              (TrackingTimelineSpan{120, 169}));
}

// The delta is cut to what the most restricted track allows, and that one value applies to the
// whole team. With ends at 150 and 190 in a clip ending at 199, a move by 50 becomes 199 − 190 =
// 9.
TEST(TrackingTimelineEditing, PlansClampPerModeAndMember) {
    using W = std::vector<FrameWindow>;
    const struct {
        const char* what;
        Graphic graphic;
        TrackingTimelineEdit mode;
        std::int64_t requested;
        // What remains of requested. Trimming leaves at least one frame per track: a member on
        // 60–62 allows a start trim of 2, and an end trim of -100 on 50–89 stops at -39.
        std::int64_t delta;
        // The ring track's window comes first, then the members' in order; applying() takes its
        // tracks in the same order.
        W windows;
        TrackingTimelineSpan span;
    } cases[] = {
        {"trim start of a 30-frame band",
         trackedGraphic(GraphicKind::ring, span(0, 29)),
         TrackingTimelineEdit::trimStart,
         10,
         10,
         W{{10, 29}},
         {10, 29}},
        {"trim start keeps the shortest member one frame",
         team(span(50, 100), {span(60, 62)}),
         TrackingTimelineEdit::trimStart,
         10,
         2,
         W{{52, 100}, {62, 62}},
         {52, 100}},
        {"trim end of a 40-frame band",
         trackedGraphic(GraphicKind::ring, span(50, 89)),
         TrackingTimelineEdit::trimEnd,
         -100,
         -39,
         W{{50, 50}},
         {50, 50}},
        {"trim end stops at the clip's end",
         trackedGraphic(GraphicKind::ring, span(50, 89)),
         TrackingTimelineEdit::trimEnd,
         500,
         110,
         W{{50, 199}},
         {50, 199}},
        {"move forward stops at the member nearest the end",
         team(span(100, 150), {span(120, 190)}),
         TrackingTimelineEdit::move,
         50,
         9,
         W{{109, 159}, {129, 199}},
         {109, 199}},
        {"move back stops at the member nearest the start",
         team(span(100, 150), {span(90, 130)}),
         TrackingTimelineEdit::move,
         -200,
         -90,
         W{{10, 60}, {0, 40}},
         {10, 60}},
        {"trim end moves every member's end",
         team(span(100, 150), {span(80, 190)}),
         TrackingTimelineEdit::trimEnd,
         -10,
         -10,
         W{{100, 140}, {80, 180}},
         {100, 180}},
        {"a track beyond the clip is planned inside it",
         trackedGraphic(GraphicKind::ring, span(150, 400)),
         TrackingTimelineEdit::move,
         -20,
         -20,
         W{{130, 179}},
         {130, 179}},
    };
    for (const auto& c : cases) {
        const auto p = plan(c.graphic, clip, c.mode, c.requested);
        // Tracks reaching past the clip are cut to it before the delta applies: 150–400 counts as
        // 150–199, and -20 gives 130–179.
        ASSERT_TRUE(p) << c.what;
        EXPECT_EQ(p->mode, c.mode) << c.what;
        EXPECT_EQ(p->deltaFrames, c.delta) << c.what;
        EXPECT_EQ(p->windows, c.windows) << c.what;
        EXPECT_EQ(p->span, c.span) << c.what;
    }
}

// Size keys must follow the new window: a move shifts them by the delta, both edges receive a key
// with the size shown there, and keys outside are dropped.
TEST(TrackingTimelineEditing, ApplyingRebasesSizeKeys) {
    Graphic g = trackedGraphic(GraphicKind::ring, span(10, 35));
    g.size = 1;
    g.trackingSizeKeys = keys({{10, 1.0}, {20, 2.0}});
    // The window starts at 12 rather than 15, so it begins before the first shifted key: frame 12
    // takes the size of 12 − 5 = 7, where the first key's 1.0 is held.
    const Plan moved{TrackingTimelineEdit::move, 5, {12, 40}, {{12, 40}}};
    const RingTrack newTrack = span(12, 40);

    const Graphic out = applying({newTrack}, g, moved);
    EXPECT_EQ(out.ringTrack, newTrack);
    EXPECT_FALSE(out.teamTracks);
    // 15 and 25 travel with the move; the edges hold the sizes of frames 7 and 35 before it.
    EXPECT_EQ(out.trackingSizeKeys, keys({{12, 1.0}, {15, 1.0}, {25, 2.0}, {40, 2.0}}));

    // A trim keeps the keys in place and cuts them to the windows' hull.
    const Plan trimmed{TrackingTimelineEdit::trimStart, 5, {15, 35}, {{15, 35}}};
    // Frame 15 lies halfway between the keys at 10 and 20, hence 1.5, and 35 holds the last size.
    // The track passed in spans 12–40, so the cut follows the plan's window and not the track.
    EXPECT_EQ(applying({newTrack}, g, trimmed).trackingSizeKeys, keys({{15, 1.5}, {20, 2.0}, {35, 2.0}}));

    // An empty list stays empty and a missing one stays missing; neither gains edge keys.
    g.trackingSizeKeys = std::vector<TrackingSizeKey>{};
    EXPECT_EQ(applying({newTrack}, g, moved).trackingSizeKeys, std::vector<TrackingSizeKey>{});
    g.trackingSizeKeys.reset();
    EXPECT_FALSE(applying({newTrack}, g, moved).trackingSizeKeys);
}

// Tracks, windows and key lists are paired by index, ring track first; a mix-up would cut one
// member to another's frames.
TEST(TrackingTimelineEditing, ApplyingPairsMembersWithTheirWindows) {
    Graphic g = team(span(100, 150), {span(80, 190)});
    g.teamRingSizes = std::vector<double>{1.5};
    // Three lists for two tracks: the spare empty one has no window and must come through as it
    // is.
    g.teamRingSizeKeys =
        std::vector<std::vector<TrackingSizeKey>>{keys({{100, 1}, {150, 3}}), keys({{80, 2}, {190, 4}}), {}};
    const auto p = plan(g, clip, TrackingTimelineEdit::trimEnd, -10);
    ASSERT_TRUE(p);
    const std::vector<RingTrack> tracks{span(100, 140), span(80, 180)};
    const Graphic out = applying(tracks, g, *p);
    EXPECT_EQ(out.ringTrack, tracks[0]);
    EXPECT_EQ(out.teamTracks, std::vector<RingTrack>{tracks[1]});
    ASSERT_TRUE(out.teamRingSizeKeys);
    ASSERT_EQ(out.teamRingSizeKeys->size(), 3u);
    // Each member's list is cut to its own window and keyed at the new end.
    const std::vector<std::vector<TrackingSizeKey>> expected{
        keys({{100, 1}, {140, 2.6}}), keys({{80, 2}, {180, 2 + 2 * 100.0 / 110}}), {}};
    for (std::size_t m = 0; m < expected.size(); ++m) {
        const auto& list = (*out.teamRingSizeKeys)[m];
        ASSERT_EQ(list.size(), expected[m].size()) << m;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].frame, expected[m][i].frame) << m;
            // Sizes at the new ends are interpolated: 1 + 2 × 40 / 50 = 2.6 at frame 140, and 2 +
            // 2 × 100 / 110 ≈ 3.82 at frame 180.
            EXPECT_NEAR(list[i].size, expected[m][i].size, 1e-12) << m;
        }
    }
}

// Cropping returns a track that stands on its own within the window: missing edge samples are
// added, corrections become samples, and breaks outside are dropped.
TEST(TrackingTimelineEditing, Cropping) {
    const NormalizedRect boxA{0.1, 0.1, 0.2, 0.4};
    const NormalizedRect lastBox{0.5, 0.5, 0.1, 0.1};
    auto t = track({sample(0, 0.2, 0.5, boxA), sample(10, 0.4), sample(20, 0.6), sample(40, 0.8)}, 60);
    t.lost = true;
    t.breaks = std::vector<std::int64_t>{5, 30, 40}; // a gap from 21 to 39
    t.corrections = std::vector{sample(15, 0.55)};
    t.lastBox = lastBox;

    const RingTrack inner = cropped(t, {8, 40});
    EXPECT_EQ(framesOf(inner.samples), (std::vector<std::int64_t>{8, 10, 15, 20, 40}));
    EXPECT_EQ(inner.samples[0].bodyBox, std::nullopt); // nearest sample (10) has none
    EXPECT_NEAR(inner.samples[2].foot.x, 0.55, 1e-12); // the correction, baked in
    EXPECT_FALSE(inner.corrections);
    EXPECT_FALSE(inner.lost);
    EXPECT_EQ(inner.requestedEnd, 40);
    EXPECT_EQ(inner.breaks, (std::vector<std::int64_t>{30, 40}));
    EXPECT_EQ(inner.lastBox, lastBox); // the end is the last sample, which has no box
    EXPECT_FALSE(inner.manualKeys);

    const RingTrack head = cropped(t, {0, 12});
    EXPECT_EQ(framesOf(head.samples), (std::vector<std::int64_t>{0, 10, 12}));
    EXPECT_EQ(head.samples.front().bodyBox, boxA);
    EXPECT_FALSE(head.lastBox); // not the track's end
    EXPECT_EQ(head.breaks, (std::vector<std::int64_t>{5}));

    // A manual track cropped to its own keys keeps them.
    const RingTrack keyed = RingTrack::manual(0, 30, {0.3, 0.3});
    EXPECT_EQ(cropped(keyed, {0, 30}).manualKeys, keyed.manualKeys);

    // An edge inside a break gap has no subject to show.
    for (const auto& [language, message] :
         {std::pair{
              "ja",
              "指定した開始・終了位置では追跡対象を確認できません。位置を修正してから再試行してください。"},
          std::pair{
              "en",
              "The tracked subject is unavailable at the new edge. Repair its position and try again."}}) {
        test::DisplayLanguageScope scope(language);
        try {
            cropped(t, {25, 40});
            ADD_FAILURE() << language;
        } catch (const RenderError& e) {
            EXPECT_EQ(e.message(), message);
        }
    }
    // The last sample at 40 is the limit, although requestedEnd is 60: there is no position to
    // show at 41.
    EXPECT_THROW(cropped(t, {0, 41}), RenderError);
    // A result that cannot be stored is refused.
    EXPECT_THROW(cropped(keyed, {5, 30}), ModelError);
}

// Re-keying shifts the keys, drops those outside the window and adds keys at the edges where
// needed: at the start when no shifted key lies on it, at the end when it is not the shifted old
// end.
TEST(TrackingTimelineEditing, ReKeyingManualTracks) {
    RingTrack keyed = RingTrack::manual(10, 35, {0.2, 0.5});
    ASSERT_TRUE(keyed.setManualPosition(20, {0.6, 0.5}));

    const struct {
        const char* what;
        FrameWindow window;
        // Added to the key frames before the window cuts them. With -10 the keys 10 and 20 become
        // 0 and 10, and the old end 35 becomes 25; the window ends at 20, so a key is added there.
        std::int64_t shift;
        std::vector<RingTrackSample> keys;
        std::vector<std::int64_t> sampleFrames;
    } cases[] = {
        {"move", {15, 40}, 5, {sample(15, 0.2), sample(25, 0.6)}, {15, 25, 40}},
        {"trim start", {15, 35}, 0, {sample(15, 0.4), sample(20, 0.6)}, {15, 20, 35}},
        {"trim end", {10, 30}, 0, {sample(10, 0.2), sample(20, 0.6), sample(30, 0.6)}, {10, 20, 30}},
        {"move back past the first key",
         {0, 20},
         -10,
         {sample(0, 0.2), sample(10, 0.6), sample(20, 0.6)},
         {0, 10, 20}},
        {"window without keys", {22, 30}, 0, {sample(22, 0.6), sample(30, 0.6)}, {22, 30}},
    };
    for (const auto& c : cases) {
        const RingTrack out = manual(keyed, c.window, c.shift);
        ASSERT_TRUE(out.manualKeys) << c.what;
        ASSERT_EQ(out.manualKeys->size(), c.keys.size()) << c.what;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ((*out.manualKeys)[i].frame, c.keys[i].frame) << c.what;
            EXPECT_NEAR((*out.manualKeys)[i].foot.x, c.keys[i].foot.x, 1e-12) << c.what;
        }
        EXPECT_EQ(framesOf(out.samples), c.sampleFrames) << c.what;
        EXPECT_EQ(out.requestedEnd, c.window.upper) << c.what;
        EXPECT_TRUE(out.valid()) << c.what;
    }
    // A tracked band has no manual keys to shift, so it is refused rather than turned into a
    // manual one.
    EXPECT_THROW(manual(span(10, 30), {10, 30}, 0), ModelError);
}

// Joining adds a tracked extension to the band it started from. The order of the request's start
// and end decides the side; at the shared frame the base's sample wins and the extension's is left
// out.
TEST(TrackingTimelineEditing, JoiningExtensions) {
    const NormalizedRect baseBox{0.1, 0.1, 0.1, 0.1}, newBox{0.2, 0.2, 0.1, 0.1};
    auto base = track({sample(50, 0.5), sample(70, 0.5), sample(100, 0.5)}, 100);
    base.breaks = std::vector<std::int64_t>{100};
    base.corrections = std::vector{sample(60, 0.6)};
    base.lastBox = baseBox;

    TrackingRunRequest forward{media, 100, 130, {0.5, 0.5}, std::nullopt, TrackingTarget::player};
    // requestedEnd lies past the request's 130, which shows below that the joined track takes it
    // from the extension and not from the request.
    auto after = track({sample(100, 0.45), sample(115, 0.4), sample(130, 0.3)}, 140);
    after.lost = true;
    after.breaks = std::vector<std::int64_t>{115, 70};
    after.lastBox = newBox;
    const RingTrack joinedAfter = joining(base, after, forward);
    EXPECT_EQ(framesOf(joinedAfter.samples), (std::vector<std::int64_t>{50, 60, 70, 100, 115, 130}));
    EXPECT_NEAR(joinedAfter.samples[1].foot.x, 0.6, 1e-12); // corrections baked
    EXPECT_FALSE(joinedAfter.corrections);
    EXPECT_EQ(joinedAfter.breaks, (std::vector<std::int64_t>{70, 100, 115}));
    EXPECT_EQ(joinedAfter.requestedEnd, 140);
    EXPECT_TRUE(joinedAfter.lost);
    EXPECT_EQ(joinedAfter.lastBox, newBox);

    // A start after the end marks a backward run: its samples go in front, so requestedEnd, lost
    // and lastBox, which describe the band's end, stay the base's.
    TrackingRunRequest backward{media, 50, 20, {0.5, 0.5}, std::nullopt, TrackingTarget::player};
    // The run puts the player at 0.9 on the shared frame 50, so taking the wrong one of the two
    // samples would show.
    const auto before = track({sample(20, 0.1), sample(35, 0.2), sample(50, 0.9)}, 50);
    const RingTrack joinedBefore = joining(base, before, backward);
    EXPECT_EQ(framesOf(joinedBefore.samples), (std::vector<std::int64_t>{20, 35, 50, 60, 70, 100}));
    EXPECT_EQ(joinedBefore.samples[2].foot, (Point{0.5, 0.5})); // the start stays the base's
    EXPECT_EQ(joinedBefore.breaks, (std::vector<std::int64_t>{100}));
    EXPECT_EQ(joinedBefore.requestedEnd, 100);
    EXPECT_FALSE(joinedBefore.lost);
    EXPECT_EQ(joinedBefore.lastBox, baseBox);

    // The tracker lost the player before the new edge: the original interval stays.
    auto short_ = track({sample(100, 0.45), sample(120, 0.4)}, 130);
    short_.lost = true;
    auto invalid = after;
    // Frames 100, 140, 130 are out of order: the track is invalid even though its last sample lies
    // on the requested edge.
    invalid.samples[1].frame = 140;
    for (const auto& extra : {short_, invalid}) {
        test::DisplayLanguageScope scope("en");
        try {
            joining(base, extra, forward);
            ADD_FAILURE();
        } catch (const RenderError& e) {
            EXPECT_EQ(e.message(), "Tracking could not reach the new edge. The original interval was kept; "
                                   "check the subject and try again.");
        }
    }
}

} // namespace tracking_timeline_editing_test
} // namespace zb
