/*
 * Checks how transitions between clips are stored, limited, sampled over time and edited. Boundary
 * b lies before clip b, so a timeline of n clips has boundaries 0 to n, the first and last being
 * its two ends. The first tests call the functions on a plain project, where a stored length may
 * exceed what the clips allow and the effective length is worked out on reading. The later ones go
 * through the store, which adds duration checks, undo steps and a status message.
 */
#include "clips/ClipTransitions.h"

#include "model/Localization.h"
#include "store/EditorStore.h"

#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace clip_transitions_test {

using test::freezeClip;
using test::medium;
using test::timeline;
using test::videoClip;

// Clips of the given lengths in seconds at 10 fps (a negative length is a freeze of that hold).
Project clipsOf(std::initializer_list<double> seconds) {
    // A freeze takes its frame from the current position and does not advance it. For {5, -1, 5}
    // the clips are frames 0 to 50, a one-second freeze of frame 50, and frames 50 to 100.
    const Media m = medium(10);
    std::vector<Segment> clips;
    std::int64_t at = 0;
    for (const double s : seconds) {
        if (s < 0) {
            clips.push_back(freezeClip(m, at, -s));
        } else {
            clips.push_back(videoClip(m, at, at + std::int64_t(s * 10)));
            at += std::int64_t(s * 10);
        }
    }
    return timeline({m}, clips);
}

ClipTransition lasting(double seconds, TransitionStyle style = TransitionStyle::dissolve) {
    return {style, seconds};
}

// Returns an optional so that it compares directly with the result of transitionSample.
std::optional<TransitionSample> sample(std::ptrdiff_t boundary, double progress, TransitionStyle style) {
    return TransitionSample{boundary, progress, style};
}

TEST(ClipTransitionsTest, WindowsAndEffectiveDurations) {
    Project p = clipsOf({2, 2});
    setTransition(p, lasting(1), 1);
    EXPECT_EQ(transitionDuration(p, 1), 1);
    // The one-second window is centred on the cut at 2 s and is half-open: 1.5 belongs to it with
    // progress 0, 2.5 no longer does.
    EXPECT_EQ(transitionSample(p, 1.49), std::nullopt);
    EXPECT_EQ(transitionSample(p, 1.5), sample(1, 0, TransitionStyle::dissolve));
    EXPECT_EQ(transitionSample(p, 2.0), sample(1, 0.5, TransitionStyle::dissolve));
    EXPECT_EQ(transitionSample(p, 2.5), std::nullopt);

    // A stored 3 s transition is limited by the shorter clip: window [1, 3).
    setTransition(p, lasting(3), 1);
    EXPECT_EQ(transitionDuration(p, 1), 2);
    EXPECT_EQ(transitionSample(p, 1)->progress, 0);
    EXPECT_EQ(transitionSample(p, 2.999)->boundary, 1);
    EXPECT_FALSE(transitionSample(p, 3));
    EXPECT_EQ(p.segments[0].transitionOut->duration, 3); // the stored length stays

    // The ends take half their clip.
    Project single = clipsOf({4});
    // At the start the window begins at 0 instead of being centred on the boundary. Half of the 4
    // s clip limits the stored 3 s to 2 s, which gives [0, 2).
    setTransition(single, lasting(3), 0);
    EXPECT_EQ(transitionDuration(single, 0), 2);
    EXPECT_EQ(transitionSample(single, 0), sample(0, 0, TransitionStyle::dissolve));
    EXPECT_FALSE(transitionSample(single, 2));
    setTransition(single, std::nullopt, 0);
    // At the end the window closes with the timeline: [2, 4), so 3 s is halfway through.
    setTransition(single, lasting(3, TransitionStyle::black), 1);
    EXPECT_FALSE(transitionSample(single, 1.99));
    EXPECT_EQ(transitionSample(single, 3), sample(1, 0.5, TransitionStyle::black));
    EXPECT_FALSE(transitionSample(single, 4));

    // A 1 s first clip with a stored 3 s dissolve at its start lasts 0.5 s.
    Project shortFirst = clipsOf({1, 5});
    setTransition(shortFirst, lasting(3), 0);
    EXPECT_EQ(transitionDuration(shortFirst, 0), 0.5);

    // A 1 s freeze between long clips: both windows end at its middle.
    Project freeze = clipsOf({5, -1, 5});
    // The cuts lie at 5 s and 6 s, so the windows are [4.5, 5.5) and [5.5, 6.5). They meet without
    // overlapping, and 5.5 already belongs to the second one.
    setTransition(freeze, lasting(1), 1);
    setTransition(freeze, lasting(1), 2);
    EXPECT_EQ(transitionDuration(freeze, 1), 1);
    EXPECT_EQ(transitionDuration(freeze, 2), 1);
    EXPECT_EQ(transitionSample(freeze, 5.49)->boundary, 1);
    EXPECT_EQ(transitionSample(freeze, 5.5), sample(2, 0, TransitionStyle::dissolve));

    // Half speed doubles the clip's length in the limit.
    Project slow = clipsOf({1, 5});
    // The 1 s clip now plays for 2 s, which is the smallest of 3, 2 and 5.
    slow.segments[0].speed = 0.5;
    setTransition(slow, lasting(3), 1);
    EXPECT_EQ(transitionDuration(slow, 1), 2);

    // Out of range and empty timelines have nothing.
    EXPECT_EQ(transitionDuration(p, -1), 0);
    // Two clips have boundaries 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(transitionDuration(p, 3), 0);
    EXPECT_FALSE(transition(Project{}, 0));
    EXPECT_FALSE(transitionSample(Project{}, 0));
}

