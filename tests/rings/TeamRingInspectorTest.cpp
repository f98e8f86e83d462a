/*
 * Drives the ring sections of the inspector with mouse clicks and slider moves on real widgets,
 * then checks both the page and the store. Widgets are looked up by object name inside an
 * InspectorColumn built on the fixture's store. After a change the tests call settle to let
 * pending events run before they read the page, and where they write store fields directly they
 * call markChanged first. The first part covers team rings and man-to-man pairs, the second the
 * ends A and B of an arrow. Undo steps tell edits from mere selection or display.
 */
#include "rings/TeamRingInspector.h"

#include "app/StudioDesign.h"
#include "canvas/CanvasTestSupport.h"
#include "inspector/InspectorColumn.h"
#include "model/Localization.h"
#include "rings/RingPalette.h"
#include "rings/RingStyleInspector.h"
#include "rings/TeamRingEditing.h"
#include "store/AnalysisJob.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "tracking/TwoPointTrackingInspector.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace team_ring_inspector_test {

constexpr std::size_t kFreeze = 0;
constexpr std::size_t kVideo = 1;

struct TeamRingInspectorTest : ::testing::Test {
    test::CanvasFixture f;
    EditorStore& s = *f.store;
    std::unique_ptr<QWidget> page;

    void SetUp() override {
        // The page exists before a material is selected, so each test also relies on its refresh
        // when the selection changes.
        page = std::make_unique<InspectorColumn>(s, materialPanelRows());
        page->resize(280, 900);
        page->show();
    }
    void TearDown() override {
        // The page works on the store, so it is destroyed while the fixture is still alive.
        page.reset();
        settings::remove(L10n::languageSettingKey);
    }

    // The points alone give the member positions here, since no tracks are set.
    static Graphic untracked(GraphicKind kind, std::size_t members) {
        Graphic g = test::graphic(kind);
        g.points.clear();
        for (std::size_t i = 0; i < members; ++i)
            g.points.push_back({0.1 + 0.01 * static_cast<double>(i), 0.5});
        return g;
    }
    // Member i is keyed from frame starts[i] to 200. Its track is ringTrack for member 0 and
    // teamTracks[i − 1] for the others, so starts needs at least one entry.
    static Graphic manual(const std::vector<std::int64_t>& starts) {
        Graphic g = test::graphic(GraphicKind::teamRing);
        g.points.clear();
        std::vector<RingTrack> tracks;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const Point p{0.2 + 0.1 * static_cast<double>(i), 0.6};
            g.points.push_back(p);
            tracks.push_back(RingTrack::manual(starts[i], 200, p));
        }
        g.ringTrack = tracks.front();
        g.teamTracks = std::vector<RingTrack>(tracks.begin() + 1, tracks.end());
        return g;
    }
    // The undo stack is cleared before the page refreshes, so a step caused by merely displaying
    // the material would be counted.
    void show(std::size_t clip, const Graphic& g, double localTime = 0) {
        f.clip(clip).graphics = {g};
        s.setSelected(static_cast<int>(clip));
        s.localTime = localTime;
        s.setSelectedGraphic(g.id);
        s.undoStack.clear();
        s.markChanged();
        settle();
    }
    // The second pass gives events that the first one led to a chance to run.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // findChild also finds hidden widgets, so a hit does not mean that the widget can be seen;
    // shown answers that.
    template <typename T> T* child(const QString& name) {
        T* found = page->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // i counts from 0 like the member index, while the number on the button counts from 1.
    QAbstractButton* member(int i) {
        return child<QAbstractButton>(QStringLiteral("teamRingMember%1").arg(i));
    }
    QAbstractButton* swatch(int i) {
        return child<QAbstractButton>(QStringLiteral("teamRingSwatch%1").arg(i));
    }
    QString text(const char* name) { return child<QLabel>(name)->text(); }
    // isVisibleTo tells whether the widget would show along with the page, so the state of the
    // page itself does not matter.
    bool shown(const char* name) { return child<QWidget>(name)->isVisibleTo(page.get()); }
    // Also false when an enclosing widget is disabled, as Qt passes that state down to children.
    bool enabled(const char* name) { return child<QWidget>(name)->isEnabled(); }
    std::size_t steps() const { return f.undoSteps(); }
};

