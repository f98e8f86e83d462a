// Clip speed, transitions and freeze stories in the editor window on a real X server: a
// transition card dragged onto a cut, the speed popover of the timeline's menu, the strip of a
// freeze story and the viewer inside a wipe, in both languages. Screenshots go to the folder
// named by ZB_SHOT_DIR when set.

#include "app/StudioDesign.h"
#include "clips/ClipSpeedViews.h"
#include "clips/ClipTransitions.h"
#include "clips/FreezeStory.h"
#include "clips/FreezeStoryViews.h"
#include "clips/TransitionLibraryView.h"
#include "editor/EditorView.h"
#include "editor/EditorViewState.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"
#include "timeline/TimelineCanvasView.h"
#include "viewer/CanvasView.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zb {
namespace clip_changes_window_test {

bool near(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

void save(const QImage& shot, const QString& name) {
    if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + ".png"));
    }
}

QColor pixelAt(const QImage& shot, QPoint p) {
    const qreal dpr = shot.devicePixelRatio();
    return shot.pixelColor(QPoint(int(p.x() * dpr), int(p.y() * dpr)));
}

struct ClipChangesWindowTest : ::testing::TestWithParam<DisplayLanguage> {
    static void SetUpTestSuite() { Studio::install(); }
    QString lang() const { return GetParam() == DisplayLanguage::en ? "en" : "ja"; }
};

TEST_P(ClipChangesWindowTest, CardDragSpeedPopoverAndStoryStrip) {
    test::LanguageScope scope(GetParam());
    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    store.startDemo();
    // The application's root view ends the intro; without it the timeline takes no edits.
    store.showingIntro = false;
    EditorView view(store);
    view.resize(1440, 930);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    test::waitUntil([&] { return !store.loading; }, 10000);
    view.viewState().setLibraryTab(3);
    test::waitUntil([] { return false; }, 200);

    // ---- a Wipe Left card dragged onto the cut between clips 0 and 1
    auto* card = view.findChild<TransitionDragCard*>("transitionCard.wipeLeft");
    auto* canvas = view.findChild<TimelineCanvas*>();
    ASSERT_TRUE(card && canvas);
    ASSERT_TRUE(card->isVisible());
    ASSERT_GE(store.project.segments.size(), 2u);
    const QPointF target(canvas->layout().boundaryX(1) + 3, canvas->layout().clipRowTop() + 40);
    const QPoint global = canvas->mapToGlobal((target - canvas->origin()).toPoint());
    QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
    QTest::mouseMove(card, card->mapFromGlobal(global));
    EXPECT_EQ(canvas->insertion, std::optional<std::size_t>(1));
    EXPECT_TRUE(card->dragging());
    const QImage hovering = view.grab().toImage();
    QTest::mouseRelease(card, Qt::LeftButton, {}, card->mapFromGlobal(global));
    EXPECT_EQ(transition(store.project, 1), (ClipTransition{TransitionStyle::wipeLeft, 0.6}));
    EXPECT_EQ(store.selected(), 1);
    EXPECT_FALSE(canvas->insertion);
    test::waitUntil([] { return false; }, 200);
    const QImage library = view.grab().toImage();
    save(library, "transition-library-" + lang());
    // The marker bar was drawn at the boundary while hovering; the card is purple on the panel.
    const QPoint bar =
        canvas->mapTo(&view, (QPointF(canvas->layout().boundaryX(1), 60) - canvas->origin()).toPoint());
    const QColor marker = pixelAt(hovering, bar);
    EXPECT_GT(marker.red(), 200);
    EXPECT_GT(marker.green(), 150);
    EXPECT_LT(marker.blue(), 80);
    const QPoint cardSpot = card->mapTo(&view, QPoint(4, card->height() / 2));
    const QColor cardColour = pixelAt(library, cardSpot);
    EXPECT_GT(cardColour.blue(), cardColour.green());
    auto* library_ = view.findChild<TransitionLibrary*>();
    ASSERT_TRUE(library_);
    EXPECT_TRUE(library_->removeButton(0)->isVisible()); // the selected clip's start has the wipe

    // ---- the speed popover of the first video clip
    std::size_t video = 0;
    while (video < store.project.segments.size() &&
           store.project.segments[video].kind != Segment::Kind::video)
        ++video;
    ASSERT_LT(video, store.project.segments.size());
    store.choose(int(video));
    canvas->speedMenuAnchor =
        QPointF(canvas->layout().clips()[video].frame.center().x(), canvas->layout().clipRowTop() + 40);
    QWidget* popover = canvas->showSpeedPopover(store.project.segments[video].id);
    ASSERT_TRUE(popover);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    auto* controls = popover->findChild<ClipSpeedControls*>();
    ASSERT_TRUE(controls);
    controls->field()->setText("150");
    test::waitUntil([] { return false; }, 100);
    const QImage speed = popover->grab().toImage();
    save(speed, "speed-popover-" + lang());
    EXPECT_GE(popover->width(), 240);
    EXPECT_TRUE(controls->durationLabel()->isVisible());
    // The 100 % preset (the clip's speed) is outlined in the selection colour.
    QPushButton* hundred = controls->presetButtons()[3];
    const QColor outline = pixelAt(speed, hundred->mapTo(popover, QPoint(hundred->width() / 2, 0)));
    EXPECT_TRUE(near(outline, Studio::selection(), 40)) << outline.name().toStdString();
    popover->close();

    // ---- the story strip of the demo's freeze story
    std::size_t freeze = 0;
    while (freeze < store.project.segments.size() && storySteps(store.project, freeze).size() < 2)
        ++freeze;
    ASSERT_LT(freeze, store.project.segments.size());
    store.choose(int(freeze));
    test::waitUntil([&] { return !store.loading; }, 10000);
    auto* controlsRow = view.findChild<FreezeStoryControls*>();
    ASSERT_TRUE(controlsRow);
    test::waitUntil([&] { return controlsRow->stepsButton()->isEnabled(); });
    ASSERT_TRUE(controlsRow->stepsButton()->isEnabled());
    QTest::mouseClick(controlsRow->stepsButton(), Qt::LeftButton);
    ASSERT_TRUE(controlsRow->popover());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controlsRow->popover()));
    test::waitUntil([] { return false; }, 200);
    auto* strip = controlsRow->popover()->findChild<FreezeStoryStrip*>();
    ASSERT_TRUE(strip);
    const QImage stripShot = controlsRow->popover()->grab().toImage();
    save(stripShot, "story-strip-" + lang());
    ASSERT_EQ(strip->stepButtons().size(), storySteps(store.project, freeze).size());
    EXPECT_EQ(strip->height(), 86);
    // The selected step is outlined in orange, the other lies on the raised colour.
    QPushButton* current = nullptr;
    QPushButton* other = nullptr;
    for (QPushButton* b : strip->stepButtons())
        (b->property("segmentIndex").toULongLong() == freeze ? current : other) = b;
    ASSERT_TRUE(current && other);
    const QPoint edge = current->mapTo(controlsRow->popover(), QPoint(current->width() / 2, 0));
    const QColor border = pixelAt(stripShot, edge);
    EXPECT_GT(border.red(), 180);
    EXPECT_LT(border.blue(), 100);
    // Next step adds a step after the current one and selects it.
    const std::size_t before = store.project.segments.size();
    QTest::mouseClick(strip->nextButton(), Qt::LeftButton);
    EXPECT_EQ(store.project.segments.size(), before + 1);
    EXPECT_EQ(store.selected(), int(freeze) + 1);
    controlsRow->setShowingSteps(false);
}

