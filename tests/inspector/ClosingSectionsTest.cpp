/*
 * Checks which size, rotation, hint, delete and player protection rows the inspector shows for a
 * selected material, and what using them does to the project. A test builds a Graphic, opens it in
 * a SectionPage on clip 0 or 1, and finds the widgets by object name. Edits go through the
 * widgets, and the result is read back from the page's material, its clip and the number of undo
 * steps. Where a test changes the state directly and then reads the widgets, it first emits
 * playheadMoved() or calls settle(), so that the widgets have caught up.
 */
#include "inspector/ClosingSections.h"

#include "SectionTestSupport.h"
#include "support/TimelineFixtures.h"

#include <QPushButton>
#include <QTest>

namespace zb {
namespace closing_sections_test {

using test::SectionPage;

Graphic material(GraphicKind kind) {
    return test::graphic(kind);
}

// Takes the material by value and returns the changed copy, so a case table can build a variant in
// place without touching the one it started from.
Graphic with(Graphic g, const std::function<void(Graphic&)>& change) {
    change(g);
    return g;
}

// Keyed by hand from frame `start` on, so the video clip's playhead (frame 30) may lie before it.
Graphic manual(GraphicKind kind, std::int64_t start = 0) {
    Graphic g = material(kind);
    // The track ends 100 frames after its start: with start 60 it runs from frame 60 to 160, which
    // leaves frame 30 outside and frame 90 inside.
    g.ringTrack = RingTrack::manual(start, start + 100, {0.5, 0.5});
    return g;
}

Graphic automatic(GraphicKind kind) {
    return test::trackedGraphic(kind, test::straightTrack(0, {0.4, 0.6}, 200, {0.6, 0.6}));
}

Graphic withMovie(GraphicKind kind) {
    // An empty MotionAsset is enough here: the rotation row depends on a movie being present, not
    // on what it holds.
    return with(material(kind), [](Graphic& g) { g.movie = MotionAsset{}; });
}

TEST(ClosingSections, RowsShowByKindTrackAndMovie) {
    using K = GraphicKind;
    // Tracked materials go on clip 1 and untracked ones on clip 0. The same kind appears with and
    // without a track or movie, so a failure tells which of the two the row follows.
    const struct {
        const char* name;
        Graphic material;
        std::size_t clip;
        const char* section;
        bool shown;
    } cases[] = {
        {"a ring has a size", material(K::ring), 0, "sizeSection", true},
        {"a space has none", material(K::space), 0, "sizeSection", false},
        {"a line has none", material(K::line), 0, "sizeSection", false},
        {"a zoom has none", material(K::zoom), 0, "sizeSection", false},
        {"a ghost replay has none", material(K::ghostReplay), 0, "sizeSection", false},
        {"an untracked light shape has none", material(K::qvrSpotlight), 0, "sizeSection", false},
        {"a hand-tracked light shape has one", manual(K::qvrSpotlight), 1, "sizeSection", true},
        {"a movie turns", withMovie(K::ring), 0, "rotationSection", true},
        {"no movie, no rotation", material(K::ring), 0, "rotationSection", false},
        {"every kind has a hint", material(K::space), 0, "usageHintSection", true},
        {"every kind can be deleted", material(K::ghostReplay), 0, "deleteSection", true},
        {"an untracked name keeps players visible", material(K::name), 0, "playerProtectionSection", true},
        {"a tracked one does not", automatic(K::name), 1, "playerProtectionSection", false},
        {"nor does a text", material(K::text), 0, "playerProtectionSection", false},
        {"nor a player glow", material(K::playerGlow), 0, "playerProtectionSection", false},
    };
    for (const auto& c : cases) {
        // A new page for each case, so no selection or row state carries over from the case
        // before.
        SectionPage p(c.material, c.clip);
        EXPECT_EQ(p.shown(c.section), c.shown) << c.name;
    }
}

TEST(ClosingSections, TheSizeTitleFollowsTheKindAndTheSliderTheStoredSize) {
    using K = GraphicKind;
    const struct {
        GraphicKind kind;
        DisplayLanguage language;
        const char* title;
    } cases[] = {
        {K::ring, DisplayLanguage::en, "Size"},
        {K::colorSpot, DisplayLanguage::en, "Range"},
        {K::teamRing, DisplayLanguage::ja, "全体のサイズ"},
        {K::manToMan, DisplayLanguage::en, "Overall size"},
        {K::arrow, DisplayLanguage::en, "Line width"},
        {K::visionCone, DisplayLanguage::ja, "線の太さ"},
        {K::spotlight, DisplayLanguage::ja, "サイズ"},
    };
    for (const auto& c : cases) {
        // 1.7 is stored before the page opens, so the slider has to read it from the material. The
        // tolerance of 0.005 leaves room for the slider's steps.
        SectionPage p(with(material(c.kind), [](Graphic& g) { g.size = 1.7; }), 0, c.language);
        EXPECT_EQ(p.text("sizeTitle").toStdString(), c.title) << displayName(c.kind);
        EXPECT_NEAR(p.sliderValue("sizeSlider"), 1.7, 0.005) << displayName(c.kind);
    }
}

TEST(ClosingSections, AHandTrackedSizeIsTheSizeAtThePlayheadAndWaitsOutsideTheTrack) {
    Graphic g = manual(GraphicKind::ring, 60);
    g.size = 1.2;
    SectionPage p(g, 1); // the playhead on frame 30, before the track
    SectionSlider* size = p.slider("sizeSlider");
    // The track starts at frame 60 and the playhead is on 30, so there is no tracked size to edit
    // yet.
    EXPECT_FALSE(size->isEnabled());

    p.s.localTime = 3; // frame 90
    emit p.s.playheadMoved();
    ASSERT_TRUE(size->isEnabled()) << "the slider follows the playhead";
    const std::size_t before = p.undoSteps();
    // setValue() takes a slider position, not a size, so 2.0 is converted first.
    size->setValue(size->positionOf(2.0));
    EXPECT_EQ(p.undoSteps(), before + 1);
    EXPECT_EQ(p.material().size, 1.2) << "a hand-tracked size is keyed at the frame, not stored";
    p.s.localTime = 1; // frame 30
    emit p.s.playheadMoved();
    // The key written at frame 90 must not reach back: frame 30 still shows the stored 1.2, and
    // returning to frame 90 shows the keyed 2.0.
    EXPECT_NEAR(size->shownValue(), 1.2, 0.005) << "before the key the size is as it was";
    p.s.localTime = 3;
    emit p.s.playheadMoved();
    EXPECT_NEAR(size->shownValue(), 2.0, 0.005);
}

TEST(ClosingSections, TheRotationShowsZeroUntilOneIsStored) {
    SectionPage p(withMovie(GraphicKind::ring));
    EXPECT_NEAR(p.sliderValue("rotationSlider"), 0, 0.05);
    // Showing 0 must not write it: the optional stays empty until the slider is moved.
    EXPECT_FALSE(p.material().rotation.has_value());
    p.slider("rotationSlider")->setValue(p.slider("rotationSlider")->positionOf(-90));
    EXPECT_NEAR(*p.material().rotation, -90, 0.05);
    EXPECT_EQ(p.text("rotationTitle"), "Rotation");
}

TEST(ClosingSections, TheHintFollowsTheKindThenTheTrackingState) {
    using K = GraphicKind;
    // The first three kinds have a hint of their own. The ring and the name share the general
    // hints, where the text depends on whether the track is absent, keyed by hand or automatic.
    const struct {
        Graphic material;
        std::size_t clip;
        DisplayLanguage language;
        const char* hint;
    } cases[] = {
        {material(K::lineAndSpace), 0, DisplayLanguage::en,
         "Drag the white points to adjust the line and the area. Only the area inside the four points is "
         "darkened."},
        {material(K::scoreboard), 0, DisplayLanguage::ja,
         "ドラッグで表示位置を調整。チーム名・得点・時計は右側で変更できます。"},
        {material(K::playerErase), 0, DisplayLanguage::en,
         "The dashed box marks the erased player. Refine the ground, pitch cover or erase mask here."},
        {material(K::ring), 0, DisplayLanguage::en, "Drag to move. Adjust white points individually."},
        {manual(K::name), 1, DisplayLanguage::en,
         "Drag to move; use orange squares to resize. A keyframe is recorded at this time. Ctrl+Z to undo."},
        {automatic(K::ring), 1, DisplayLanguage::ja,
         "動画を止めて素材を動かすと、離した位置から先を自動で解析し直します。Ctrl+Zで戻せます。"},
    };
    for (const auto& c : cases) {
        SectionPage p(c.material, c.clip, c.language);
        EXPECT_EQ(p.text("usageHint").toStdString(), c.hint) << displayName(c.material.kind);
    }
}

TEST(ClosingSections, DeleteRemovesTheMaterialInOneStep) {
    SectionPage p(material(GraphicKind::arrow));
    EXPECT_EQ(p.child<QPushButton>("deleteGraphic")->text(), "Delete this graphic");
    // Counted before the click, so the step checked below is the deletion alone.
    const std::size_t before = p.undoSteps();
    QTest::mouseClick(p.child<QPushButton>("deleteGraphic"), Qt::LeftButton);
    EXPECT_TRUE(p.f.clip(0).graphics.empty());
    EXPECT_FALSE(p.s.graphic().has_value());
    EXPECT_EQ(p.undoSteps(), before + 1);
}

TEST(ClosingSections, UndoLastProtectionAreaRemovesOneAreaPerStepAndHidesWithNoneLeft) {
    SectionPage p(material(GraphicKind::name));
    EXPECT_FALSE(p.shown("playerProtectionUndoArea"));
    // Written straight into the clip, past the store's editing calls, so settle() is needed before
    // the button can appear.
    p.f.clip(0).protectedPlayers = std::vector<std::vector<Point>>{{{0.1, 0.1}}, {{0.2, 0.2}}};
    p.settle();
    ASSERT_TRUE(p.shown("playerProtectionUndoArea"));
    const std::size_t before = p.undoSteps();
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(p.child<QPushButton>("playerProtectionUndoArea"), Qt::LeftButton);
        // The material is selected again after each click, so the next click and the final check
        // work on the row as it stands after the removal.
        p.reselect();
    }
    // Removing the last area leaves an empty list rather than no list, so the button has to hide
    // on emptiness and not only on a missing value.
    ASSERT_TRUE(p.f.clip(0).protectedPlayers.has_value());
    EXPECT_TRUE(p.f.clip(0).protectedPlayers->empty());
    EXPECT_EQ(p.undoSteps(), before + 2);
    EXPECT_FALSE(p.shown("playerProtectionUndoArea"));
}

TEST(ClosingSections, PlacingPeopleInFrontKeepsThePlayheadInsideTheClip) {
    SectionPage p(material(GraphicKind::name), 1);
    auto* automatic = p.child<QCheckBox>("playerProtectionAutomatic");
    // The clip's own starting value is read rather than assumed; the click must turn it into its
    // opposite.
    const bool mask = p.f.clip(1).playerMask;
    EXPECT_EQ(automatic->isChecked(), mask);
    // Far beyond the clip's end: the click has to bring the playhead back to exactly duration().
    p.s.localTime = 1000;
    QTest::mouseClick(automatic, Qt::LeftButton);
    EXPECT_EQ(p.f.clip(1).playerMask, !mask);
    EXPECT_EQ(p.s.localTime, p.s.duration());
}

} // namespace closing_sections_test
} // namespace zb
