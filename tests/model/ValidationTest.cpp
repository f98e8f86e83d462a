/*
 * Checks which projects validate() accepts and which it refuses with ModelError, mostly through
 * tables whose rows each edit a fresh sampleProject(). Small helpers reach into the sample's two
 * clips or attach tracks, materials and title cards, and expectCases runs a table and compares
 * each outcome with the row's flag. Further tests pin the wording of refusals and call the quad,
 * point-bound and text-count helpers directly. The last ones hold validation, writing and reading
 * of texts to the same limits. Where wording is compared, a LanguageScope must be alive while the
 * error is described, because the text follows the display language.
 */
#include "model/Validation.h"
#include "export/OrganizerHandoff.h"
#include "model/InvalidAt.h"
#include "model/JsonCodec.h"
#include "model/Model.h"
#include "model/TextCount.h"
#include "store/StoreTasks.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace zb {
namespace validation_test {

using test::sampleProject;

// NaN compares false with every number, so a range check that only asks whether a value is too low
// or too high would let it through. The rows using it require a refusal all the same.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity passes any check that has only a lower limit, and it even lies inside a range whose
// ends are infinite, so it tests that values must also be finite.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The sample project: media[0] has 900 frames; segments[0] is a video clip over frames 30 … 299
// of it with a ring, segments[1] a freeze at frame 300 with a text, an arrow and a spotlight.
Segment& videoClip(Project& p) {
    // The reference points into the project's own vector, so a row can assign through it. It holds
    // only while p lives and its segments are not reallocated.
    return p.segments[0];
}
Segment& freezeClip(Project& p) {
    return p.segments[1];
}
// Refers into the clip's graphics vector, so adding a material to the video clip afterwards may
// leave this reference dangling. Rows therefore fetch it again for each use.
Graphic& videoRing(Project& p) {
    return p.segments[0].graphics[0];
}
// Index 1, because the text comes first on the freeze. Rows that need the text use graphics[0]
// directly.
Graphic& freezeArrow(Project& p) {
    return p.segments[1].graphics[1];
}

// Appends a material as the fixture builds it and returns it for further edits. The reference is
// good until the next material is added to the same clip. Rows also lean on the fixture's default
// points: a space, for instance, arrives with two of them.
Graphic& add(Segment& s, GraphicKind kind) {
    s.graphics.push_back(test::graphic(kind));
    return s.graphics.back();
}

// Builds the smallest track with a length: one sample at each end and requestedEnd equal to the
// last frame. Frames count in the medium, not from the clip's start. The order is not checked
// here, so track(100, 50) yields descending samples, which is how the broken-track row is made.
RingTrack track(std::int64_t from, std::int64_t to, bool manual = false) {
    RingTrack t;
    // Both positions lie well inside the frame, so a row that expects a refusal depends on the
    // frame numbers and not on the points.
    t.samples = {{from, {0.4, 0.5}, std::nullopt}, {to, {0.6, 0.5}, std::nullopt}};
    t.requestedEnd = to;
    // Manual tracking is expressed by keys. Copying the samples puts a key on each end frame, so
    // keys and samples agree.
    if (manual) t.manualKeys = t.samples;
    return t;
}

// A tracked two-point arrow on the video clip: ringTrack and one team track.
Graphic& trackedArrow(Project& p, bool secondManual = false) {
    // The two points of the arrow go with two tracks, ringTrack and a single team track over the
    // same frames. Passing secondManual gives keys to the team track alone, a mixture that the
    // track rules refuse.
    Graphic& g = add(videoClip(p), GraphicKind::simpleArrow);
    g.ringTrack = track(30, 120);
    g.teamTracks = std::vector{track(30, 120, secondManual)};
    return g;
}

// A manually tracked team ring of two members on the video clip.
Graphic& manualTeamRing(Project& p) {
    // Member one follows ringTrack over 40 to 200 and member two follows the team track over 60 to
    // 150. The ranges differ on purpose for the size-key rows: frame 59 lies within the first
    // track but before the second, and frame 200 lies within the first but after the second.
    Graphic& g = add(videoClip(p), GraphicKind::teamRing);
    g.ringTrack = track(40, 200, true);
    g.teamTracks = std::vector{track(60, 150, true)};
    return g;
}

// The freeze turned into a title card: a still of a generated background (a medium without a
// path), as the title library makes them.
Segment& titleCard(Project& p) {
    // Removing the path is what makes the medium count as a generated background. The same
    // titleCard flag on a medium that still has its path is refused.
    p.media[1].path.reset();
    Segment& card = freezeClip(p);
    card.mediaID = p.media[1].id;
    // The card shows a single frame, 0, with the exclusive end at 1. The freeze's marker has to
    // move to frame 0 as well, or it would stay at a frame outside the card.
    card.startFrame = 0;
    card.endFrame = 1;
    p.markers[1].frame = 0;
    card.titleCard = true;
    return card;
}

// Filler of an exact length for the size limits. The accepted image and portrait rows show that
// validation does not need these bytes to be a real PNG.
Blob bytes(std::size_t count) {
    return Blob(std::vector<std::uint8_t>(count, 7));
}

// The count is in units, not bytes. A flag is two code points of four bytes each, so 16 flags make
// 16 characters but 128 bytes, which separates a limit on characters from one on bytes.
std::string repeated(const std::string& unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

// Ghost replay data with a single pose at frame 0, where only the last camera frame varies. On the
// 900-frame medium 899 is accepted and 900 refused, so the camera path is bound by the medium's
// last frame.
GhostReplayData ghostData(std::int64_t lastCameraFrame) {
    GhostReplayData d;
    GhostReplaySample pose;
    pose.frame = 0;
    pose.foot = {0.5, 0.5};
    pose.rect = {{0.4, 0.3}, {0.6, 0.7}};
    pose.png = Blob({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0});
    d.samples = {pose};
    // Both camera entries share the identity transform, so the two differ in nothing but their
    // frame.
    const auto identity = GhostReplayTransform::identity().values;
    d.camera = {{0, identity, 0}, {lastCameraFrame, identity, 0}};
    d.fps = 29.97;
    return d;
}

// One table row: the name is printed when the expectation fails, edit changes a fresh sample, and
// valid is the outcome wanted from validate().
struct Case {
    const char* name;
    std::function<void(Project&)> edit;
    bool valid;
};

// Runs a table of edits. A refused row passes on any ModelError, whichever rule raised it, so a
// new row should break one rule only and, where possible, sit beside an accepted row that differs
// in just that value.
void expectCases(const std::vector<Case>& cases) {
    // The untouched sample must validate first. If it did not, every row that expects a refusal
    // would pass without testing its edit, so the assertion leaves the function before the loop.
    ASSERT_NO_THROW(sampleProject().validate());
    for (const auto& c : cases) {
        // Each row gets its own project, so edits never add up and the rows can stand in any
        // order.
        Project p = sampleProject();
        c.edit(p);
        if (c.valid) {
            EXPECT_NO_THROW(p.validate()) << c.name;
        } else {
            // The type matters: an exception other than ModelError fails the row just as
            // acceptance does.
            EXPECT_THROW(p.validate(), ModelError) << c.name;
        }
    }
}

// A default-constructed project is accepted as it stands, so the optional parts may be absent and
// no medium or clip is required.
TEST(ProjectValidation, EmptyProjectsAreValid) {
    EXPECT_NO_THROW(Project::makeNew().validate());
    EXPECT_NO_THROW(Project{}.validate()); // no frame-rate settings at all
}

// Limits are mostly tested in pairs, with an accepted value beside a refused neighbour. Clip
// ranges are half-open: on the 900-frame medium endFrame 900 passes and 901 fails, and a marker on
// the clip 30 to 300 may sit at 30 but not at 300. Version 2 and organizerTimelineID belong
// together, so either one alone is refused. Material ids need to be unique within a clip, yet two
// clips may share one.
TEST(ProjectValidation, DocumentMediaClipAndMarkerRules) {
    expectCases({
        // version and organizer link
        {"version 2 without organizerTimelineID", [](Project& p) { p.version = 2; }, false},
        {"version 1 with organizerTimelineID", [](Project& p) { p.organizerTimelineID = Uuid::random(); },
         false},
        {"version 3", [](Project& p) { p.version = 3; }, false},
        {"stored timelines without an active one",
         [](Project& p) { p.organizerTimelines = std::vector<OrganizerTimeline>{}; }, false},
        // ids
        {"two media with one id", [](Project& p) { p.media[1].id = p.media[0].id; }, false},
        {"two clips with one id", [](Project& p) { p.segments[1].id = p.segments[0].id; }, false},
        {"two materials of one clip with one id",
         [](Project& p) { freezeClip(p).graphics[1].id = freezeClip(p).graphics[0].id; }, false},
        {"materials of two clips with one id",
         [](Project& p) { freezeClip(p).graphics[0].id = videoRing(p).id; }, true},
        // player library and frame rate
        {"player without a name",
         [](Project& p) { p.squadPlayers = std::vector{SquadPlayer{.id = Uuid::random(), .name = " "}}; },
         false},
        {"empty player library", [](Project& p) { p.squadPlayers = std::vector<SquadPlayer>{}; }, true},
        {"fixed frame rate without a rate",
         [](Project& p) { p.frameRateSettings = FrameRateSettings{.automatic = false}; }, false},
        {"resolved 25/1002",
         [](Project& p) {
             // The denominator may be 1001 at most. The value also works out at about 0.025 frames
             // a second, below the minimum of 1, so either part of the rule refuses it. The sample
             // must already carry frame-rate settings, since they are dereferenced here.
             p.frameRateSettings->resolved = FrameRate{25, 1002};
         },
         false},
        // media
        {"240 fps", [](Project& p) { p.media[1].fps = 240; }, true},
        {"240.001 fps", [](Project& p) { p.media[1].fps = 240.001; }, false},
        {"0 fps", [](Project& p) { p.media[1].fps = 0; }, false},
        {"NaN fps", [](Project& p) { p.media[1].fps = kNaN; }, false},
        {"infinite fps", [](Project& p) { p.media[1].fps = kInf; }, false},
        {"no frames", [](Project& p) { p.media[1].frameCount = 0; }, false},
        // clip range and timing
        {"endFrame = frameCount", [](Project& p) { videoClip(p).endFrame = 900; }, true},
        {"endFrame = frameCount + 1", [](Project& p) { videoClip(p).endFrame = 901; }, false},
        {"startFrame = endFrame", [](Project& p) { videoClip(p).startFrame = 300; }, false},
        {"negative startFrame", [](Project& p) { videoClip(p).startFrame = -1; }, false},
        {"unknown medium", [](Project& p) { videoClip(p).mediaID = Uuid::random(); }, false},
        {"speed 0.1", [](Project& p) { videoClip(p).speed = 0.1; }, true},
        {"speed 8", [](Project& p) { videoClip(p).speed = 8; }, true},
        {"speed 0.09", [](Project& p) { videoClip(p).speed = 0.09; }, false},
        {"speed NaN", [](Project& p) { videoClip(p).speed = kNaN; }, false},
        {"hold 0.25", [](Project& p) { freezeClip(p).hold = 0.25; }, true},
        {"hold 60", [](Project& p) { freezeClip(p).hold = 60; }, true},
        {"hold 60.5", [](Project& p) { freezeClip(p).hold = 60.5; }, false},
        {"video clip with hold 0.2", [](Project& p) { videoClip(p).hold = 0.2; }, false},
        {"transition of 3 s", [](Project& p) { videoClip(p).transitionOut = ClipTransition{.duration = 3}; },
         true},
        {"transition of 3.01 s",
         [](Project& p) { videoClip(p).transitionOut = ClipTransition{.duration = 3.01}; }, false},
        {"transition of 0.09 s",
         [](Project& p) { freezeClip(p).transitionIn = ClipTransition{.duration = 0.09}; }, false},
        {"clip transform scale 9", [](Project& p) { videoClip(p).clipTransform = ClipTransform{.scale = 9}; },
         false},
        {"clip transform x 4", [](Project& p) { videoClip(p).clipTransform = ClipTransform{.x = 4}; }, true},
        // pitch quad
        {"pitch in the opposite turning direction",
         [](Project& p) {
             // The default corners in reverse. The first turn is 0.96 × -0.7 - 0 × -0.18 = -0.672,
             // while an accepted outline such as the unit square turns by positive amounts
             // throughout.
             videoClip(p).pitch = {{0.02, 0.95}, {0.98, 0.95}, {0.8, 0.25}, {0.2, 0.25}};
         },
         false},
        {"pitch with three collinear corners",
         [](Project& p) {
             // The first two edges are both (0.3, 0), so the turn between them is 0 and the second
             // corner adds no shape.
             videoClip(p).pitch = {{0.2, 0.25}, {0.5, 0.25}, {0.8, 0.25}, {0.02, 0.95}};
         },
         false},
        {"convex pitch reaching outside the frame",
         [](Project& p) {
             // All four turns are still positive here, so what refuses this outline is the corner
             // at x = -0.1 and not its shape.
             videoClip(p).pitch = {{-0.1, 0.25}, {0.8, 0.25}, {0.98, 0.95}, {0.02, 0.95}};
         },
         false},
        // pitch recording
        {"pitch recording to the last frame",
         [](Project& p) {
             // The clip stops before frame 300, yet a recording may run on to 899. The limit is
             // the last frame of the 900-frame medium, not the end of the clip.
             videoClip(p).pitchRecording =
                 PitchSpaceTrack{.samples = {{30, defaultPitchQuad()}}, .requestedEnd = 899};
         },
         true},
        {"pitch recording past the last frame",
         [](Project& p) {
             videoClip(p).pitchRecording =
                 PitchSpaceTrack{.samples = {{30, defaultPitchQuad()}}, .requestedEnd = 900};
         },
         false},
        // keying
        {"clip ground colour of two components",
         [](Project& p) {
             // A colour is a list whose length is not fixed by its type, so validation has to
             // insist on three components.
             videoClip(p).groundRGB = RGB{0.1, 0.5};
         },
         false},
        {"clip ground colour with -0",
         [](Project& p) {
             // Negative zero compares equal to zero, so it counts as inside the range from 0 to 1.
             videoClip(p).groundRGB = RGB{-0.0, 0.5, 0.2};
         },
         true},
        {"material ground colour 1.1",
         [](Project& p) {
             videoRing(p).groundRGB = RGB{1.1, 0.5, 0.2};
         },
         false},
        {"key tolerance 0.01 and 0.3",
         [](Project& p) {
             // Clip and material each carry a tolerance of their own; one row covers an accepted
             // value on both. The row after it shows that 0.31 is too much for the material.
             videoClip(p).keyTolerance = 0.01;
             videoRing(p).keyTolerance = 0.3;
         },
         true},
        {"material key tolerance 0.31", [](Project& p) { videoRing(p).keyTolerance = 0.31; }, false},
        {"player seed off frame",
         [](Project& p) {
             videoRing(p).playerSeed = Point{1.01, 0.5};
         },
         false},
        {"stroke width 160 with one point",
         [](Project& p) {
             // A single point is enough for a stroke, as a dab without movement. An empty list of
             // points is refused below.
             videoClip(p).protectionStrokes = std::vector{ProtectionStroke{{{0.5, 0.5}}, 160}};
         },
         true},
        {"stroke width 0.005",
         [](Project& p) {
             videoClip(p).protectionStrokes = std::vector{ProtectionStroke{{{0.5, 0.5}}, 0.005}};
         },
         false},
        {"stroke without points",
         [](Project& p) {
             videoClip(p).protectionStrokes = std::vector{ProtectionStroke{{}, 10}};
         },
         false},
        {"cut-out stroke point off frame",
         [](Project& p) {
             // Strokes kept on a material follow the same kind of rule as those on the clip: a
             // point at y = -0.1 lies outside the frame and is refused.
             videoRing(p).cutoutStrokes = std::vector{ProtectionStroke{{{0.5, -0.1}}, 10}};
         },
         false},
        {"protected player of three points",
         [](Project& p) {
             // All three points lie within the frame, so it is their number that refuses the
             // outline.
             videoClip(p).protectedPlayers =
                 std::vector<std::vector<Point>>{{{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}}};
         },
         false},
        {"key softness 0.004", [](Project& p) { videoClip(p).keySoftness = 0.004; }, false},
        {"eight ground samples",
         [](Project& p) {
             // Eight samples are the most a clip may hold; the same colour repeated is no
             // obstacle, since only the count differs from the refused row of nine.
             videoClip(p).groundSamples = std::vector<RGB>(8, RGB{0.1, 0.6, 0.2});
         },
         true},
        {"nine ground samples",
         [](Project& p) {
             videoClip(p).groundSamples = std::vector<RGB>(9, RGB{0.1, 0.6, 0.2});
         },
         false},
        // title cards
        {"title card on a generated background", [](Project& p) { titleCard(p); }, true},
        {"title card on a movie frame", [](Project& p) { freezeClip(p).titleCard = true; }, false},
        {"title card that is a video clip",
         [](Project& p) {
             // The path goes first, so the refusal cannot come from the movie-frame rule of the
             // row above. What remains is that a title card must be a freeze.
             p.media[0].path.reset();
             videoClip(p).titleCard = true;
         },
         false},
        // markers
        {"marker with localTime on a video clip", [](Project& p) { p.markers[0].localTime = 0; }, false},
        {"marker at the clip's first frame", [](Project& p) { p.markers[0].frame = 30; }, true},
        {"marker at the clip's endFrame", [](Project& p) { p.markers[0].frame = 300; }, false},
        {"marker before the clip", [](Project& p) { p.markers[0].frame = 29; }, false},
        {"marker on a missing clip", [](Project& p) { p.markers[0].segmentID = Uuid::random(); }, false},
        {"freeze marker a year in", [](Project& p) { p.markers[1].localTime = 31'536'000; }, true},
        {"freeze marker past a year", [](Project& p) { p.markers[1].localTime = 31'536'001; }, false},
        {"freeze marker at a negative time", [](Project& p) { p.markers[1].localTime = -0.5; }, false},
    });
}

// A refusal whose rule is known names the field, the value found and the rule, on the line below
// the message, in the display language.
TEST(ProjectValidation, ARefusalNamesTheFieldTheValueAndTheRule) {
    // Like Case, but every row is a refusal and carries the exact second line of its message.
    struct Cause {
        const char* name;
        std::function<void(Project&)> edit;
        std::string line; // in English
    };
    // The id is made beforehand because the expected line has to quote it. Both materials receive
    // it, and the message names the later one, graphics[1], as the offender and the earlier one as
    // the place where the id was first seen.
    const Uuid shared = Uuid::random();
    const Cause causes[] = {
        {"two materials of one clip with one id",
         [&](Project& p) { freezeClip(p).graphics[0].id = freezeClip(p).graphics[1].id = shared; },
         "segments[1].graphics[1].id: " + shared.toString() +
             " (the same as segments[1].graphics[0].id; each has an id of its own)"},
        {"0 fps", [](Project& p) { p.media[1].fps = 0; },
         "media[1].fps: 0 (must be more than 0 and at most 240)"},
        {"-25 fps", [](Project& p) { p.media[0].fps = -25; },
         "media[0].fps: -25 (must be more than 0 and at most 240)"},
        {"no frames", [](Project& p) { p.media[1].frameCount = 0; },
         "media[1].frameCount: 0 (must be at least 1)"},
        {"a rate of 0/1",
         [](Project& p) {
             // A rate is reported as the fraction that was stored, 0/1, and not as a quotient, so
             // the reader sees the numerator and denominator the rule speaks of.
             p.frameRateSettings = FrameRateSettings{.automatic = false, .resolved = FrameRate{0, 1}};
         },
         "frameRateSettings.resolved: 0/1 (must be 1 to 240 frames a second, numerator 1 to 240000 and "
         "denominator 1 to 1001)"},
        {"negative hold", [](Project& p) { freezeClip(p).hold = -2; },
         "segments[1].hold: -2 (must be at least 0.25 and at most 60 seconds)"},
        {"a hold of a year", [](Project& p) { freezeClip(p).hold = 31'536'000; },
         "segments[1].hold: 31536000 (must be at least 0.25 and at most 60 seconds)"},
        {"speed 0", [](Project& p) { videoClip(p).speed = 0; },
         "segments[0].speed: 0 (must be at least 0.1 and at most 8)"},
        {"speed -1.5", [](Project& p) { videoClip(p).speed = -1.5; },
         "segments[0].speed: -1.5 (must be at least 0.1 and at most 8)"},
        {"a pitch of 3 points", [](Project& p) { videoClip(p).pitch.pop_back(); },
         "segments[0].pitch: 3 points (must be the pitch's 4 corners)"},
        {"a pitch in the opposite turning direction",
         [](Project& p) {
             // A wrong turning direction has no single number to show, so the message describes
             // the outline where other lines print the value. Too few corners are told apart: that
             // line gives the number of points.
             videoClip(p).pitch = {{0.02, 0.95}, {0.98, 0.95}, {0.8, 0.25}, {0.2, 0.25}};
         },
         "segments[0].pitch: the 4 corners make no convex outline (they must turn one way round, none on a "
         "line with its neighbours)"},
        {"an empty clip", [](Project& p) { videoClip(p).endFrame = 30; },
         "segments[0].endFrame: 30 (must be more than startFrame 30)"},
        {"a clip past its medium", [](Project& p) { videoClip(p).endFrame = 901; },
         "segments[0].endFrame: 901 (must be at most the medium's frameCount 900)"},
        {"a negative start", [](Project& p) { videoClip(p).startFrame = -1; },
         "segments[0].startFrame: -1 (must be at least 0)"},
    };
    // Turns the outcome into text. The word returned on acceptance matches no expected message, so
    // a rule that fails to fire shows up as a readable difference.
    const auto refusal = [](const Project& p) -> std::string {
        try {
            p.validate();
        } catch (const ModelError& e) {
            // The description is built here, at the time of the call, so the language scope of the
            // caller decides its wording.
            return StoreTasks::describe(e);
        }
        return "accepted";
    };
    {
        // The English scope is confined to this block, so it has ended before the Japanese one
        // begins.
        const test::LanguageScope english(DisplayLanguage::en);
        for (const auto& c : causes) {
            Project p = sampleProject();
            c.edit(p);
            // The general message comes first and the specific line follows after one newline.
            // Comparing the whole string also pins number formats: -25 and 31536000 appear without
            // decimals or separators.
            EXPECT_EQ(refusal(p), "The project format or edit range is invalid.\n" + c.line) << c.name;
        }
    }
    // One case is enough for the second language: the field path and the value stay as they are,
    // and only the words around them and the brackets change.
    const test::LanguageScope japanese(DisplayLanguage::ja);
    Project p = sampleProject();
    videoClip(p).speed = 0;
    EXPECT_EQ(refusal(p), "プロジェクトの形式または編集範囲が不正です。\n"
                          "segments[0].speed: 0（0.1 以上 8 以下でなければなりません）");
}

// Many fields belong to certain kinds, so a refusal on the wrong kind usually has an accepted twin
// on the right one. Other rows set a plain number or colour on whatever material is at hand and
// test only its range.
TEST(MaterialValidation, FieldRules) {
    expectCases({
        // kinds that own a field
        {"ghost replay settings on a ring",
         [](Project& p) { videoRing(p).ghostReplay = GhostReplaySettings{}; }, false},
        {"ghost replay settings on a ghost replay",
         [](Project& p) { add(videoClip(p), GraphicKind::ghostReplay).ghostReplay = GhostReplaySettings{}; },
         true},
        {"invalid ghost replay settings",
         [](Project& p) {
             // The kind is the right one here, so the refusal comes from inside the settings,
             // where a count of 9 is too high.
             add(videoClip(p), GraphicKind::ghostReplay).ghostReplay = GhostReplaySettings{.count = 9};
         },
         false},
        {"ghost data up to the last frame",
         [](Project& p) { add(videoClip(p), GraphicKind::ghostReplay).ghostReplayData = ghostData(899); },
         true},
        {"ghost camera past the last frame",
         [](Project& p) { add(videoClip(p), GraphicKind::ghostReplay).ghostReplayData = ghostData(900); },
         false},
        {"timeline text beside an image",
         [](Project& p) {
             // The image alone is accepted on the same kind in the next row; together with
             // timeline text it is refused, so the two exclude each other.
             Graphic& g = add(videoClip(p), GraphicKind::openingTitle);
             g.timelineText = OverlayMotion{};
             g.imageMaterial = ImageMaterial{.png = bytes(10), .width = 10, .height = 10};
         },
         false},
        {"image on a title",
         [](Project& p) {
             add(videoClip(p), GraphicKind::openingTitle).imageMaterial =
                 ImageMaterial{.png = bytes(10), .width = 10, .height = 10};
         },
         true},
        {"image on a text",
         [](Project& p) {
             freezeClip(p).graphics[0].imageMaterial =
                 ImageMaterial{.png = bytes(10), .width = 10, .height = 10};
         },
         false},
        {"title settings on a text",
         [](Project& p) { freezeClip(p).graphics[0].openingTitle = OpeningTitleSettings{}; }, false},
        {"scoreboard settings on a text",
         [](Project& p) { freezeClip(p).graphics[0].scoreboard = ScoreboardSettings{}; }, false},
        {"scoreboard",
         [](Project& p) { add(videoClip(p), GraphicKind::scoreboard).scoreboard = ScoreboardSettings{}; },
         true},
        {"scoreboard with score 100",
         [](Project& p) {
             add(videoClip(p), GraphicKind::scoreboard).scoreboard = ScoreboardSettings{.homeScore = 100};
         },
         false},
        {"space with a pitch track and a ring track",
         [](Project& p) {
             // A space can follow the pitch or a ring track but not both at once. The row below
             // keeps only the pitch track and passes.
             Graphic& g = add(videoClip(p), GraphicKind::space);
             g.pitchTrack = PitchSpaceTrack{.samples = {{30, defaultPitchQuad()}}, .requestedEnd = 100};
             g.ringTrack = track(30, 100);
         },
         false},
        {"space with a pitch track",
         [](Project& p) {
             add(videoClip(p), GraphicKind::space).pitchTrack =
                 PitchSpaceTrack{.samples = {{30, defaultPitchQuad()}}, .requestedEnd = 100};
         },
         true},
        {"erased player on a video clip",
         [](Project& p) {
             // The three points are all within the frame and three is a count this kind accepts on
             // a freeze, so the video clip is what refuses it.
             Graphic& g = add(videoClip(p), GraphicKind::playerErase);
             g.points = {{0.4, 0.4}, {0.5, 0.6}, {0.45, 0.5}};
         },
         false},
        {"laser wall top on a line",
         [](Project& p) {
             add(videoClip(p), GraphicKind::line).wallTopPoints = std::vector<Point>{{0, 0}, {1, 0}};
         },
         false},
        {"laser wall top 6 off frame",
         [](Project& p) {
             // The top of a wall may lie as far out as 6 in either direction, twice the reach of
             // ordinary off-screen points, which end at 3.
             add(videoClip(p), GraphicKind::laserWall).wallTopPoints = std::vector<Point>{{-6, 0}, {6, 0}};
         },
         true},
        {"movement route on a ring",
         [](Project& p) { videoRing(p).movePathStyle = PlayerMovePathStyle::curve; }, false},
        {"movement route with 13 waypoints",
         [](Project& p) {
             // The points and waypoints are all in the frame, so the refusal rests on the number
             // of waypoints, 13.
             Graphic& g = add(freezeClip(p), GraphicKind::playerMove);
             g.points = {{0.4, 0.4}, {0.5, 0.6}, {0.45, 0.5}};
             g.moveWaypoints = std::vector<Point>(13, Point{0.5, 0.5});
         },
         false},
        // titles on a title card
        {"spanning title on a title card",
         [](Project& p) {
             // On a title card a spanning title needs a start of its own. This one has none and is
             // refused; the later row with the same 30 seconds and localStartTime 0 is accepted,
             // so being set is what counts and 0 is a proper start.
             Segment& card = titleCard(p);
             add(card, GraphicKind::openingTitle).openingTitle =
                 OpeningTitleSettings{.duration = 30, .spansClips = true};
         },
         false},
        {"title of 60 s on a title card",
         [](Project& p) {
             // Sixty seconds is the longest title a card takes; 61 is refused in the next row.
             Segment& card = titleCard(p);
             add(card, GraphicKind::openingTitle).openingTitle =
                 OpeningTitleSettings{.duration = 60, .spansClips = false};
         },
         true},
        {"title of 61 s on a title card",
         [](Project& p) {
             Segment& card = titleCard(p);
             add(card, GraphicKind::openingTitle).openingTitle = OpeningTitleSettings{.duration = 61};
         },
         false},
        {"spanning title with its own start on a title card",
         [](Project& p) {
             Segment& card = titleCard(p);
             add(card, GraphicKind::openingTitle).openingTitle =
                 OpeningTitleSettings{.duration = 30, .localStartTime = 0, .spansClips = true};
         },
         true},
        // name callouts
        {"16-character number", [](Project& p) { freezeArrow(p).playerNumber = repeated("🇯🇵", 16); }, true},
        {"17-character number", [](Project& p) { freezeArrow(p).playerNumber = "12345678901234567"; }, false},
        {"100-character team", [](Project& p) { freezeArrow(p).playerTeam = repeated("é", 100); }, true},
        {"101-character team", [](Project& p) { freezeArrow(p).playerTeam = repeated("x", 101); }, false},
        {"portrait of 2,000,000 bytes", [](Project& p) { freezeArrow(p).portraitPNG = bytes(2'000'000); },
         true},
        {"portrait of 2,000,001 bytes", [](Project& p) { freezeArrow(p).portraitPNG = bytes(2'000'001); },
         false},
        {"cut-out of 10,000,001 bytes",
         [](Project& p) { freezeArrow(p).playerCutoutPNG = bytes(10'000'001); }, false},
        {"name offset 3",
         [](Project& p) {
             // Both axes are tried at once with opposite signs, so the limit of 3 holds in both
             // directions. The refused row puts 3.1 on the second axis alone, which shows that
             // each axis is checked.
             freezeArrow(p).nameOffset = Point{3, -3};
         },
         true},
        {"name offset 3.1",
         [](Project& p) {
             freezeArrow(p).nameOffset = Point{0, 3.1};
         },
         false},
        {"name lift 181", [](Project& p) { freezeArrow(p).nameLift = 181; }, false},
        // lights and spots
        {"light offset 0.5",
         [](Project& p) {
             videoRing(p).trackedLightOffset = Point{0.5, -0.5};
         },
         true},
        {"light offset 0.51",
         [](Project& p) {
             videoRing(p).trackedLightOffset = Point{0.51, 0};
         },
         false},
        {"spotlight intensity 5.1", [](Project& p) { videoRing(p).spotlightIntensity = 5.1; }, false},
        {"colour spot darkness NaN", [](Project& p) { videoRing(p).colorSpotDarkness = kNaN; }, false},
        {"repair source off frame",
         [](Project& p) {
             videoRing(p).repairSource = Point{0.5, 1.5};
         },
         false},
        {"pitch cover with a flat source",
         [](Project& p) {
             // The source runs from (0.1, 0.2) to (0.3, 0.2): 0.2 wide but with no height, so
             // there is no area to copy from.
             videoRing(p).pitchCover = PlayerPitchCover{{{0.1, 0.2}, {0.3, 0.2}}, {0.5, 0.5}, {0.1, 0.1}};
         },
         false},
        // look
        {"opacity 1.01", [](Project& p) { videoRing(p).opacity = 1.01; }, false},
        {"ghost fade -0.1", [](Project& p) { videoRing(p).ghostFade = -0.1; }, false},
        {"trail colour of four components",
         [](Project& p) {
             // One component too many is refused just as one too few is, although each value lies
             // within range.
             videoRing(p).trailRGB = RGB{1, 1, 1, 1};
         },
         false},
        {"ring tint 1.2",
         [](Project& p) {
             videoRing(p).ringTintRGB = RGB{1.2, 0, 0};
         },
         false},
        {"light width 9", [](Project& p) { videoRing(p).lightWidth = 9; }, false},
        {"shade falloff 1000", [](Project& p) { videoRing(p).shadeFalloff = 1000; }, true},
        {"line width 31", [](Project& p) { videoRing(p).lineWidth = 31; }, false},
        {"head size 3", [](Project& p) { videoRing(p).headSize = 3; }, false},
        {"arrow bend -1", [](Project& p) { freezeArrow(p).arrowBend = -1; }, true},
        {"arrow bend 1.5", [](Project& p) { freezeArrow(p).arrowBend = 1.5; }, false},
        {"rotation -361", [](Project& p) { videoRing(p).rotation = -361; }, false},
        {"zoom factor 1.1", [](Project& p) { videoRing(p).zoomFactor = 1.1; }, false},
        {"text width 1100", [](Project& p) { videoRing(p).textWidth = 1100; }, true},
        {"move duration 0.2", [](Project& p) { videoRing(p).moveDuration = 0.2; }, false},
        {"move arrow of one point",
         [](Project& p) {
             // A lone point gives an arrow no direction, so a list that is present needs more than
             // one.
             videoRing(p).moveArrowPoints = std::vector<Point>{{0.5, 0.5}};
         },
         false},
        {"size 0.2", [](Project& p) { videoRing(p).size = 0.2; }, true},
        {"size 4.01", [](Project& p) { videoRing(p).size = 4.01; }, false},
        {"size NaN", [](Project& p) { videoRing(p).size = kNaN; }, false},
        {"movie",
         [](Project& p) {
             // The crop is a list of four numbers, the last two being width and height; 0, 0, 1, 1
             // takes the whole picture. The rows below spoil one thing at a time: a zero width, a
             // missing fourth value, and a rate of 0.
             videoRing(p).movie = MotionAsset{.fps = 30, .frameCount = 60, .crop = {0, 0, 1, 1}};
         },
         true},
        {"movie with crop width 0",
         [](Project& p) {
             videoRing(p).movie = MotionAsset{.fps = 30, .frameCount = 60, .crop = {0, 0, 0, 1}};
         },
         false},
        {"movie with three crop values",
         [](Project& p) {
             videoRing(p).movie = MotionAsset{.fps = 30, .frameCount = 60, .crop = {0, 0, 1}};
         },
         false},
        {"movie at 0 fps",
         [](Project& p) {
             videoRing(p).movie = MotionAsset{.fps = 0, .frameCount = 60, .crop = {0, 0, 1, 1}};
         },
         false},
    });
}

// Tracks are bound by the medium, not by the clip: on 900 frames a track ending at 899 passes
// although the clip ends at 300, and 900 fails. The rows then cover how many tracks and points a
// two-point material may have, and what belongs to each member of a team ring.
TEST(MaterialValidation, TrackRules) {
    expectCases({
        {"tracked ring", [](Project& p) { videoRing(p).ringTrack = track(30, 899); }, true},
        {"track past the medium's last frame", [](Project& p) { videoRing(p).ringTrack = track(30, 900); },
         false},
        {"broken track", [](Project& p) { videoRing(p).ringTrack = track(100, 50); }, false},
        {"tracked text", [](Project& p) { freezeClip(p).graphics[0].ringTrack = track(0, 300); }, false},
        // two-point materials
        {"tracked arrow", [](Project& p) { trackedArrow(p); }, true},
        {"tracked arrow with two team tracks",
         [](Project& p) { trackedArrow(p).teamTracks->push_back(track(30, 120)); }, false},
        {"tracked arrow with only team tracks",
         [](Project& p) {
             // There are still two tracks after this edit, so the count is right. It is refused
             // because the first of them must be ringTrack.
             Graphic& g = trackedArrow(p);
             g.ringTrack.reset();
             g.teamTracks->push_back(track(30, 120));
         },
         false},
        {"tracked arrow whose second track alone is manual", [](Project& p) { trackedArrow(p, true); },
         false},
        {"tracked arrow with three points",
         [](Project& p) {
             // Tracks tie the arrow to two points. Without tracks an arrow may have three, as a
             // later row shows, while a man-to-man is held to two even when it is not tracked.
             trackedArrow(p).points.push_back({0.5, 0.5});
         },
         false},
        {"untracked man-to-man", [](Project& p) { add(freezeClip(p), GraphicKind::manToMan); }, true},
        {"untracked man-to-man with three points",
         [](Project& p) {
             add(freezeClip(p), GraphicKind::manToMan).points.push_back({0.5, 0.5});
         },
         false},
        {"untracked arrow with three points",
         [](Project& p) {
             freezeArrow(p).points.push_back({0.5, 0.5});
         },
         true},
        // team rings
        {"one colour per member",
         [](Project& p) {
             // Members are counted as ringTrack plus the team tracks, 1 + 1 = 2 here, so two
             // colours fit and three are refused.
             manualTeamRing(p).memberRingColors = std::vector<RGB>(2, RGB{1, 0, 0});
         },
         true},
        {"one colour more than members",
         [](Project& p) {
             manualTeamRing(p).memberRingColors = std::vector<RGB>(3, RGB{1, 0, 0});
         },
         false},
        {"member colours on a ring",
         [](Project& p) {
             // One colour for one ring would match in number, so it is the kind that refuses it:
             // the list belongs to team rings.
             videoRing(p).memberRingColors = std::vector<RGB>{RGB{1, 0, 0}};
         },
         false},
        {"member size 0.1",
         [](Project& p) {
             // The first member's size is fine; one size out of range is enough to refuse the
             // list.
             manualTeamRing(p).teamRingSizes = std::vector<double>{1, 0.1};
         },
         false},
        {"member size keys within each track",
         [](Project& p) {
             // The lists stand in member order, ringTrack first. Keys on the very ends of a track,
             // 40 and 200, are allowed, so the range includes both.
             manualTeamRing(p).teamRingSizeKeys =
                 std::vector<std::vector<TrackingSizeKey>>{{{40, 1}, {200, 2}}, {{60, 1.5}}};
         },
         true},
        {"member size key before the member's track",
         [](Project& p) {
             // Frame 59 would fit the first member's 40 to 200, but it stands in the second list,
             // whose track begins at 60. Each list is held to its own track.
             manualTeamRing(p).teamRingSizeKeys = std::vector<std::vector<TrackingSizeKey>>{{}, {{59, 1.5}}};
         },
         false},
        {"member size keys at one frame",
         [](Project& p) {
             // Frame 50 lies within the track, but two keys on one frame would give the ring two
             // sizes there, so the frames of a list must not repeat.
             manualTeamRing(p).teamRingSizeKeys =
                 std::vector<std::vector<TrackingSizeKey>>{{{50, 1}, {50, 2}}, {}};
         },
         false},
        {"member size keys on an automatic team ring",
         [](Project& p) {
             // With no team tracks there is one member and one list, so the number fits and the
             // missing manual keys are the cause of the refusal.
             Graphic& g = add(videoClip(p), GraphicKind::teamRing);
             g.ringTrack = track(40, 200);
             g.teamRingSizeKeys = std::vector<std::vector<TrackingSizeKey>>{{{50, 1}}};
         },
         false},
        {"member size keys for too few members",
         [](Project& p) {
             manualTeamRing(p).teamRingSizeKeys = std::vector<std::vector<TrackingSizeKey>>{{}};
         },
         false},
        {"size keys over all tracks",
         [](Project& p) {
             // These keys apply to the ring as a whole and may use any frame from the earliest
             // start to the latest end, here 40 to 200. Frame 200 passes although the second track
             // stops at 150, and 201 in the next row lies beyond both.
             manualTeamRing(p).trackingSizeKeys = std::vector<TrackingSizeKey>{{40, 1}, {200, 4}};
         },
         true},
        {"size key past every track",
         [](Project& p) {
             manualTeamRing(p).trackingSizeKeys = std::vector<TrackingSizeKey>{{201, 1}};
         },
         false},
        {"empty size keys",
         [](Project& p) { manualTeamRing(p).trackingSizeKeys = std::vector<TrackingSizeKey>{}; }, false},
        {"size keys without manual tracking",
         [](Project& p) {
             videoRing(p).trackingSizeKeys = std::vector<TrackingSizeKey>{{30, 1}};
         },
         false},
    });
}

// Two rules meet here: how many points a kind may have, and how far out each may lie. The reach
// depends on kind, tracking, clip and the point's index. At x = -2.5 an arrow passes on a freeze
// but not on a video clip, while a space passes on the video clip too.
TEST(MaterialValidation, PointCountsAndBounds) {
    expectCases({
        {"polygon space of 2 points",
         [](Project& p) { add(freezeClip(p), GraphicKind::space).spaceShape = SpaceShape::polygon; }, false},
        {"ellipse space of 2 points",
         [](Project& p) { add(freezeClip(p), GraphicKind::space).spaceShape = SpaceShape::ellipse; }, true},
        {"space without a shape of 2 points", [](Project& p) { add(freezeClip(p), GraphicKind::space); },
         true},
        {"team fill of 12 points",
         [](Project& p) {
             // Twelve times the same point is accepted, so the rule counts points and does not ask
             // whether they differ.
             add(freezeClip(p), GraphicKind::teamFill).points = std::vector<Point>(12, {0.5, 0.5});
         },
         true},
        {"team fill of 13 points",
         [](Project& p) {
             add(freezeClip(p), GraphicKind::teamFill).points = std::vector<Point>(13, {0.5, 0.5});
         },
         false},
        {"line of 64 points",
         [](Project& p) {
             add(freezeClip(p), GraphicKind::line).points = std::vector<Point>(64, {0.5, 0.5});
         },
         true},
        {"line of 65 points",
         [](Project& p) {
             add(freezeClip(p), GraphicKind::line).points = std::vector<Point>(65, {0.5, 0.5});
         },
         false},
        {"ring without points", [](Project& p) { videoRing(p).points.clear(); }, false},
        {"arrow at x = -2.5 on a freeze", [](Project& p) { freezeArrow(p).points[0].x = -2.5; }, true},
        {"arrow at x = -3.1 on a freeze", [](Project& p) { freezeArrow(p).points[0].x = -3.1; }, false},
        {"arrow at x = -2.5 on a video clip",
         [](Project& p) { add(videoClip(p), GraphicKind::simpleArrow).points[0].x = -2.5; }, false},
        {"space at x = -2.5 on a video clip",
         [](Project& p) { add(videoClip(p), GraphicKind::space).points[0].x = -2.5; }, true},
        {"title at y = 3 on a video clip",
         [](Project& p) { add(videoClip(p), GraphicKind::openingTitle).points[0].y = 3; }, true},
        {"tracked ring on a freeze at x = 1.2",
         [](Project& p) {
             // The track is what narrows the range. An untracked arrow on the freeze may go out to
             // -2.5, but a tracked material must keep its points within the frame, and 1.2 is
             // outside.
             Graphic& g = add(freezeClip(p), GraphicKind::ring);
             g.ringTrack = track(0, 300);
             g.points[0].x = 1.2;
         },
         false},
        {"player erase with its first point at x = 1.2",
         [](Project& p) {
             // For this kind the first two points must lie in the frame, while the third may lie
             // off screen. Moving 1.2 from the first to the third point turns the refusal into
             // acceptance.
             add(freezeClip(p), GraphicKind::playerErase).points = {{1.2, 0.4}, {0.5, 0.6}, {0.45, 0.5}};
         },
         false},
        {"player erase with its third point at x = 1.2",
         [](Project& p) {
             add(freezeClip(p), GraphicKind::playerErase).points = {{0.2, 0.4}, {0.5, 0.6}, {1.2, 0.5}};
         },
         true},
        {"point at infinity on a freeze", [](Project& p) { freezeArrow(p).points[1].y = kInf; }, false},
    });
}

// The check needs exactly four corners and a positive turn at each. The crossing row turns by -1,
// -1, 1 and 1. The concave row turns by 0.3, then by -0.7 × 0.7 + 0.3 × 0.3 = -0.4 at its dent.
// The starting corner does not matter, as it leaves the sequence of turns the same.
TEST(ProjectValidation, QuadValidity) {
    struct QuadCase {
        const char* name;
        std::vector<Point> quad;
        bool valid;
    } cases[] = {
        {"default pitch", defaultPitchQuad(), true},
        {"opposite order", {{0.02, 0.95}, {0.98, 0.95}, {0.8, 0.25}, {0.2, 0.25}}, false},
        {"same corners started elsewhere", {{0.8, 0.25}, {0.98, 0.95}, {0.02, 0.95}, {0.2, 0.25}}, true},
        {"three collinear", {{0, 0}, {0.5, 0}, {1, 0}, {0, 1}}, false},
        {"crossing", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
        {"concave", {{0, 0}, {1, 0}, {0.3, 0.3}, {0, 1}}, false},
        {"three points", {{0, 0}, {1, 0}, {1, 1}}, false},
        {"five points", {{0, 0}, {1, 0}, {1, 1}, {0.5, 1.2}, {0, 1}}, false},
        {"NaN corner", {{0, 0}, {1, 0}, {1, kNaN}, {0, 1}}, false},
        // Each corner turn must exceed 0.001: a sliver 0.001 high is degenerate.
        {"sliver", {{0, 0}, {1, 0}, {1, 0.001}, {0, 0.001}}, false},
        {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Project::validQuad(c.quad), c.valid) << c.name;
}

// Calls the bounds directly, without a clip. An untracked arrow may leave the frame as far as 3 on
// either side, and a track takes that freedom away. The index matters only for some kinds, so it
// is part of the call.
TEST(ProjectValidation, PointBounds) {
    const ClosedRange frame{0, 1};
    const ClosedRange offscreen{-3, 3};
    auto g = test::graphic(GraphicKind::arrow);
    EXPECT_EQ(g.pointBounds(0), offscreen);
    g.teamTracks = std::vector{track(0, 10)}; // a team track alone makes the material tracked
    EXPECT_EQ(g.pointBounds(0), frame);
    EXPECT_EQ(test::graphic(GraphicKind::trail).pointBounds(5), frame);
    // For these kinds the range changes between index 1 and index 2, so the loop tests both sides
    // of that step.
    for (const auto kind : {GraphicKind::playerGlow, GraphicKind::playerMove, GraphicKind::playerErase}) {
        EXPECT_EQ(test::graphic(kind).pointBounds(1), frame);
        EXPECT_EQ(test::graphic(kind).pointBounds(2), offscreen);
    }

    // The ends belong to the range, so exactly -3 and 3 are inside while -3.0001 is not.
    EXPECT_TRUE(GraphicCoordinates::contains({-3, 3}, offscreen));
    EXPECT_FALSE(GraphicCoordinates::contains({-3.0001, 0}, offscreen));
    EXPECT_FALSE(GraphicCoordinates::contains({0.5, kNaN}, offscreen));
    // Infinity would satisfy both comparisons with this range, so only a separate test for finite
    // values can refuse it.
    EXPECT_FALSE(GraphicCoordinates::contains({kInf, 0.5}, ClosedRange{-kInf, kInf}));
}

// Length is counted in characters as a reader sees them, not in bytes or code points. The family
// is three people and two joiners, five code points in 18 bytes, and counts as one. A limit such
// as 16 characters for a player number therefore treats a flag like a digit.
TEST(TextCount, CountsUserPerceivedCharacters) {
    struct CountCase {
        std::string text;
        std::int64_t count;
    } cases[] = {
        {"", 0},
        {"10", 2},
        {"日本代表", 4},
        {"e\u0301", 1},                                    // e with a combining accent
        {"🇯🇵🇧🇷", 2},                                       // two flags
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1}, // a family joined by ZWJ
        {"\u30AB\u3099", 1},                               // kana with a combining voiced mark
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
    // Malformed bytes still count, so a crafted name cannot pass as empty.
    EXPECT_EQ(graphemeCount("\xff\xfe"), 2);
}

// The check and the JSON writer must agree on every row. If validation were the more lenient one,
// a project could pass it and then fail to save.
TEST(TextCount, ValidUtf8IsWhatTheJsonFormAccepts) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"match.mp4", true},
        {"試合 第12節.mp4", true},
        {"\U0001F3C6", true},        // four bytes
        {"\xff.mp4", false},         // a stray byte
        {"\xe8\xa9", false},         // a sequence cut short
        {"\xc0\xaf", false},         // overlong "/"
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"\xe8\x41\x41", false},     // a continuation byte missing
    };
    // Inside the loop bytes is the row's text and hides the helper function of that name.
    // PrintToString keeps malformed text readable in the failure output.
    for (const auto& [bytes, valid] : cases) {
        EXPECT_EQ(validUtf8(bytes), valid) << testing::PrintToString(bytes);
        // Exactly the texts the writer refuses are the ones refused here.
        Project p = sampleProject();
        // The name is an ordinary text field that goes through the writer. The project is not
        // validated first, so the writer's own refusal is what gets tested.
        p.media[0].name = bytes;
        if (valid) {
            EXPECT_NO_THROW(p.toJsonText()) << testing::PrintToString(bytes);
        } else {
            EXPECT_ANY_THROW(p.toJsonText()) << testing::PrintToString(bytes);
        }
    }
}

