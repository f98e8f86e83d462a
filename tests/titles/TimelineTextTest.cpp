// Timeline text: adding it with the text tool, its keys in project time and the jump to a key.

#include "titles/TimelineText.h"

#include "../store/StoreTestSupport.h"
#include "materials/ImageTransform.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"
#include "titles/OpeningTitleRenderer.h"
#include "titles/OverlayAccess.h"
#include "titles/TimelineTextRenderer.h"
#include "titles/TitleDropTarget.h"

#include <QImage>
#include <QPainter>

#include <vector>

#include <gtest/gtest.h>

namespace zb {
namespace timeline_text_test {

using test::freezeClip;
using test::medium;
using test::timeline;
using test::videoClip;

struct TimelineTextTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Media m = medium(30, 10'000);

    void SetUp() override { settings::setValue(L10n::languageSettingKey, "en"); }
    void TearDown() override { settings::remove(L10n::languageSettingKey); }

    void open(Project p) {
        store->project = test::withHolds(std::move(p));
        store->setShowingProjectStart(false);
        store->normalize();
        store->dirty = false;
        store->undoStack.clear();
    }
    // Clips: 20 s of video, a 3-s freeze, then 10 s of video starting at project time 23.
    void openClips() {
        open(timeline({m}, {videoClip(m, 0, 600), freezeClip(m, 40, 3.0), videoClip(m, 1000, 1300)}));
    }
    // A text on the last clip starting 2 s into it, lasting 5 s, keyed at the given times.
    Graphic& keyedText(std::vector<double> times) {
        store->seekGlobal(25);
        addTimelineText(*store, {0.5, 0.5});
        Graphic& g = store->project.segments[2].graphics.back();
        g.openingTitle->duration = 5;
        for (const double t : times)
            g.timelineText->keys.push_back({t, {0.5, 0.5}, 1, std::nullopt});
        return g;
    }
};

TEST_F(TimelineTextTest, AddsATextOnVideoAsOneUndoStep) {
    openClips();
    store->seekGlobal(25);
    addTimelineText(*store, {4, -5});
    const Graphic& g = store->project.segments[2].graphics.back();
    ASSERT_TRUE(g.timelineText);
    EXPECT_EQ(*g.timelineText, OverlayMotion{});
    EXPECT_EQ(g.points, (std::vector<Point>{{3, -3}}));
    EXPECT_EQ(g.text, "Text");
    EXPECT_EQ(g.textBackground, false);
    EXPECT_EQ(g.textWidth, 400.0);
    EXPECT_EQ(g.colorRGB, (RGB{1, 1, 1}));
    EXPECT_FALSE(g.openingTitle->animationEnabled);
    EXPECT_EQ(store->selectedGraphic(), g.id);
    EXPECT_EQ(store->status, "Text added • Edit text and duration in the inspector");
    EXPECT_EQ(store->undoStack.size(), 1u);
    // The text tool on the viewer reaches the same command.
    ASSERT_TRUE(store->canvasServices.addTimelineText);

    // Not on a freeze clip.
    store->seekGlobal(21);
    const auto before = store->project;
    addTimelineText(*store, {0.5, 0.5});
    EXPECT_EQ(store->project, before);
}

TEST_F(TimelineTextTest, KeyTimesInProjectTimeWithinTheTitle) {
    openClips();
    const Graphic& g = keyedText({0, 1, 6});
    // The title starts at 25 and ends at 30: the key at 6 s would fall at 31.
    EXPECT_EQ(overlayKeyTimes(store->project, g), (std::vector<double>{25, 26}));
    EXPECT_EQ(timelineTitleHooks().overlayKeyTimes(store->project, g), (std::vector<double>{25, 26}));
    // A graphic in no clip, or without keys, has none.
    EXPECT_TRUE(overlayKeyTimes(store->project, test::graphic(GraphicKind::openingTitle)).empty());
}

TEST_F(TimelineTextTest, KeysAtOrAfterTheProjectEndAreLeftOut) {
    open(timeline({m}, {videoClip(m, 0, 300)})); // 10 s
    store->seekGlobal(6);
    addTimelineText(*store, {0.5, 0.5});
    Graphic& g = store->project.segments[0].graphics.back();
    g.openingTitle->duration = 5;
    g.timelineText->keys = {{0, {0.5, 0.5}, 1, {}}, {3.9, {0.5, 0.5}, 1, {}}, {4, {0.5, 0.5}, 1, {}}};
    EXPECT_EQ(overlayKeyTimes(store->project, g), (std::vector<double>{6, 9.9}));
}

TEST_F(TimelineTextTest, JumpsOnlyToAKey) {
    openClips();
    const Uuid id = keyedText({0, 1}).id;
    store->setSelectedGraphic(std::nullopt);
    const struct {
        double time;
        bool jumps;
    } rows[] = {{26 + 0.5e-6, true}, {26 + 2e-6, false}, {25, true}};
    for (const auto& row : rows) {
        store->seekGlobal(1);
        store->setSelectedGraphic(std::nullopt);
        jumpToOverlayKey(*store, id, row.time);
        EXPECT_EQ(store->timelineTime() == row.time, row.jumps) << row.time;
        EXPECT_EQ(store->selectedGraphic() == id, row.jumps) << row.time;
    }
    store->seekGlobal(1);
    jumpToOverlayKey(*store, Uuid::random(), 25);
    EXPECT_EQ(store->timelineTime(), 1);
}

// A caption "WWWW" in `rgb` at the middle of the frame.
Graphic caption(const RGB& rgb) {
    Graphic g = Graphic::make(GraphicKind::openingTitle, 1);
    g.text = "WWWW";
    g.points = {{0.5, 0.5}};
    g.colorRGB = rgb;
    g.textBackground = false;
    g.timelineText = OverlayMotion{};
    return g;
}

// The canvas points (every second one) the caption inks at `t`, on black.
std::vector<QPoint> inked(const Graphic& graphic, double t) {
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    QPainter p(&frame);
    TimelineTextRenderer::draw(p, graphic, t, 1);
    p.end();
    std::vector<QPoint> points;
    for (int y = 0; y < 720; y += 2)
        for (int x = 0; x < 1280; x += 2)
            if (qRed(frame.pixel(x, y)) > 128) points.emplace_back(x, y);
    return points;
}

// The text draws from the title's start up to, not including, its duration.
TEST(TimelineTextRenderer, DrawsWithinTheTitleOnly) {
    Graphic g = caption(RGB{1, 1, 1});
    const auto drawsAt = [](const Graphic& graphic, double t) { return !inked(graphic, t).empty(); };
    const struct {
        double t;
        bool drawn;
    } untitled[] = {{0, true}, {-0.0, true}, {4.9, true}, {5, false}, {-0.1, false}};
    for (const auto& row : untitled)
        EXPECT_EQ(drawsAt(g, row.t), row.drawn) << row.t;
    g.openingTitle = OpeningTitleSettings{};
    g.openingTitle->duration = 8;
    EXPECT_TRUE(drawsAt(g, 7.9));
    EXPECT_FALSE(drawsAt(g, 8));
    // A motion that is not valid draws nothing.
    g.timelineText->keys = {{1, {0.5, 0.5}, 1, {}}, {1, {0.5, 0.5}, 1, {}}};
    EXPECT_FALSE(drawsAt(g, 2));
}

// A caption reports its one line, where it is drawn at its keys, so the viewer can edit it in
// place: the box lies over the drawn letters, and the font and colour are the caption's.
TEST(TimelineTextRenderer, ReportsItsTextRegionWhereItIsDrawn) {
    Graphic g = caption(RGB{1, 0.5, 0});
    g.timelineText->keys = {{0, {0.3, 0.3}, 1, {}}, {2, {0.7, 0.6}, 1, {}}};
    for (const double t : {0.0, 1.0, 2.0}) {
        SCOPED_TRACE(t);
        const auto regions = OpeningTitleRenderer::textRegions(g, t);
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_FALSE(regions[0].subtitle);
        EXPECT_GT(regions[0].font, 10);
        EXPECT_NEAR(regions[0].rgb[1], 0.5, 0.01);
        const QRectF box = regions[0].rect;
        EXPECT_EQ(box, imageRect(evaluatedImage(g, t))) << "the caption's box at its keys";
        // The letters are drawn inside the box.
        const std::vector<QPoint> letters = inked(g, t);
        EXPECT_GT(letters.size(), 50u);
        for (const QPoint& at : letters)
            EXPECT_TRUE(box.adjusted(-4, -4, 4, 4).contains(at)) << at.x() << ", " << at.y();
    }
}

} // namespace timeline_text_test
} // namespace zb