// A solid-colour movie of two seconds at 30 fps.
Media solidMovie(const QTemporaryDir& folder, const char* name, QColor colour) {
    test::TestMovieOptions o;
    o.rateNumerator = 30;
    o.frames = 60;
    const std::string path = folder.filePath(name).toStdString();
    test::TestMovieWriter writer(path, o);
    QImage picture(o.width, o.height, QImage::Format_RGB32);
    picture.fill(colour);
    for (int i = 0; i < o.frames; ++i)
        writer.add(picture);
    writer.finish();
    Media m = test::medium(30, o.frames);
    m.path = path;
    return m;
}

// The viewer three quarters into a one-second wipe from a red clip to a blue one (a quarter
// second after the cut): the outgoing red on the left quarter, the incoming blue with its
// scoreboard on the rest, the running preview worker having mixed them; the board's handle on top.
TEST_P(ClipChangesWindowTest, ViewerShowsTheRunningWipe) {
    test::LanguageScope scope(GetParam());
    QTemporaryDir folder;
    const Media red = solidMovie(folder, "red.mp4", Qt::red);
    const Media blue = solidMovie(folder, "blue.mp4", Qt::blue);
    Segment a = test::videoClip(red, 0, 30);
    Segment b = test::videoClip(blue, 0, 30);
    a.playerMask = b.playerMask = false;
    Graphic board = Graphic::make(GraphicKind::scoreboard, 1);
    board.points = {{0.4, 0.75}};
    b.graphics = {board};
    Project p = test::timeline({red, blue}, {a, b});
    for (Segment& s : p.segments.edit())
        s.hold = 5;
    setTransition(p, ClipTransition{TransitionStyle::wipeLeft, 1}, 1);

    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    store.project = p;
    store.setShowingProjectStart(false);
    store.normalize();
    EditorView view(store);
    view.resize(EditorView::defaultSize);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    store.seekGlobal(1.25);
    store.setSelectedGraphic(board.id);
    store.refresh();
    test::waitUntil([&] { return store.transitionPicture && !store.loading; }, 10000);
    ASSERT_TRUE(store.transitionPicture);
    test::waitUntil([] { return false; }, 200);

    auto* viewer = view.viewerWidget()->findChild<CanvasView*>();
    ASSERT_TRUE(viewer);
    const QImage shot = view.grab().toImage();
    save(shot, "viewer-wipe-" + lang());
    const QRect v(viewer->mapTo(&view, QPoint(0, 0)), viewer->size());
    const QRectF content = viewer->contentRect();
    const auto at = [&](double x, double y) {
        return pixelAt(shot, v.topLeft() + QPoint(int(content.left() + x * content.width()),
                                                  int(content.top() + y * content.height())));
    };
    EXPECT_TRUE(near(at(0.1, 0.5), Qt::red)) << at(0.1, 0.5).name().toStdString();
    EXPECT_TRUE(near(at(0.23, 0.1), Qt::red));
    EXPECT_TRUE(near(at(0.27, 0.1), Qt::blue)) << at(0.27, 0.1).name().toStdString();
    EXPECT_TRUE(near(at(0.95, 0.9), Qt::blue));
}

INSTANTIATE_TEST_SUITE_P(Languages, ClipChangesWindowTest,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace clip_changes_window_test
} // namespace zb
