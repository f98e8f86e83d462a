/*
 * Exercises the free functions behind quick editing against a real store: a target is taken from
 * the current selection, then handed to the read and write functions together with that store. The
 * shared fixture puts a material on a clip and selects it, so a test goes through place, target,
 * write, and finally a look at the stored graphic and the undo count. Clip 0 serves as the freeze
 * and clip 1 as the video clip. A target is a snapshot of identifiers, so it has to be taken again
 * after the selection changes.
 */
#include "quickedit/CanvasQuickEdit.h"

#include "canvas/CanvasTestSupport.h"
#include "rings/RingPalette.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace zb {
namespace canvas_quick_edit_test {

struct CanvasQuickEditTest : ::testing::Test {
    // The store reference below is bound from this member, so the fixture must stay declared
    // first.
    test::CanvasFixture f;
    EditorStore& s = *f.store;

    // Puts a material on the clip and selects it.
    Graphic& place(Graphic g, std::size_t clip = 0) {
        // The clip is chosen before the graphic is selected, so the selection is made on the clip
        // that holds it.
        s.choose(int(clip));
        f.clip(clip).graphics.push_back(std::move(g));
        s.setSelectedGraphic(f.clip(clip).graphics.back().id);
        // The reference points into the clip's vector; another place on the same clip can
        // reallocate it. Tests therefore read through stored instead of keeping it.
        return f.clip(clip).graphics.back();
    }
    // Looks up the newest graphic at every call, so after a second place on the clip it means the
    // second one.
    Graphic& stored(std::size_t clip = 0) { return f.clip(clip).graphics.back(); }
    CanvasQuickEditTarget target() {
        // EXPECT does not stop the test, and a helper that returns a value cannot use ASSERT. The
        // default target avoids dereferencing an empty optional once the failure has been
        // recorded.
        const auto t = canvasQuickEditTarget(s);
        EXPECT_TRUE(t);
        return t.value_or(CanvasQuickEditTarget{});
    }
};

TEST_F(CanvasQuickEditTest, NoTargetWhilePlayingOrInAnyMode) {
    place(test::graphic(GraphicKind::line));
    // Without this baseline the checks for a missing target would pass even if the material never
    // had one.
    ASSERT_TRUE(canvasQuickEditTarget(s));
    // A row pairs a name for the failure message with a setter that turns one state on or off. A
    // new mode that should block quick editing needs a row here.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> modes = {
        {"playing", [&](bool on) { s.setRate(on ? 1.0 : 0.0); }},
        {"slow reverse", [&](bool on) { s.setRate(on ? -0.25 : 0.0); }},
        {"project busy", [&](bool on) { s.setProjectBusy(on); }},
        {"exporting", [&](bool on) { s.exporting = on; }},
        {"processing asset", [&](bool on) { s.ringPreparations = on ? 1 : 0; }},
        {"detecting", [&](bool on) { s.detectingPlayer = on; }},
        {"relinking", [&](bool on) { s.reconnecting = on; }},
        {"tracking picking", [&](bool on) { s.trackingPicking = on; }},
        {"repair pending",
         [&](bool on) { s.trackingRepairID = on ? std::optional(Uuid::random()) : std::nullopt; }},
        {"adding team", [&](bool on) { s.trackingAddTeam = on; }},
        {"calibration", [&](bool on) { s.setCalibration(on); }},
        {"protection editing", [&](bool on) { s.protectionEditing = on; }},
        {"protecting", [&](bool on) { s.setProtecting(on); }},
        {"picking ground", [&](bool on) { s.setPickingGround(on); }},
        {"repair picking",
         [&](bool on) { s.playerRepairPicking = on ? std::optional(Uuid::random()) : std::nullopt; }},
        {"pitch cover crop", [&](bool on) { s.pitchCoverCropping = on; }},
        {"pitch cover adjust", [&](bool on) { s.pitchCoverAdjusting = on; }},
        {"hidden materials", [&](bool on) { s.hiddenGraphics = on; }},
    };
    for (const auto& [name, set] : modes) {
        set(true);
        EXPECT_FALSE(canvasQuickEditTarget(s)) << name;
        set(false);
        // Shows that switching the mode off brings the target back with the selection intact. It
        // also keeps one row's state from hiding a failure in the next.
        EXPECT_TRUE(canvasQuickEditTarget(s)) << name;
    }
}