TEST_F(TeamRingInspectorTest, MembersAreChosenAndRecolouredOneStepPerPick) {
    test::LanguageScope english(DisplayLanguage::en);
    show(kFreeze, untracked(GraphicKind::teamRing, 3));
    EXPECT_TRUE(shown("teamRingInspector"));
    EXPECT_FALSE(shown("twoPointTrackingInspector"));
    EXPECT_EQ(text("teamRingCount"), "3 players");
    EXPECT_TRUE(member(0)->isChecked());
    EXPECT_EQ(member(2)->text(), "3");
    EXPECT_EQ(member(1)->accessibleName(), "Select ring 2");

    QTest::mouseClick(member(2), Qt::LeftButton);
    settle();
    EXPECT_EQ(selectedTeamRing(s), 2);
    EXPECT_TRUE(member(2)->isChecked());
    EXPECT_FALSE(member(0)->isChecked());
    EXPECT_EQ(text("teamRingColorTitle"), "Ring 3 color");
    // Choosing a member changes the selection and not the project, hence no undo step.
    EXPECT_EQ(steps(), 0u);

    QTest::mouseClick(swatch(2), Qt::LeftButton); // blue
    settle();
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(s.graphic()->memberRingColor(2), RingPalette::colors()[2].rgb);
    EXPECT_TRUE(swatch(2)->isChecked());
    EXPECT_EQ(swatch(2)->accessibleDescription(), "Selected");
    EXPECT_EQ(s.status, "Ring 3 color changed");
    QTest::mouseClick(swatch(2), Qt::LeftButton); // already its colour
    settle();
    EXPECT_EQ(steps(), 1u);

    // A custom colour is taken without its opacity.
    QColor halfRed = QColor::fromRgbF(0.8f, 0.1f, 0.2f, 0.5f);
    // Called directly, so no colour dialog has to open. The tolerance below leaves room for the
    // rounding of colour components inside QColor.
    dynamic_cast<TeamRingInspector*>(child<QWidget>("teamRingInspector"))->pickCustomColor(halfRed);
    EXPECT_EQ(steps(), 2u);
    const RGB picked = s.graphic()->memberRingColor(2);
    EXPECT_NEAR(picked[0], 0.8, 1e-3);
    EXPECT_NEAR(picked[1], 0.1, 1e-3);
    EXPECT_NEAR(picked[2], 0.2, 1e-3);
}

TEST_F(TeamRingInspectorTest, PaletteMatchToleranceIsBelowTwoThousandths) {
    const RGB blue = RingPalette::colors()[2].rgb;
    // Moves all three components by d, the third one downwards.
    const auto shifted = [&](double d) { return RGB{blue[0] + d, blue[1] + d, blue[2] - d}; };
    // A difference of 0.001 still matches, one of 0.002 no longer does.
    EXPECT_TRUE(TeamRingInspector::matchesColor(blue, shifted(0.001)));
    EXPECT_FALSE(TeamRingInspector::matchesColor(blue, shifted(0.002)));
    EXPECT_TRUE(TeamRingInspector::matchesColor(blue, {blue[0], blue[1]})); // the shorter list counts

    show(kFreeze, untracked(GraphicKind::teamRing, 1));
    // The stored colour is slightly off the palette's, yet its swatch has to be ticked.
    setTeamRingColor(s, shifted(0.001), 0);
    settle();
    EXPECT_TRUE(swatch(2)->isChecked());
}

