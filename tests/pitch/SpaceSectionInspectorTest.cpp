// The space section on the real store: what a space shows by default, what its controls write,
// and the pitch rows of a space on video.

#include "pitch/SpaceSectionInspector.h"

#include "app/StudioDesign.h"
#include "canvas/CanvasTestSupport.h"
#include "pitch/PitchSpaceInspector.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zb {
namespace space_section_inspector_test {

using test::CanvasFixture;

// A space on the video clip (the second clip), selected, with the playhead on frame 30.
struct SpaceSectionInspectorTest : ::testing::Test {
    // googletest runs this once, before the first test of the suite and so before a section is
    // built.
    static void SetUpTestSuite() { Studio::install(); }
    // Members are destroyed in reverse order, so the section goes before the store it refers to,
    // and the language scope ends last. Declared above `f`, `section` would outlive its store.
    test::LanguageScope english{DisplayLanguage::en};
    CanvasFixture f;
    EditorStore& s = *f.store;
    std::unique_ptr<SpaceSectionInspector> section;
    Uuid id;

    void SetUp() override {
        s.choose(1);
        // One second at 30 fps is frame 30, where the tracks in the pitch row tests begin.
        s.localTime = 1;
        Graphic g = test::graphic(GraphicKind::space);
        g.points = {{0.3, 0.4}, {0.7, 0.4}, {0.7, 0.8}, {0.3, 0.8}};
        id = g.id;
        f.clip(1).graphics.push_back(g);
        s.setSelectedGraphic(id);
        section = std::make_unique<SpaceSectionInspector>(s);
        section->resize(280, 900);
        section->show();
        settle();
    }
    // Tests often write straight into the clip, which tells nobody. markChanged announces the
    // change, and the event loop then lets the section take in the new state; without this call
    // the checks could read outdated widgets.
    void settle() {
        s.markChanged();
        QCoreApplication::processEvents();
    }
    template <class T> T* child(const char* name) {
        auto* w = section->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    QString text(const char* name) { return child<QLabel>(name)->text(); }
    // isVisibleTo asks whether the widget would show along with the section, so the answer does
    // not depend on the section's window being on screen.
    bool shown(const char* name) { return child<QWidget>(name)->isVisibleTo(section.get()); }
    const Graphic& space() { return f.clip(1).graphics.at(0); }
};

TEST_F(SpaceSectionInspectorTest, ANewSpaceShowsTheDefaults) {
    f.clip(1).graphics[0].points.resize(4);
    // The rows show transparency, one minus the stored opacity: a fill at 78% is an opacity of
    // 0.22.
    EXPECT_EQ(text("spaceLineTransparencyText"), "Line transparency 0%");
    EXPECT_EQ(text("spaceFillTransparencyText"), "Fill transparency 78%");
    EXPECT_TRUE(child<QAbstractButton>("spaceFillStyle0")->isChecked()); // striped
    EXPECT_TRUE(child<QAbstractButton>("spaceShape0")->isChecked());     // rectangle
    EXPECT_FALSE(child<QCheckBox>("spaceGlow")->isChecked());
    EXPECT_FALSE(shown("spaceGlowSpeed"));
    EXPECT_FALSE(shown("spacePointCount"));
}

TEST_F(SpaceSectionInspectorTest, ControlsWriteOneFieldEachAsOneUndoStep) {
    // The sliders count thousandths of transparency, so 250 is stored as an opacity of 0.75. The
    // lambdas take `auto&`, which makes `child` a dependent name and requires the word `template`
    // before it.
    const struct {
        const char* name;
        std::function<void(SpaceSectionInspectorTest&)> act;
        std::function<bool(const Graphic&)> wrote;
    } cases[] = {
        {"fill transparency",
         [](auto& t) { t.template child<QSlider>("spaceFillTransparency")->setValue(500); },
         [](const Graphic& g) { return g.spaceFillOpacity == 0.5; }},
        {"line transparency",
         [](auto& t) { t.template child<QSlider>("spaceLineTransparency")->setValue(250); },
         [](const Graphic& g) { return g.spaceStrokeOpacity == 0.75; }},
        {"circle", [](auto& t) { t.template child<QAbstractButton>("spaceShape1")->click(); },
         [](const Graphic& g) { return g.spaceShape == SpaceShape::ellipse; }},
        {"solid", [](auto& t) { t.template child<QAbstractButton>("spaceFillStyle1")->click(); },
         [](const Graphic& g) { return g.spaceSolid == true; }},
        {"glow", [](auto& t) { t.template child<QCheckBox>("spaceGlow")->click(); },
         [](const Graphic& g) { return g.spaceGlowEnabled == true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew in every round, as the cases run on the same space and their undo steps add
        // up.
        const std::size_t steps = f.undoSteps();
        c.act(*this);
        settle();
        EXPECT_TRUE(c.wrote(space()));
        EXPECT_EQ(f.undoSteps(), steps + 1);
    }
    // The 250 set in the second case still stands, so the later writes left it alone.
    EXPECT_EQ(text("spaceLineTransparencyText"), "Line transparency 25%");
}

TEST_F(SpaceSectionInspectorTest, TheGlowBlockShowsItsSpeedAndColourUntilMatchedToTheOutline) {
    f.clip(1).graphics[0].spaceGlowEnabled = true;
    settle();
    EXPECT_TRUE(shown("spaceGlowSpeed"));
    EXPECT_EQ(text("spaceGlowSpeedValue"), "2.4 sec / lap");
    // The speed slider counts tenths of a second: 24 stands for 2.4, and the 61 below writes 6.1.
    EXPECT_EQ(child<QSlider>("spaceGlowSpeed")->value(), 24);
    // The space has no glow colour of its own yet, so there is nothing to match to the outline.
    EXPECT_FALSE(child<QPushButton>("spaceGlowMatchOutline")->isEnabled());
    child<QSlider>("spaceGlowSpeed")->setValue(61);
    settle();
    EXPECT_DOUBLE_EQ(*space().spaceGlowSpeed, 6.1);
    f.clip(1).graphics[0].spaceGlowRGB = RGB{1, 0, 0};
    // Needed before the click: a disabled button ignores click(), and this lets the new colour
    // enable it first.
    settle();
    child<QPushButton>("spaceGlowMatchOutline")->click();
    settle();
    EXPECT_FALSE(space().spaceGlowRGB);
}

TEST_F(SpaceSectionInspectorTest, AFreeformSpaceShowsItsPointCountInsteadOfTheShapePicker) {
    Graphic& g = f.clip(1).graphics[0];
    g.spaceShape = SpaceShape::polygon;
    g.points.resize(6, Point{0.5, 0.5});
    settle();
    EXPECT_EQ(text("spacePointCount"), "Freeform · 6 points");
    EXPECT_TRUE(shown("spaceDragHint"));
    EXPECT_FALSE(shown("spaceShape0"));
}

TEST_F(SpaceSectionInspectorTest, ThePitchRowsFollowTheTrackAndTheClip) {
    EXPECT_TRUE(shown("recordPitchFromSpace"));
    EXPECT_FALSE(shown("anchorToRecordedPitch"));
    EXPECT_FALSE(shown("pitchTrackState"));
    const std::vector<Point> quad = f.clip(1).graphics[0].points;
    // The track ends at frame 60 though 90 was asked for, and is marked lost. That brings up the
    // warning and the button that jumps to the last sample, at 60 / 30 = 2 seconds.
    PitchSpaceTrack track{.samples = {{30, quad}, {60, quad}}, .requestedEnd = 90, .lost = true};
    f.clip(1).graphics[0].pitchTrack = track;
    f.clip(1).pitchRecording = track;
    settle();
    EXPECT_TRUE(shown("anchorToRecordedPitch"));
    EXPECT_EQ(text("pitchTrackState"), "Stopped early · check position");
    EXPECT_TRUE(shown("correctLastPitchPosition"));
    child<QPushButton>("correctLastPitchPosition")->click();
    EXPECT_DOUBLE_EQ(s.localTime, 2.0); // frame 60 at 30 fps
    f.clip(1).graphics[0].pitchTrack->lost = false;
    settle();
    EXPECT_EQ(text("pitchTrackState"), "Pitch anchoring is set");
    EXPECT_FALSE(shown("correctLastPitchPosition"));

    // The chosen duration is asked for from the playhead, clamped to the clip.
    std::vector<std::pair<std::int64_t, std::int64_t>> asked;
    std::atomic<bool> hold = true;
    s.pitchTimelineRunner = [&](const Media&, std::int64_t start, std::int64_t end,
                                const std::vector<Point>& p, RingTrackingJob& job,
                                const EditorStore::AnalysisProgress&) {
        // Written on the runner's thread before it waits; the test reads the list only once
        // trackingJob is empty. `asked` and `hold` are captured by reference, so the job must end
        // before this test does.
        asked.emplace_back(start, end);
        while (hold && !job.stopped())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return PitchSpaceTrack{.samples = {{start, p}}, .requestedEnd = end, .lost = false};
    };
    auto* duration = child<QComboBox>("pitchDuration");
    EXPECT_EQ(duration->currentText(), "3s");
    duration->setCurrentIndex(4);
    EXPECT_EQ(s.trackingSeconds, 15);
    // Nine seconds is frame 270. Fifteen seconds more would be frame 720, so the request is
    // clamped to the clip's last frame, 299.
    s.localTime = 9;
    child<QPushButton>("recordPitchFromSpace")->click();
    settle();
    EXPECT_TRUE(s.trackingJob);
    EXPECT_FALSE(child<QPushButton>("recordPitchFromSpace")->isEnabled());
    hold = false;
    ASSERT_TRUE(test::waitUntil([&] { return !s.trackingJob; }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(std::int64_t(270), std::int64_t(299)));

    // No pitch rows on a freeze clip.
    s.choose(0);
    // The copy brings its track along, so the rows are missing because of the clip, not for want
    // of a track.
    f.clip(0).graphics.push_back(f.clip(1).graphics[0]);
    s.setSelectedGraphic(f.clip(0).graphics.back().id);
    settle();
    EXPECT_FALSE(shown("recordPitchFromSpace"));
}

// The pitch rows' buttons in a narrow column: each stays inside the section, and its title,
// broken into lines of the room inside the button, fits inside it whole, in either language.
TEST_F(SpaceSectionInspectorTest, ThePitchButtonsWrapTheirTitlesInsideANarrowColumn) {
    const std::vector<Point> quad = f.clip(1).graphics[0].points;
    // A lost track on the space together with a recording on the clip makes all three buttons show
    // at once.
    PitchSpaceTrack track{.samples = {{30, quad}, {60, quad}}, .requestedEnd = 90, .lost = true};
    f.clip(1).graphics[0].pitchTrack = track;
    f.clip(1).pitchRecording = track;
    const char* const buttons[] = {"recordPitchFromSpace", "anchorToRecordedPitch", "correctLastPitchPosition"};
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        // Takes the place of the fixture's English until the end of this round.
        test::LanguageScope chosen(language);
        for (const int width : {160, 190, 240}) {
            section->resize(width, 1400);
            settle();
            for (const char* name : buttons) {
                auto* button = child<QPushButton>(name);
                SCOPED_TRACE(QStringLiteral("%1 at %2 px: %3").arg(button->text()).arg(width).arg(name).toStdString());
                ASSERT_TRUE(button->isVisibleTo(section.get()));
                const QRect box(button->mapTo(section.get(), QPoint(0, 0)), button->size());
                // QRect's right() is the last column inside the box, left + width − 1, hence the
                // limit of width − 1.
                EXPECT_LE(box.right(), section->width() - 1);
                // Room for the title inside the frame and the side padding of an inspector button.
                const QFontMetrics metrics = button->fontMetrics();
                // The height of 10000 lets the text break into as many lines as it needs. Wrapping
                // splits only at word breaks, so one long word can make the rectangle wider than
                // asked. The next check leaves some room for that: a button of 140 px wraps at 116
                // and accepts up to 132.
                const QRect title = metrics.boundingRect(QRect(0, 0, button->width() - 24, 10000),
                                                         Qt::TextWordWrap, button->text());
                EXPECT_LE(title.width(), button->width() - 8);
                EXPECT_GE(button->height(), title.height() + 4);
                // The height the button asks for at its width is the height it was given.
                EXPECT_GE(button->height(), button->heightForWidth(button->width()));
            }
        }
    }
}

} // namespace space_section_inspector_test
} // namespace zb