TEST_F(CanvasQuickEditTest, WhichMaterialsGetATarget) {
    // Overlays never, even on a freeze.
    Graphic image = test::graphic(GraphicKind::text);
    // Default settings are enough: the presence of this value is what makes the text an overlay.
    image.timelineText = OverlayMotion{};
    place(image);
    EXPECT_FALSE(canvasQuickEditTarget(s));
    // An untracked material on a video clip is not on screen; a tracked one is where its track is.
    Graphic ring = test::graphic(GraphicKind::ring);
    RingTrack track;
    // The samples cover frames 10 and 11. At 30 frames a second, a local time of 9/30 falls one
    // frame before the track and gives no target, while 10/30 lands on the first sample.
    track.samples = {{.frame = 10, .foot = {0.4, 0.5}}, {.frame = 11, .foot = {0.41, 0.5}}};
    track.requestedEnd = 11;
    place(ring, 1);
    EXPECT_FALSE(canvasQuickEditTarget(s));
    // place took its own copy of the ring, so the track has to be set on the stored graphic.
    stored(1).ringTrack = track;
    s.localTime = 9.0 / 30;
    EXPECT_FALSE(canvasQuickEditTarget(s));
    s.localTime = 10.0 / 30;
    const auto t = canvasQuickEditTarget(s);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->segmentID, f.clip(1).id);
    EXPECT_EQ(t->graphicID, stored(1).id);
    // A plain ring has no members, so the target carries no index, as opposed to index 0.
    EXPECT_FALSE(t->member);
    // Team ring members: the member index picks the track.
    Graphic team = test::graphic(GraphicKind::teamRing);
    place(team, 1);
    s.selectedTeamRingIndex = 0;
    EXPECT_FALSE(canvasQuickEditTarget(s)); // placed points, no tracks
    // The same team ring on the freeze needs no tracks, because its placed points are enough
    // there.
    place(team, 0);
    s.selectedTeamRingIndex = 1;
    ASSERT_TRUE(canvasQuickEditTarget(s));
    EXPECT_EQ(canvasQuickEditTarget(s)->member, 1);
}