TEST_F(TeamRingInspectorTest, SizeSliderAndResetAndRemove) {
    Graphic g = untracked(GraphicKind::teamRing, 2);
    // 1.234 is no whole percentage, so label and slider show 123. If the page wrote the slider's
    // value back, the size would become 1.23 and cost an undo step.
    g.teamRingSizes = std::vector<double>{1.234, 0.2};
    show(kFreeze, g);
    EXPECT_EQ(text("teamRingSizeValue"), "123%");
    auto* slider = child<QSlider>("teamRingSizeSlider");
    EXPECT_EQ(slider->value(), 123);
    EXPECT_EQ(steps(), 0u); // showing the size is no edit

    // The slider counts in percent: 250 is a scale of 2.5.
    slider->setValue(250);
    settle();
    EXPECT_DOUBLE_EQ(s.graphic()->teamRingScale(0, std::nullopt), 2.5);
    EXPECT_EQ(text("teamRingSizeValue"), "250%");
    QTest::mouseClick(child<QPushButton>("teamRingResetSize"), Qt::LeftButton);
    settle();
    EXPECT_DOUBLE_EQ(s.graphic()->teamRingScale(0, std::nullopt), 1.0);
    // One step for the slider and one for the reset.
    EXPECT_EQ(steps(), 2u);

    QTest::mouseClick(member(1), Qt::LeftButton);
    settle();
    // The size controls follow the chosen member: 0.2 shows as 20%.
    EXPECT_EQ(text("teamRingSizeValue"), "20%");
    EXPECT_TRUE(enabled("teamRingRemove"));
    QTest::mouseClick(child<QPushButton>("teamRingRemove"), Qt::LeftButton);
    settle();
    EXPECT_EQ(s.graphic()->teamRingCount(), 1);
    EXPECT_EQ(steps(), 3u);
    EXPECT_FALSE(enabled("teamRingRemove")); // the last member stays
    // With one member left, the button for index 1 must be gone and not just hidden.
    EXPECT_FALSE(page->findChild<QAbstractButton*>("teamRingMember1"));
}