// A document that validates can always be written: texts that are not UTF-8, wherever they sit,
// fail validation instead of the writer.
TEST(ProjectValidation, EveryTextMustBeUtf8) {
    // Each row puts the given text into one place. The ending is chosen by the loop, so one row
    // serves for both the good and the bad text.
    const std::pair<const char*, std::function<void(Project&, const std::string&)>> cases[] = {
        {"project name", [](Project& p, const std::string& t) { p.name = t; }},
        {"medium name", [](Project& p, const std::string& t) { p.media[0].name = t; }},
        {"medium path", [](Project& p, const std::string& t) { p.media[0].path = "/footage/" + t; }},
        {"text", [](Project& p, const std::string& t) { freezeClip(p).graphics[0].text = t; }},
        {"ring movie path",
         [](Project& p, const std::string& t) {
             // Apart from the text in its path the movie is complete and valid, with an id, a
             // rate, frames and a full crop, so the path alone decides the outcome.
             MotionAsset movie;
             movie.id = Uuid::random();
             movie.name = "ring";
             movie.path = "/rings/" + t;
             movie.fps = 30;
             movie.frameCount = 30;
             movie.crop = {0, 0, 1, 1};
             videoRing(p).movie = movie;
         }},
        {"player number", [](Project& p, const std::string& t) { videoRing(p).playerNumber = t; }},
    };
    for (const auto& [name, set] : cases) {
        // One project serves both rounds, since the second call overwrites the first text. The
        // good text goes first to show that the place accepts a normal value. Both texts are
        // short, 8 and 9 characters, so the player number stays below its limit of 16.
        Project p = sampleProject();
        set(p, "clip.mp4");
        EXPECT_NO_THROW(p.validate()) << name;
        set(p, "clip\xff.mp4");
        EXPECT_THROW(p.validate(), ModelError) << name;
        // Here the type of the exception is left open; what matters is that the writer does not
        // produce a file from such a text.
        EXPECT_ANY_THROW(p.toJsonText()) << name;
    }
}

