/*
 * Checks how a timeline selection becomes a clipboard document, and which documents are let back
 * in. The fixture builds one valid project; capture() turns selections of it into payloads, whose
 * contents the tests compare with that project. The payloads are then encoded, decoded or damaged
 * on purpose, to see which error each kind of damage raises. Size and path limits surface as
 * ClipboardError, broken timeline rules as ModelError and unreadable text as DecodeError. The last
 * test starts from seed files on disk and pastes them, each step building on the clips pasted
 * first.
 */
#include "timeline/TimelineClipboardPayload.h"

#include "TimelineTestSupport.h"
#include "model/JsonCodec.h"
#include "support/BuildPaths.h"
#include "timeline/FreezeMaterialClipboard.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

namespace zb {
namespace timeline_clipboard_payload_test {

using test::footage;
using test::markerOn;
using test::straightTrack;
using test::timeline;
using test::trackedGraphic;
using test::videoClip;
using Item = TimelineSelectionID;
using Payload = TimelineClipboardPayload;
using Case = Payload::ClipboardError::Case;

// Three clips of 2 s, 3 s (at half speed) and 4 s; the second and third carry tracked rings.
struct TimelineClipboardPayloadTest : ::testing::Test {
    Media m = footage(30, 100'000);
    // No clip uses this medium, yet it stands first in the project's media list. A capture that
    // copied the list, or took its first entry, would fail the comparison with {m}.
    Media unused = footage(25, 500, "/footage/unused.mov");
    Segment first = videoClip(m, 0, 60);
    Segment second = videoClip(m, 100, 145, 0.5);
    Segment third = videoClip(m, 200, 320);
    Graphic ringA = trackedGraphic(GraphicKind::ring, straightTrack(110, {0.2, 0.5}, 130, {0.4, 0.5}));
    Graphic ringB = trackedGraphic(GraphicKind::ring, straightTrack(210, {0.2, 0.5}, 260, {0.4, 0.5}));
    Graphic ringC = trackedGraphic(GraphicKind::ring, straightTrack(270, {0.2, 0.5}, 300, {0.4, 0.5}));
    Graphic arrow = test::graphic(GraphicKind::arrow);
    Project project;

    void SetUp() override {
        second.graphics = {ringA};
        // The arrow sits between the rings so that copying both bands has to filter the list and
        // still keep its order.
        third.graphics = {ringB, arrow, ringC};
        project = test::withHolds(timeline({unused, m}, {first, second, third}));
        // An engaged but empty list is not the same as no list. It lets a test show that capture
        // leaves the field out instead of finding it already absent.
        project.squadPlayers = std::vector<SquadPlayer>{};
        project.markers = {markerOn(first, 10), markerOn(second, 120), markerOn(third, 250)};
        project.validate();
    }

    // Uses EXPECT because the ASSERT macros of GoogleTest work only in functions returning void.
    // After a failed capture the test goes on with a default Payload, so later failures may merely
    // follow from this one.
    Payload captured(const std::set<Item>& selection) const {
        const auto payload = Payload::capture(project, selection);
        EXPECT_TRUE(payload);
        return payload.value_or(Payload{});
    }
};

TEST_F(TimelineClipboardPayloadTest, ClipsTravelWithTheirBandsAndMarkers) {
    // The clip and its own band are both selected. The band already travels inside the clip, so it
    // must not be listed as an overlay too.
    const Payload p = captured({Item::segment(second.id), Item::graphic(second.id, ringA.id)});
    EXPECT_EQ(p.version, 1);
    EXPECT_EQ(p.clipIDs, std::vector{second.id});
    EXPECT_TRUE(p.overlays.empty());
    ASSERT_EQ(p.source.segments.size(), 1u);
    EXPECT_EQ(p.source.segments[0], project.segments[1]);
    EXPECT_EQ(p.source.media, std::vector{m});
    EXPECT_EQ(p.source.markers, std::vector{project.markers[1]});
    EXPECT_EQ(p.source.name, project.name);
    EXPECT_FALSE(p.source.frameRateSettings);
    EXPECT_FALSE(p.source.squadPlayers);
}

TEST_F(TimelineClipboardPayloadTest, BandsTravelInTheirClipWithoutItsOtherMaterials) {
    // A std::set does not remember insertion order, so the expected order, ringB before ringC, has
    // to come from the clip's own graphics.
    const Payload p = captured({Item::graphic(third.id, ringC.id), Item::graphic(third.id, ringB.id)});
    EXPECT_TRUE(p.clipIDs.empty());
    ASSERT_EQ(p.source.segments.size(), 1u);
    EXPECT_EQ(p.source.segments[0].id, third.id);
    EXPECT_EQ(p.source.segments[0].graphics, (std::vector{ringB, ringC}));
    EXPECT_TRUE(p.source.markers.empty());
    // Every earlier clip counts, copied or not: 2 s + 45 frames at half speed.
    ASSERT_EQ(p.overlays.size(), 2u);
    // The offset is the start of the clip on the timeline, not of the band: 2 s + 45 / 30 / 0.5 s
    // = 5 s. Both bands therefore share it, although their tracks begin at frames 210 and 270.
    EXPECT_EQ(p.overlays[0], (Payload::Overlay{third.id, ringB.id, 5.0}));
    EXPECT_EQ(p.overlays[1], (Payload::Overlay{third.id, ringC.id, 5.0}));

    // A clip and a band of another clip together, in timeline order.
    const Payload mixed = captured({Item::graphic(second.id, ringA.id), Item::segment(first.id)});
    EXPECT_EQ(mixed.clipIDs, std::vector{first.id});
    EXPECT_EQ(mixed.overlays, (std::vector{Payload::Overlay{second.id, ringA.id, 2.0}}));
    EXPECT_EQ(Payload::decode(mixed.encoded()), mixed);
}

TEST_F(TimelineClipboardPayloadTest, SelectionsThatCannotBeCopiedYieldNothing) {
    const std::set<Item> refused[] = {
        {},
        {Item::segment(Uuid::random())},
        {Item::graphic(third.id, arrow.id)}, // a static material has no band
    };
    for (const auto& selection : refused)
        EXPECT_FALSE(Payload::capture(project, selection)) << selection.size();
    Project broken = project;
    // The first clip now runs from frame 0 to frame 0 and is empty. The selection itself is still
    // good, so this shows that capture reports an invalid project by returning nothing, not by
    // throwing.
    broken.segments[0].endFrame = 0;
    EXPECT_FALSE(Payload::capture(broken, {Item::segment(first.id)}));
}

// Runs the check and returns the case of the ClipboardError it throws. Another exception type
// passes through and fails the test by itself. If nothing is thrown, the failure is recorded here,
// and the value returned differs from the Case::invalid that callers expect.
Case caseOf(const std::function<void()>& check) {
    try {
        check();
    } catch (const Payload::ClipboardError& e) {
        return e.which();
    }
    ADD_FAILURE() << "no ClipboardError";
    return Case::videoRequired;
}

TEST_F(TimelineClipboardPayloadTest, DocumentsBreakingARuleAreRefused) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Two whole clips and one overlay are the least that the edits below need: swapping needs two
    // clip ids, and the offset and graphic edits need overlays[0], which belongs to the third
    // clip.
    const Payload valid =
        captured({Item::segment(first.id), Item::segment(second.id), Item::graphic(third.id, ringB.id)});
    EXPECT_NO_THROW(valid.validate());
    // Each entry names one edit that must turn the valid payload into a refused one. The offset
    // limit is 365 * 86,400 = 31,536,000 s, so the value used lies half a second above it. NaN
    // needs its own entry because it compares false with every bound.
    const std::vector<std::pair<const char*, std::function<void(Payload&)>>> faults{
        {"version 2", [](Payload& p) { p.version = 2; }},
        {"nothing listed",
         [](Payload& p) {
             p.clipIDs.clear();
             p.overlays.clear();
         }},
        {"10,001 clip ids", [](Payload& p) { p.clipIDs.assign(10'001, p.clipIDs[0]); }},
        {"a clip listed twice", [](Payload& p) { p.clipIDs.push_back(p.clipIDs[0]); }},
        {"clips out of order", [](Payload& p) { std::swap(p.clipIDs[0], p.clipIDs[1]); }},
        {"an unknown clip id", [](Payload& p) { p.clipIDs.push_back(Uuid::random()); }},
        {"offset -0.001", [](Payload& p) { p.overlays[0].sourceOffset = -0.001; }},
        {"offset infinite", [=](Payload& p) { p.overlays[0].sourceOffset = inf; }},
        {"offset NaN", [](Payload& p) { p.overlays[0].sourceOffset = std::nan(""); }},
        {"offset past a year", [](Payload& p) { p.overlays[0].sourceOffset = 31'536'000.5; }},
        {"overlay on a whole clip", [](Payload& p) { p.overlays[0].segmentID = p.clipIDs[0]; }},
        {"overlay twice", [](Payload& p) { p.overlays.push_back(p.overlays[0]); }},
        {"overlay on no graphic", [](Payload& p) { p.overlays[0].graphicID = Uuid::random(); }},
        {"relative media path", [](Payload& p) { p.source.media[0].path = "match.mp4"; }},
        {"URL media path", [](Payload& p) { p.source.media[0].path = "http://example.com/a.mp4"; }},
        {"relative movie path",
         [](Payload& p) {
             MotionAsset movie{.id = Uuid::random(),
                               .name = "ring",
                               .path = "ring.mov",
                               .fps = 30,
                               .frameCount = 30,
                               .crop = {0, 0, 1, 1}};
             p.source.segments[0].graphics.push_back(test::graphic(GraphicKind::ring));
             p.source.segments[0].graphics.back().movie = movie;
         }},
        {"frame count above the limit", [](Payload& p) { p.source.media[0].frameCount = 10'000'000'001; }},
        {"a marker id twice", [](Payload& p) { p.source.markers.push_back(p.source.markers[0]); }},
    };
    for (const auto& [name, fault] : faults) {
        // A fresh copy for each entry keeps the edits from adding up, so a refusal belongs to the
        // edit named in the message.
        Payload p = valid;
        fault(p);
        EXPECT_EQ(caseOf([&] { p.validate(); }), Case::invalid) << name;
    }
    Payload negativeZero = valid;
    // Negative zero compares equal to zero, so it is within range. A check on the sign bit would
    // wrongly refuse it.
    negativeZero.overlays[0].sourceOffset = -0.0;
    EXPECT_NO_THROW(negativeZero.validate());

    // Within the limits, a broken document rule is the document's own error.
    Payload outsideMedium = valid;
    // The medium has 100,000 frames, so this end lies outside it while staying below the
    // clipboard's own frame limit. Callers must therefore be ready for ModelError as well as
    // ClipboardError.
    outsideMedium.source.segments[0].endFrame = 200'000;
    EXPECT_THROW(outsideMedium.validate(), ModelError);
}

TEST_F(TimelineClipboardPayloadTest, TrackLimitsSitAtTheirBoundaries) {
    // Returns a copy of the project whose first clip carries just this track. The graphic's point
    // is set to the foot of the first sample so that the two agree; the track must not be empty,
    // since front() is read.
    const auto withTrack = [&](RingTrack track) {
        Project p = project;
        Graphic g = trackedGraphic(GraphicKind::ring, track);
        g.points = {track.samples.front().foot};
        p.segments[0].graphics = {g};
        return p;
    };
    // Builds a track with a manual key on each frame from 0 to keys - 1, and samples identical to
    // the keys. Even 100,000 keys end at frame 99,999, the last of the medium, so the count is
    // what decides.
    const auto keyed = [](std::int64_t keys) {
        RingTrack t;
        t.manualKeys.emplace();
        for (std::int64_t f = 0; f < keys; ++f)
            t.manualKeys->push_back({f, {0.5, 0.5}, std::nullopt});
        t.samples = *t.manualKeys;
        t.requestedEnd = keys - 1;
        return t;
    };
    // Holds the samples at 100,000 and varies the corrections alone. They all name frame 7, which
    // shows that the number of entries is limited, not the number of distinct frames.
    const auto corrected = [](std::size_t corrections) {
        RingTrack t;
        for (std::int64_t f = 0; f < 100'000; ++f)
            t.samples.push_back({f, {0.5, 0.5}, std::nullopt});
        t.requestedEnd = 99'999;
        t.corrections.emplace(corrections, RingTrackSample{7, {0.6, 0.5}, std::nullopt});
        return t;
    };
    // This track is far below the size limits. The break at frame 15, inside its range of 10 to
    // 20, is what gets it refused.
    RingTrack brokenBreak = straightTrack(10, {0.2, 0.5}, 20, {0.3, 0.5});
    brokenBreak.breaks = std::vector<std::int64_t>{15};

    // The two limits differ by one: 99,999 manual keys pass and 100,000 fail, while 100,000
    // corrections pass and 100,001 fail.
    EXPECT_NO_THROW(Payload::validateProject(withTrack(keyed(99'999))));
    EXPECT_EQ(caseOf([&] { Payload::validateProject(withTrack(keyed(100'000))); }), Case::invalid);
    EXPECT_NO_THROW(Payload::validateProject(withTrack(corrected(100'000))));
    EXPECT_EQ(caseOf([&] { Payload::validateProject(withTrack(corrected(100'001))); }), Case::invalid);
    EXPECT_EQ(caseOf([&] { Payload::validateProject(withTrack(brokenBreak)); }), Case::invalid);
}

TEST_F(TimelineClipboardPayloadTest, DecodingNeedsEveryKey) {
    const Payload p = captured({Item::segment(first.id)});
    Json j = Json::parse(p.encoded());
    EXPECT_EQ(p.encoded().find('\n'), std::string::npos); // compact, as the clipboard carries it
    // A missing key must be an error and not read as an empty list, even though this payload has
    // no overlays to lose.
    j.erase("overlays");
    EXPECT_THROW(Payload::decode(j.dump()), json::DecodeError);
    // The brackets balance, so the syntax is good; the 200 levels of nesting must still end in an
    // ordinary DecodeError.
    EXPECT_THROW(Payload::decode(std::string(200, '[') + std::string(200, ']')), json::DecodeError);
}

// The fuzzer's seeds are written by hand in the documented format; they must decode, pass the
// checks and paste, so fuzzing starts from the deep paths.
TEST(TimelineClipboardSeedTest, HandWrittenDocumentsPaste) {
    // A file that cannot be opened reads as an empty string, so a wrong path shows up at decode().
    const auto read = [](const char* name) {
        std::ifstream in(test::sourceDir() + "/tests/fuzz/corpus/fuzz_timeline_clipboard/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The two clips pasted here are the ground for the next two pastes, which both start from this
    // same project.
    const Project into = Payload::decode(read("clips.json")).applying(Project::makeNew(), 0).project;
    EXPECT_EQ(into.segments.size(), 2u);
    const TimelinePasteResult bands = Payload::decode(read("bands.json")).applying(into, 0);
    EXPECT_EQ(bands.selection.size(), 2u);
    const auto [withMaterial, id] =
        FreezeMaterialClipboard::decode(read("freeze-material.json")).applying(into, 1);
    EXPECT_EQ(withMaterial.segments[1].graphics.back().id, id);
}

} // namespace timeline_clipboard_payload_test
} // namespace zb