TEST_F(TeamRingInspectorTest, AddingOnAFreezeClipAndItsLimit) {
    show(kFreeze, untracked(GraphicKind::teamRing, 64));
    EXPECT_TRUE(shown("teamRingAdd"));
    // At the limit of 64 members the button stays visible but cannot be pressed.
    EXPECT_FALSE(enabled("teamRingAdd"));
    show(kFreeze, untracked(GraphicKind::teamRing, 63));
    EXPECT_TRUE(enabled("teamRingAdd"));

    QTest::mouseClick(child<QPushButton>("teamRingAdd"), Qt::LeftButton);
    settle();
    EXPECT_EQ(s.tool(), GraphicKind::teamRing);
    // While members are being placed, the button for finishing replaces the one for adding, and
    // choosing or removing members is locked.
    EXPECT_FALSE(shown("teamRingAdd"));
    EXPECT_TRUE(shown("teamRingDoneAdding"));
    EXPECT_TRUE(shown("teamRingAddingHint"));
    EXPECT_FALSE(member(0)->isEnabled());
    EXPECT_FALSE(enabled("teamRingRemove"));

    // "Done adding" on a freeze clip commits the placement tool.
    QTest::mouseClick(child<QPushButton>("teamRingDoneAdding"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(s.tool());
    EXPECT_TRUE(shown("teamRingAdd"));

    // In the pick mode of a video clip it finishes the picking.
    int finished = 0;
    // This hook counts its calls and ends the picking itself, so the test can tell that the button
    // went through it.
    s.finishTeamPicking = [&](EditorStore& st) {
        ++finished;
        st.trackingPicking = false;
    };
    show(kVideo, manual({0, 0}), 1.0);
    // The pick mode is set up by writing its fields, without the add button, so markChanged has to
    // tell the page.
    s.trackingPicking = true;
    s.trackingKind = GraphicKind::teamRing;
    s.markChanged();
    settle();
    QTest::mouseClick(child<QPushButton>("teamRingDoneAdding"), Qt::LeftButton);
    EXPECT_EQ(finished, 1);
}

TEST_F(TeamRingInspectorTest, ManToManShowsLettersAndNoMembershipControls) {
    test::LanguageScope english(DisplayLanguage::en);
    Graphic pair = untracked(GraphicKind::manToMan, 2);
    // Both ends need a track, or the two-point section checked below would stay hidden.
    pair.ringTrack = test::straightTrack(0, {0.3, 0.5}, 200, {0.3, 0.5});
    pair.teamTracks = std::vector<RingTrack>{test::straightTrack(0, {0.6, 0.5}, 200, {0.6, 0.5})};
    show(kVideo, pair, 1.0);
    EXPECT_EQ(member(0)->text(), "A");
    EXPECT_EQ(member(1)->text(), "B");
    // A pair keeps exactly two members, so adding, finishing and removing are not offered.
    EXPECT_FALSE(shown("teamRingAdd"));
    EXPECT_FALSE(shown("teamRingDoneAdding"));
    EXPECT_FALSE(shown("teamRingRemove"));
    EXPECT_EQ(text("teamRingFooter"),
              "Select a ring in the viewer or A/B to adjust only its color, size and position.");
    // The two-point section below shows the ends without its own A/B buttons.
    EXPECT_TRUE(shown("twoPointTrackingInspector"));
    EXPECT_FALSE(shown("twoPointEndpoints"));
    // Its ring style is chosen on the same page.
    EXPECT_TRUE(page->findChild<RingStyleInspector*>()->isVisibleTo(page.get()));
}

TEST_F(TeamRingInspectorTest, ManualTrackingSizeFollowsTheChosenMembersVisibility) {
    test::LanguageScope english(DisplayLanguage::en);
    show(kVideo, manual({0, 90}), 1.0); // frame 30: member 2 starts at frame 90
    EXPECT_TRUE(enabled("teamRingSizeSlider"));
    EXPECT_EQ(text("teamRingManualNote"), "The size is recorded at the current frame.");

    // Writing the index leaves the playhead at frame 30, whereas a click on the member's button
    // also moves it.
    s.selectedTeamRingIndex = 1; // chosen from the viewer: the playhead stays
    s.markChanged();
    settle();
    // Member 1 has no position at frame 30, so a size cannot be recorded there, and the note tells
    // how to reach a frame where it can.
    EXPECT_FALSE(enabled("teamRingSizeSlider"));
    EXPECT_FALSE(enabled("teamRingResetSize"));
    EXPECT_EQ(text("teamRingManualNote"), "Select its number to jump to this ring's visible interval.");

    QTest::mouseClick(member(1), Qt::LeftButton); // jumps to its first frame
    settle();
    EXPECT_EQ(s.frame(), 90);
    EXPECT_TRUE(enabled("teamRingSizeSlider"));
}

TEST_F(TeamRingInspectorTest, ARunningJobDisablesEditingButKeepsTheSelectionShown) {
    show(kFreeze, untracked(GraphicKind::teamRing, 3));
    s.selectedTeamRingIndex = 1;
    s.trackingJob = std::make_shared<RingTrackingJob>();
    s.markChanged();
    settle();
    EXPECT_TRUE(member(1)->isChecked());
    // The member buttons are locked as well, although selectTeamRing itself accepts a choice
    // during a job.
    for (const char* name : {"teamRingAdd", "teamRingColorBlock", "teamRingSizeSlider", "teamRingResetSize",
                             "teamRingRemove", "teamRingMember0"})
        EXPECT_FALSE(enabled(name)) << name;
    s.trackingJob.reset();
    // Ring preparations block editing on their own, with the job already gone.
    s.ringPreparations = 1;
    s.markChanged();
    settle();
    EXPECT_FALSE(enabled("teamRingColorBlock"));
}

// ---------------------------------------------------------------- two-point section

struct TwoPointInspectorTest : TeamRingInspectorTest {
    // An arrow whose end A runs over frames 0…100 and end B over 0…50, lost there.
    void showArrow(double localTime, bool withB = true) {
        Graphic arrow = test::graphic(GraphicKind::simpleArrow);
        arrow.points = {{0.2, 0.5}, {0.6, 0.5}};
        // End A has its track in ringTrack and end B in teamTracks, as with the first two members
        // of a team ring.
        arrow.ringTrack = test::straightTrack(0, {0.2, 0.5}, 100, {0.2, 0.5});
        if (withB) {
            RingTrack b = test::straightTrack(0, {0.6, 0.5}, 50, {0.6, 0.5});
            // Tracking was meant to reach frame 100 but the samples end at 50. With lost set, the
            // page can tell this from a track that simply ended.
            b.requestedEnd = 100;
            b.lost = true;
            arrow.teamTracks = std::vector<RingTrack>{b};
        }
        show(kVideo, arrow, localTime);
    }
    // The letter becomes part of the object name, so it must be a capital A or B.
    QAbstractButton* endpoint(char letter) {
        return child<QAbstractButton>(QStringLiteral("twoPointEndpoint%1").arg(QChar(letter)));
    }
};

TEST_F(TwoPointInspectorTest, ShownOnlyWithBothTracks) {
    // With a track for end A alone, neither the two-point section nor the team ring section
    // applies.
    showArrow(0.5, false);
    EXPECT_FALSE(shown("twoPointTrackingInspector"));
    EXPECT_FALSE(shown("teamRingInspector"));
    showArrow(0.5);
    EXPECT_TRUE(shown("twoPointTrackingInspector"));
    EXPECT_FALSE(shown("teamRingInspector"));
    // An arrow has no ring, so the choice of ring style is hidden.
    EXPECT_FALSE(page->findChild<RingStyleInspector*>()->isVisibleTo(page.get()));
    EXPECT_TRUE(shown("twoPointEndpoints"));
}

TEST_F(TwoPointInspectorTest, ChoosingAnEndpointPausesAndChangesNoDocument) {
    test::LanguageScope english(DisplayLanguage::en);
    showArrow(0.5);
    EXPECT_TRUE(endpoint('A')->isChecked());
    EXPECT_EQ(endpoint('B')->accessibleName(), "Select endpoint B");
    s.setRate(1);
    // The ends share selectedTeamRingIndex with ring members, A being 0 and B being 1.
    QTest::mouseClick(endpoint('B'), Qt::LeftButton);
    settle();
    EXPECT_EQ(s.selectedTeamRingIndex, 1);
    EXPECT_EQ(s.rate(), 0);
    EXPECT_TRUE(endpoint('B')->isChecked());
    EXPECT_EQ(steps(), 0u);

    // During a job the ends cannot be switched either.
    s.trackingJob = std::make_shared<RingTrackingJob>();
    s.markChanged();
    settle();
    EXPECT_FALSE(endpoint('A')->isEnabled());
    EXPECT_FALSE(endpoint('B')->isEnabled());
}

TEST_F(TwoPointInspectorTest, EndpointStatesFollowThePlayhead) {
    test::LanguageScope english(DisplayLanguage::en);
    struct Case {
        double time;
        const char* a;
        const char* b;
    };
    // At 30 fps these are frames 30, 75 and 120. Frame 75 is past B's last sample at 50 but within
    // A's interval. Frame 120 is past both, yet A has merely ended while B still counts as lost.
    for (const Case& c :
         {Case{1.0, "Visible", "Visible"}, Case{2.5, "Visible", "Lost — repair from its last position"},
          Case{4.0, "Outside the tracked interval", "Lost — repair from its last position"}}) {
        showArrow(c.time);
        // contains leaves room for other text in the same label.
        EXPECT_TRUE(text("twoPointStateA").contains(c.a)) << c.time;
        EXPECT_TRUE(text("twoPointStateB").contains(c.b)) << c.time;
    }
    // The page still shows the last case, so label B is in its lost state here.
    const QColor lostColour = child<QLabel>("twoPointStateB")->palette().color(QPalette::WindowText);
    EXPECT_EQ(lostColour, Studio::selection());
}

} // namespace team_ring_inspector_test
} // namespace zb