// Saving refuses exactly the texts that opening refuses, in the same words: every text of the
// document at the bound is taken by both, one byte more is refused by both, naming the field.
TEST(ProjectValidation, EveryTextIsBoundAsDecodingBindsIt) {
    using Set = std::function<void(Project&, const std::string&)>;
    const auto graphic = [](Project& p) -> Graphic& { return freezeClip(p).graphics[0]; };
    // Creates the settings anew on each call, which is fine since every field is tried on a fresh
    // project. They are placed on a text, where scoreboard settings are not allowed, so for an
    // overlong text the length must be reported before the rule about kinds.
    const auto scoreboard = [&](Project& p) -> ScoreboardSettings& {
        return graphic(p).scoreboard.emplace();
    };
    const auto title = [&](Project& p) -> OpeningTitleSettings& { return graphic(p).openingTitle.emplace(); };
    const auto movie = [&](Project& p) -> MotionAsset& {
        return graphic(p).movie.emplace(MotionAsset{.id = Uuid::random(), .fps = 25, .frameCount = 3});
    };
    // emplace replaces any handoff already there, so handoffItem, which calls this first, starts
    // with no items and its new item is at index 0, as the expected paths say.
    const auto handoff = [](Project& p) -> OrganizerHandoff& {
        return p.organizerHandoff.emplace(OrganizerHandoff{.version = 2, .id = Uuid::random()});
    };
    const auto handoffItem = [&](Project& p) -> OrganizerHandoff::Item& {
        return handoff(p).items.emplace().emplace_back(OrganizerHandoff::Item{.id = Uuid::random()});
    };
    // The name is filled in because a blank one is refused. The row for the name itself overwrites
    // it.
    const auto squadPlayer = [](Project& p) -> SquadPlayer& {
        return p.squadPlayers.emplace().emplace_back(SquadPlayer{.id = Uuid::random(), .name = "Sato"});
    };
    // Puts a complete sample project inside a timeline. The returned reference leads to that inner
    // project, so the text ends up one level down and the reported path must begin with
    // organizerTimelines[0].project.
    const auto nested = [](Project& p) -> Project& {
        p.organizerTimelines.emplace().push_back(OrganizerTimeline{Uuid::random(), "Clip", sampleProject()});
        return p.organizerTimelines->back().project;
    };
    // Each place is the exact path that the message must end with, written as both reading and
    // validation report it. The setters hold references to the helpers above, so the helpers must
    // stay in this scope.
    const struct {
        std::string place;
        Set set;
    } fields[] = {
        {"name", [](Project& p, const std::string& t) { p.name = t; }},
        {"media[0].name", [](Project& p, const std::string& t) { p.media[0].name = t; }},
        {"media[0].path", [](Project& p, const std::string& t) { p.media[0].path = t; }},
        {"markers[0].name", [](Project& p, const std::string& t) { p.markers[0].name = t; }},
        {"segments[1].graphics[0].text", [&](Project& p, const std::string& t) { graphic(p).text = t; }},
        {"segments[1].graphics[0].playerNumber",
         [&](Project& p, const std::string& t) { graphic(p).playerNumber = t; }},
        {"segments[1].graphics[0].playerTeam",
         [&](Project& p, const std::string& t) { graphic(p).playerTeam = t; }},
        {"segments[1].graphics[0].cutoutMethod",
         [&](Project& p, const std::string& t) { graphic(p).cutoutMethod = t; }},
        {"segments[1].graphics[0].movie.name", [&](Project& p, const std::string& t) { movie(p).name = t; }},
        {"segments[1].graphics[0].movie.path", [&](Project& p, const std::string& t) { movie(p).path = t; }},
        {"segments[1].graphics[0].openingTitle.subtitle",
         [&](Project& p, const std::string& t) { title(p).subtitle = t; }},
        {"segments[1].graphics[0].openingTitle.fontName",
         [&](Project& p, const std::string& t) { title(p).fontName = t; }},
        {"segments[1].graphics[0].scoreboard.homeName",
         [&](Project& p, const std::string& t) { scoreboard(p).homeName = t; }},
        {"segments[1].graphics[0].scoreboard.awayName",
         [&](Project& p, const std::string& t) { scoreboard(p).awayName = t; }},
        {"segments[1].graphics[0].scoreboard.period",
         [&](Project& p, const std::string& t) { scoreboard(p).period = t; }},
        {"squadPlayers[0].name", [&](Project& p, const std::string& t) { squadPlayer(p).name = t; }},
        {"squadPlayers[0].number", [&](Project& p, const std::string& t) { squadPlayer(p).number = t; }},
        {"squadPlayers[0].teamName", [&](Project& p, const std::string& t) { squadPlayer(p).teamName = t; }},
        {"organizerHandoff.name", [&](Project& p, const std::string& t) { handoff(p).name = t; }},
        {"organizerHandoff.senderApp", [&](Project& p, const std::string& t) { handoff(p).senderApp = t; }},
        {"organizerHandoff.items[0].itemID",
         [&](Project& p, const std::string& t) { handoffItem(p).itemID = t; }},
        {"organizerHandoff.items[0].rowID",
         [&](Project& p, const std::string& t) { handoffItem(p).rowID = t; }},
        {"organizerHandoff.items[0].name",
         [&](Project& p, const std::string& t) { handoffItem(p).name = t; }},
        {"organizerHandoff.items[0].projectPath",
         [&](Project& p, const std::string& t) { handoffItem(p).projectPath = t; }},
        {"organizerTimelines[0].name",
         [](Project& p, const std::string& t) {
             p.organizerTimelines.emplace().push_back(OrganizerTimeline{Uuid::random(), t, sampleProject()});
         }},
        {"organizerTimelines[0].project.segments[1].graphics[0].text",
         [&](Project& p, const std::string& t) { graphic(nested(p)).text = t; }},
    };
    // What each side tells: the text-too-long line, or nothing for any other outcome.
    const auto opened = [](const Project& p) -> std::string {
        // Goes through the JSON text and back, which is what saving and opening do. Only a
        // DecodeError becomes a string; any other exception leaves the lambda and fails the test.
        try {
            (void)Project::fromJsonText(p.toJsonText());
        } catch (const json::DecodeError& e) {
            return StoreTasks::describe(e);
        }
        return "";
    };
    // A length refusal is described, and any other ModelError counts as no length complaint. This
    // is needed at the bound: a player number of 65,536 characters breaks the limit of 16, but its
    // size in bytes is still accepted.
    const auto validated = [](const Project& p) -> std::string {
        try {
            p.validate();
        } catch (const TextTooLongAt& e) {
            return StoreTasks::describe(e);
        } catch (const ModelError&) {
        }
        return "";
    };
    const test::LanguageScope english(DisplayLanguage::en);
    for (const auto& field : fields) {
        // Tries each field at the bound, 65,536 bytes, and one byte above it. The number also
        // stands written out in the expected message, so a change to the constant has to be made
        // there too.
        for (const std::size_t bytes : {json::maxTextBytes, json::maxTextBytes + 1}) {
            Project p = sampleProject();
            // The letter takes one byte in UTF-8, so the length in bytes is exact and the text can
            // fail for no reason of encoding.
            field.set(p, std::string(bytes, 'a'));
            const std::string expected =
                bytes > json::maxTextBytes
                    ? "The project format or edit range is invalid.\nA text is too long "
                      "(65,536 bytes at most): " +
                          field.place
                    : "";
            // Both sides are compared with one expected string, which is what holds opening and
            // validation to the same limit and the same words.
            EXPECT_EQ(opened(p), expected) << field.place << " at " << bytes;
            EXPECT_EQ(validated(p), expected) << field.place << " at " << bytes;
        }
    }
}

} // namespace validation_test
} // namespace zb