TEST(ClipTransitionsTest, PrecedenceOfTheTwoSides) {
    Project p = clipsOf({4, 4, 4});
    // Both sides of boundary 1 are set differently on purpose: the incoming clip's transitionIn
    // wins over the outgoing clip's transitionOut, in style and in length.
    p.segments[1].transitionIn = lasting(1, TransitionStyle::wipeLeft);
    p.segments[0].transitionOut = lasting(2, TransitionStyle::dissolve);
    EXPECT_EQ(transition(p, 1), lasting(1, TransitionStyle::wipeLeft));
    EXPECT_EQ(transitionDuration(p, 1), 1);
    EXPECT_EQ(transitionSample(p, 4)->style, TransitionStyle::wipeLeft);

    // The first boundary reads only clip 0's transitionIn; the last only the last clip's
    // transitionOut.
    p.segments[0].transitionOut.reset();
    p.segments[2].transitionIn.reset();
    p.segments[2].transitionOut = lasting(1, TransitionStyle::pushLeft);
    EXPECT_EQ(transition(p, 3), lasting(1, TransitionStyle::pushLeft));
    EXPECT_FALSE(transition(p, 0));

    // Removing clears both sides, including the hidden stale one.
    p.segments[0].transitionOut = lasting(2);
    // If only the visible side were cleared, the 2 s dissolve on clip 0 would show up in its
    // place.
    setTransition(p, std::nullopt, 1);
    EXPECT_FALSE(p.segments[0].transitionOut);
    EXPECT_FALSE(p.segments[1].transitionIn);

    // Writing sets both sides; above n nothing.
    setTransition(p, lasting(0.6, TransitionStyle::zoom), 2);
    EXPECT_EQ(p.segments[1].transitionOut, lasting(0.6, TransitionStyle::zoom));
    EXPECT_EQ(p.segments[2].transitionIn, lasting(0.6, TransitionStyle::zoom));
    const Project before = p;
    setTransition(p, lasting(1), 4);
    EXPECT_EQ(p, before);
}

TEST(ClipTransitionsTest, DragTextNamesAStyleExactly) {
    // The drag text is a fixed prefix plus the style's identifier, matched with case. The
    // displayed name is separate and comes from the current language.
    EXPECT_EQ(transitionDragText(TransitionStyle::pushLeft), "zembrolite-transition:pushLeft");
    EXPECT_EQ(transitionStyleFromText("zembrolite-transition:zoom"), TransitionStyle::zoom);
    EXPECT_FALSE(transitionStyleFromText("zembrolite-transition:Zoom"));
    EXPECT_FALSE(transitionStyleFromText("zembrolite-transition:"));
    EXPECT_FALSE(transitionStyleFromText("zembrolite-media:zoom"));
    test::LanguageScope english(DisplayLanguage::en);
    EXPECT_EQ(name(TransitionStyle::zoom), "Zoom Dissolve");
}