TEST_F(CanvasQuickEditTest, ColourShownPerKind) {
    // The make function alters a line graphic, so a case differs from a plain line just in the
    // fields it sets. An empty expected value means there is no single colour to show.
    struct Case {
        const char* name;
        std::function<void(Graphic&)> make;
        std::optional<RGB> expected;
    };
    const RGB orange{1.0, 0.578105, 0.0};
    const Case cases[] = {
        {"ghost without settings", [](Graphic& g) { g.kind = GraphicKind::ghostReplay; },
         RGB{1.0, 0.42, 0.12}},
        {"ghost outline off",
         [](Graphic& g) {
             g.kind = GraphicKind::ghostReplay;
             g.ghostReplay = GhostReplaySettings{};
             // The settings exist here but the outline is off, so the result is empty instead of
             // the default outline colour of the case above.
             g.ghostReplay->outlineEnabled = false;
         },
         std::nullopt},
        {"flowing arrow",
         [](Graphic& g) {
             g.kind = GraphicKind::arrow;
             g.arrowStyle = ArrowStyle::flowing;
         },
         orange},
        {"draw-pass arrow",
         [](Graphic& g) {
             g.kind = GraphicKind::arrow;
             g.arrowStyle = ArrowStyle::drawPass;
         },
         RGB{1, 1, 1}},
        {"extruded arrow",
         [](Graphic& g) {
             g.kind = GraphicKind::arrow;
             g.arrowStyle = ArrowStyle::extruded;
         },
         std::nullopt},
        {"lofted arc", [](Graphic& g) { g.kind = GraphicKind::loftedArc; }, RGB{0, 0, 0}},
        {"space", [](Graphic& g) { g.kind = GraphicKind::space; }, RGB{0.7, 1.0, 0.2}},
        {"text with colour",
         [](Graphic& g) {
             g.kind = GraphicKind::text;
             g.colorRGB = RGB{0.1, 0.2, 0.3};
         },
         RGB{0.1, 0.2, 0.3}},
        {"spotlight", [](Graphic& g) { g.kind = GraphicKind::spotlight; }, std::nullopt},
        {"colour spot", [](Graphic& g) { g.kind = GraphicKind::colorSpot; }, std::nullopt},
        {"line with a movie",
         [](Graphic& g) {
             g.kind = GraphicKind::line;
             g.movie = MotionAsset{};
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        Graphic g = test::graphic(GraphicKind::line);
        c.make(g);
        // The graphics pile up on the freeze, and place selects the newest one. The target is
        // taken afresh for that reason.
        place(g);
        EXPECT_EQ(quickEditColor(s, target()), c.expected) << c.name;
    }
    place(test::graphic(GraphicKind::ring));
    // The ring's expected colour is asked of the palette for the stored graphic instead of being
    // written out as numbers.
    EXPECT_EQ(quickEditColor(s, target()), RingPalette::sourceRGB(stored()));
}

TEST_F(CanvasQuickEditTest, ColourWritesAreCheckedAndStoredAsGiven) {
    place(test::graphic(GraphicKind::line));
    const CanvasQuickEditTarget t = target();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two and four components fail on length, 1.0001 and -0.1 on range. NaN needs its own case
    // because every ordered comparison with it is false. The last colour is valid but equals the
    // one shown, so it must not turn a default into a stored value.
    for (const RGB& bad : {RGB{1, 0}, RGB{1.0001, 0, 0}, RGB{-0.1, 0, 0}, RGB{nan, 0, 0}, RGB{0, 0, 0, 0},
                           RGB{0.7, 1.0, 0.2} /* the colour shown already */}) {
        setQuickEditColor(s, bad, t);
        EXPECT_FALSE(stored().colorRGB);
    }
    EXPECT_EQ(f.undoSteps(), 0u);
    // A picked colour is kept exactly as given: reading it back gives the same numbers.
    const RGB picked{0.123456789, 0.5, -0.0};
    setQuickEditColor(s, picked, t);
    EXPECT_EQ(stored().colorRGB, picked);
    EXPECT_EQ(quickEditColor(s, t), picked);
    EXPECT_EQ(f.undoSteps(), 1u);

    // Each kind writes its own field.
    place(test::graphic(GraphicKind::ghostReplay));
    setQuickEditColor(s, {0, 0, 1}, target());
    ASSERT_TRUE(stored().ghostReplay);
    EXPECT_EQ(stored().ghostReplay->outlineRGB, (RGB{0, 0, 1}));
    // Writing the outline colour must leave usable replay settings around it: an interval of 0.5
    // and a count of 4.
    EXPECT_DOUBLE_EQ(stored().ghostReplay->intervalSeconds, 0.5);
    EXPECT_EQ(stored().ghostReplay->count, 4);
    place(test::graphic(GraphicKind::ring));
    setQuickEditColor(s, {0, 0, 1}, target());
    EXPECT_EQ(stored().ringTintRGB, (RGB{0, 0, 1}));
    EXPECT_FALSE(stored().colorRGB);
    place(test::graphic(GraphicKind::teamRing));
    // Set before target is called, since the member index is copied into the target and decides
    // whose colour is written.
    s.selectedTeamRingIndex = 1;
    setQuickEditColor(s, {0, 0, 1}, target());
    EXPECT_EQ(stored().memberRingColor(1), (RGB{0, 0, 1}));
}

TEST_F(CanvasQuickEditTest, OpacityLineAndTextSize) {
    place(test::graphic(GraphicKind::text));
    const CanvasQuickEditTarget t = target();
    // Negative zero is refused here although 0.0 is accepted below. The final 1.0 is in range but
    // changes nothing, because an unset opacity already counts as fully opaque.
    for (const double bad : {-0.0, -0.1, 1.01, std::numeric_limits<double>::quiet_NaN(), 1.0})
        setQuickEditOpacity(s, bad, t);
    EXPECT_FALSE(stored().opacity);
    setQuickEditOpacity(s, 0.0, t);
    EXPECT_EQ(stored().opacity, 0.0);
    setQuickEditOpacity(s, 0.0, t);
    EXPECT_EQ(f.undoSteps(), 1u);

    // The accepted range is 0.25 to 3.0 with both ends included, as the writes below show; 0.2499
    // and 3.01 lie just outside.
    for (const double bad : {0.2499, 3.01, std::numeric_limits<double>::infinity()})
        setQuickEditTextScale(s, bad, t);
    EXPECT_DOUBLE_EQ(stored().size, 1);
    setQuickEditTextScale(s, 0.25, t);
    EXPECT_DOUBLE_EQ(*quickEditTextScale(s, t), 0.25);
    setQuickEditTextScale(s, 3.0, t);
    EXPECT_DOUBLE_EQ(stored().size, 3.0);
    setQuickEditTextScale(s, 3.0, t);
    // One step from the opacity, one from 0.25 and one from 3.0. Repeating 3.0 adds none.
    EXPECT_EQ(f.undoSteps(), 3u);
    EXPECT_DOUBLE_EQ(quickEditBarWidth(s, t), 310);

    // A title's subtitle target writes only the subtitle's size.
    Graphic title = test::graphic(GraphicKind::openingTitle);
    title.openingTitle = OpeningTitleSettings{};
    title.openingTitle->textScale = 1.5;
    place(title);
    s.selectedTitleSubtitle = true;
    const CanvasQuickEditTarget sub = target();
    EXPECT_TRUE(sub.subtitle);
    // The subtitle has no size of its own yet, so the read falls back to the shared text scale of
    // 1.5. The write of 2.0 then fills the subtitle's field and leaves the main title's field
    // empty.
    EXPECT_DOUBLE_EQ(*quickEditTextScale(s, sub), 1.5);
    setQuickEditTextScale(s, 2.0, sub);
    EXPECT_EQ(stored().openingTitle->subtitleTextScale, 2.0);
    EXPECT_FALSE(stored().openingTitle->mainTextScale);
    s.selectedTitleSubtitle = false;

    // The line switch: team rings of two or more members.
    Graphic one = test::graphic(GraphicKind::teamRing);
    // One point makes a team ring with a single member, which has nothing to join with a line.
    one.points.resize(1);
    place(one);
    s.selectedTeamRingIndex.reset();
    // This tests for an absent value, not for a switch that is off. The two-member case below
    // returns a present false, and an empty optional would not compare equal to it.
    EXPECT_FALSE(quickEditLine(s, target()));
    place(test::graphic(GraphicKind::teamRing));
    const CanvasQuickEditTarget team = target();
    EXPECT_EQ(quickEditLine(s, team), false);
    EXPECT_DOUBLE_EQ(quickEditBarWidth(s, team), 264);
    // Earlier parts of this test already left undo steps, so the line switch is measured from
    // here.
    const std::size_t steps = f.undoSteps();
    setQuickEditLine(s, false, team);
    EXPECT_EQ(f.undoSteps(), steps);
    setQuickEditLine(s, true, team);
    EXPECT_EQ(stored().teamLine, true);
    EXPECT_EQ(f.undoSteps(), steps + 1);
}

TEST_F(CanvasQuickEditTest, AStaleTargetReadsAndWritesNothing) {
    place(test::graphic(GraphicKind::line));
    const CanvasQuickEditTarget old = target();
    // Moves the selection to the text while the old target still names the line, which remains on
    // the clip.
    place(test::graphic(GraphicKind::text));
    EXPECT_FALSE(quickEditColor(s, old));
    setQuickEditColor(s, {0, 0, 1}, old);
    setQuickEditOpacity(s, 0.5, old);
    // The second to last graphic is the line the old target names. Both it and the newly selected
    // text must stay untouched.
    EXPECT_FALSE(f.clip(0).graphics[f.clip(0).graphics.size() - 2].colorRGB);
    EXPECT_FALSE(stored().colorRGB);
    EXPECT_FALSE(stored().opacity);
    EXPECT_EQ(f.undoSteps(), 0u);
}

TEST_F(CanvasQuickEditTest, GrassShortcutOnlyOnVideoForMaterialsKeptOffPlayers) {
    // No track is added here, and the shortcut is offered all the same.
    place(test::graphic(GraphicKind::line), 1);
    EXPECT_TRUE(canQuickPitchKey(s));
    place(test::graphic(GraphicKind::text), 1);
    EXPECT_FALSE(canQuickPitchKey(s));
    place(test::graphic(GraphicKind::line), 0);
    EXPECT_FALSE(canQuickPitchKey(s));
}

} // namespace canvas_quick_edit_test
} // namespace zb