// Five clips of 2 s each, so the boundaries run from 0 to 5 and the timeline ends at 10 s.
struct TransitionStoreTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    void SetUp() override {
        store->project = test::withHolds(clipsOf({2, 2, 2, 2, 2}));
        store->setShowingProjectStart(false);
        store->normalize();
    }
    const Segment& clip(std::size_t i) const { return store->project.segments[i]; }
};

TEST_F(TransitionStoreTest, SetTransitionChecksDurationAndState) {
    test::LanguageScope english(DisplayLanguage::en);
    store->status.clear();
    // The store accepts 0.1 to 3 s, ends included. Lengths just outside, infinity and NaN are
    // refused, as are boundaries outside 0 to 5 and any write during an export. None of these
    // leaves an undo step or a status message.
    for (const double d : {0.09, 3.01, std::numeric_limits<double>::infinity(), std::nan("")})
        setTransition(*store, TransitionStyle::dissolve, 1, d);
    setTransition(*store, TransitionStyle::dissolve, 6, 1);
    setTransition(*store, TransitionStyle::dissolve, -1, 1);
    store->exporting = true;
    setTransition(*store, TransitionStyle::dissolve, 1, 1);
    store->exporting = false;
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_EQ(store->status, "");

    // Boundary 5 is the end and writes the last clip's transitionOut; boundary 0 writes the first
    // clip's transitionIn. The 3 s are stored in full although the clip lasts only 2 s.
    setTransition(*store, TransitionStyle::white, 5, 0.1);
    setTransition(*store, TransitionStyle::black, 0, 3.0);
    EXPECT_EQ(clip(4).transitionOut, lasting(0.1, TransitionStyle::white));
    EXPECT_EQ(clip(0).transitionIn, lasting(3.0, TransitionStyle::black));
    EXPECT_EQ(store->undoStack.size(), 2u);
    EXPECT_EQ(store->status, "Transition changed • Ctrl+Z to undo");
    setTransition(*store, std::nullopt, 0, 0.6);
    EXPECT_FALSE(clip(0).transitionIn);
    store->undo();
    EXPECT_TRUE(clip(0).transitionIn);
}

TEST_F(TransitionStoreTest, AddDefaultTransitionsCoversTheSelectedClipsBoundaries) {
    test::LanguageScope english(DisplayLanguage::en);
    store->project.segments[2].graphics.push_back(test::graphic(GraphicKind::text));
    // This wipe sits on boundary 3, where the default transition must replace it later.
    store->project.segments[2].transitionOut = lasting(2, TransitionStyle::wipeRight);
    // Only a material band selected: nothing.
    store->timelineSelection = {TimelineSelectionID::graphic(clip(2).id, clip(2).graphics[0].id)};
    addDefaultTransitions(*store);
    EXPECT_TRUE(store->undoStack.empty());

    // Clip 1 touches boundaries 1 and 2, clip 2 touches 2 and 3, so three boundaries get a
    // transition in a single undo step. The random ID matches no clip and must be ignored.
    store->timelineSelection = {TimelineSelectionID::segment(clip(1).id),
                                TimelineSelectionID::segment(clip(2).id),
                                TimelineSelectionID::segment(Uuid::random())};
    addDefaultTransitions(*store);
    EXPECT_EQ(store->undoStack.size(), 1u);
    for (std::ptrdiff_t b = 0; b <= 5; ++b)
        EXPECT_EQ(transition(store->project, b).has_value(), b >= 1 && b <= 3) << b;
    EXPECT_EQ(clip(2).transitionOut, lasting(0.6)); // replaced
    EXPECT_EQ(clip(3).transitionIn, lasting(0.6));
    EXPECT_EQ(store->status, "Cross Dissolve added to both ends of selected clips");

    // The last clip alone gets a fade to black at the end.
    store->timelineSelection = {TimelineSelectionID::segment(clip(4).id)};
    addDefaultTransitions(*store);
    EXPECT_EQ(clip(4).transitionOut, lasting(0.6));
    // The 0.6 s fade fills [9.4, 10), so 9.7 lies inside the window of the end boundary.
    EXPECT_EQ(transitionSample(store->project, 9.7)->boundary, 5);
}

} // namespace clip_transitions_test
} // namespace zb
