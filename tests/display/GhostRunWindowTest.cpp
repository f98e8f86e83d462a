// A ghost replay made as a coach makes one, in the running editor window on a real X server: the
// ghost tool is armed in the library, a running player is clicked on a generated 1080p clip whose
// camera pans, the real tracker and pose extraction run ("Extracting ghost poses" on the analysis
// card), and played on, the after-images stand on the spots of the pitch the player ran over
// (not where he stood in the picture), older ones fainter. Screenshots go to the folder named by
// ZB_SHOT_DIR when set.

#include "app/StudioDesign.h"
#include "app/StudioMaterialRow.h"
#include "editor/EditorView.h"
#include "editor/TrackingAnalysisOverlay.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"
#include "timeline/TimelineCanvasView.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "support/ScreenProbes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace ghost_run_window_test {

constexpr double kFps = 30;
constexpr int kFrames = 61;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// One red player running right over textured grass while the camera pans and tilts after him,
// a little faster than he runs. The pan is chosen so that no pose's spot in its own picture
// is where another after-image stands at frame 60 (at 6 pixels a frame, the frame-15 pose
// stood exactly where the frame-45 after-image is drawn), and it is far too fast to be matched
// across a quarter second in one jump.
struct PanningRun {
    QTemporaryDir dir;
    test::SyntheticMatch match;
    Media media;

    PanningRun() : match(options()) {
        match.setRunners({test::SyntheticMatch::straightRunner({560, 640}, {9.0, 1.0}, true)});
        const std::string path = dir.filePath("run.mp4").toStdString();
        test::TestMovieOptions movie;
        movie.width = kWidth;
        movie.height = kHeight;
        movie.rateNumerator = int(kFps);
        movie.frames = kFrames;
        movie.keyframeInterval = 30;
        test::writeMatchMovie(match, path, movie, kFrames);
        media = Media{.id = Uuid::random(), .name = "run", .path = path, .fps = kFps, .frameCount = kFrames};
    }
    static test::SyntheticMatchOptions options() {
        test::SyntheticMatchOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.frameCount = kFrames;
        o.fps = kFps;
        o.players = 0;
        o.ball = false;
        o.groundTexture = true;
        o.camera = test::SyntheticMatch::movingCamera(QSizeF(kWidth, kHeight), {10.0, 0.8}, 0, 0);
        return o;
    }
    // Where the player's chest of frame `posed` lies in the picture of frame `shown`: the same
    // spot of the pitch, seen by the camera of the later frame.
    Point chest(int posed, int shown) const {
        const test::SyntheticPlayer p = match.players(posed)[0];
        const QPointF c(p.feet.x(), p.feet.y() - 0.6 * p.box.height());
        const QPointF onPitch = match.cameraAt(posed).inverted().map(c);
        const QPointF seen = match.cameraAt(shown).map(onPitch);
        return {seen.x() / kWidth, seen.y() / kHeight};
    }
};

void click(CanvasView* view, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view, &release);
}

struct GhostRunWindowTest : ::testing::TestWithParam<DisplayLanguage> {
    static void SetUpTestSuite() { Studio::install(); }
};

TEST_P(GhostRunWindowTest, AClickedPlayerLeavesAfterImagesFixedToThePitchAsTheCameraPans) {
    const DisplayLanguage language = GetParam();
    const bool english = language == DisplayLanguage::en;
    test::LanguageScope scope(language);
    const PanningRun clip;
    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    store.project = test::timeline({clip.media}, {test::videoClip(clip.media, 0, kFrames)});
    store.setShowingProjectStart(false);
    store.normalize();
    store.choose(0);
    store.undoStack.clear();

    EditorView editor(store);
    editor.resize(EditorView::defaultSize);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    ASSERT_TRUE(test::waitUntil([&] { return !store.loading && store.base; }, 20000));
    auto* view = editor.viewerWidget()->findChild<CanvasView*>();
    ASSERT_TRUE(view);
    const ViewerCanvasGeometry geometry(QRectF(view->rect()));
    const auto at = [&](Point p) { return geometry.viewPoint(p, view->editingViewport()); };
    const QPoint origin = view->mapTo(&editor, QPoint(0, 0));
    const QString suffix = english ? "-en.png" : "-ja.png";
    const auto shoot = [&](const QString& name) {
        test::waitUntil([] { return false; }, 150);
        const QImage image = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
        test::keepShot(image, name + suffix);
        return image;
    };

    StudioMaterialRow* ghostRow = nullptr;
    for (auto* row : editor.findChildren<StudioMaterialRow*>())
        if (row->kind() == GraphicKind::ghostReplay && row->isVisible()) ghostRow = row;
    ASSERT_TRUE(ghostRow);
    QTest::mouseClick(ghostRow, Qt::LeftButton);
    ASSERT_TRUE(store.trackingPicking);
    shoot("ghost-run-armed");

    click(view, at(clip.chest(0, 0)));
    ASSERT_TRUE(store.trackingJob);
    auto* overlay = editor.findChild<TrackingAnalysisOverlay*>();
    ASSERT_TRUE(overlay);
    // The card names the pose extraction once tracking has handed over to it.
    const QString extracting =
        english ? QString("Extracting ghost poses") : QString::fromUtf8("残像を切り抜いています");
    const auto cardSays = [&](const QString& text) {
        for (auto* label : overlay->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(text)) return true;
        return false;
    };
    EXPECT_TRUE(test::waitUntil(
        [&] { return !store.trackingJob || (overlay->isVisible() && cardSays(extracting)); }, 120000));
    if (store.trackingJob) shoot("ghost-run-extracting");
    ASSERT_TRUE(test::waitUntil([&] { return !store.trackingJob; }, 240000));
    ASSERT_EQ(store.project.segments[0].graphics.size(), 1u);
    const Graphic ghost = store.project.segments[0].graphics[0];
    ASSERT_EQ(ghost.kind, GraphicKind::ghostReplay);
    ASSERT_TRUE(ghost.ghostReplayData);
    EXPECT_GE(ghost.ghostReplayData->samples.size(), 4u);
    EXPECT_EQ(store.undoStack.size(), 1u);
    shoot("ghost-run-done");
    store.setSelectedGraphic(std::nullopt);
    store.setRate(1);
    test::waitUntil([&] { return store.frame() >= 40; }, 20000);
    shoot("ghost-run-playing");
    store.setRate(0);
    const auto frameAt = [&](int frame, bool hidden) {
        store.hiddenGraphics = hidden;
        store.localTime = frame / kFps;
        store.refresh();
        store.markChanged();
        test::waitUntil([] { return false; }, 100);
        test::waitUntil([&] { return !store.loading; }, 20000);
        return shoot(QString("ghost-run-frame%1%2").arg(frame).arg(hidden ? "-hidden" : ""));
    };
    struct Shown {
        QImage plain, withGhosts;
    };
    const auto shown = [&](int frame) { return Shown{frameAt(frame, true), frameAt(frame, false)}; };
    const Shown at45 = shown(45);
    const Shown at60 = shown(60);
    const auto changedAround = [&](const Shown& images, QPoint centre, int radius) {
        long change = 0;
        for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
            for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
                const QColor a = images.plain.pixelColor(x, y), b = images.withGhosts.pixelColor(x, y);
                change += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                          std::abs(a.blue() - b.blue());
            }
        return change;
    };
    const auto chestInView = [&](int posed, int frame) {
        return origin + at(clip.chest(posed, frame)).toPoint();
    };
    // Default spacing half a second, four ghosts: poses of frames 15, 30 and 45 show at frame 60,
    // each on the pitch where he ran, which the pan has carried far from where he stood then.
    for (const int posed : {15, 30, 45}) {
        const QPoint onPitch = chestInView(posed, 60);
        const QPoint inPicture = chestInView(posed, posed);
        ASSERT_GT(std::hypot(onPitch.x() - inPicture.x(), onPitch.y() - inPicture.y()), 40) << posed;
        const long here = changedAround(at60, onPitch, 6);
        EXPECT_GT(here, 6 * 13 * 13) << "a ghost stands where the player ran at frame " << posed;
        EXPECT_LT(changedAround(at60, inPicture, 6), here / 4)
            << "nothing where he stood in the picture " << posed;
    }
    // The same pose over the same spot of the pitch fades as it ages.
    for (const int posed : {15, 30}) {
        const long younger = changedAround(at45, chestInView(posed, 45), 6);
        const long older = changedAround(at60, chestInView(posed, 60), 6);
        EXPECT_GT(older, 6 * 13 * 13) << posed;
        EXPECT_GT(younger, older + older / 10) << "an older ghost is fainter " << posed;
    }

    // Slowed to half speed, the clip first gets ghosts sampled for the slower playback; one
    // undo restores the speed and the ghosts together.
    const GhostReplayData built = *store.project.segments[0].graphics[0].ghostReplayData;
    const std::size_t stepsBefore = store.undoStack.size();
    auto* timeline = editor.findChild<TimelineCanvas*>();
    ASSERT_TRUE(timeline);
    // The popover closes itself (and is deleted) once a speed is applied.
    const QPointer<QWidget> popover = timeline->showSpeedPopover(store.project.segments[0].id);
    ASSERT_TRUE(popover);
    auto* half = popover->findChild<QPushButton*>("clipSpeedPreset50");
    ASSERT_TRUE(half);
    QTest::mouseClick(half, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return store.project.segments[0].speed == 0.5 && !store.trackingJob; },
                                240000));
    shoot("ghost-run-slowed");
    if (popover) popover->close();
    const GhostReplayData& slow = *store.project.segments[0].graphics[0].ghostReplayData;
    EXPECT_EQ(slow.sampleStepFrames, 4);
    EXPECT_EQ(slow.playbackSpeed, 0.5);
    EXPECT_GT(slow.samples.size(), built.samples.size());
    EXPECT_EQ(store.undoStack.size(), stepsBefore + 1);
    // Ctrl+Z is the application menu's undo, which this bare window does not carry.
    store.undo();
    ASSERT_TRUE(test::waitUntil([&] { return store.project.segments[0].speed == 1; }, 5000));
    EXPECT_EQ(*store.project.segments[0].graphics[0].ghostReplayData, built);

    // Frozen at frame 45, the freeze shows the after-images captured there, on their spots.
    store.setSelectedGraphic(std::nullopt);
    store.localTime = 45 / kFps;
    store.refresh();
    test::waitUntil([&] { return !store.loading; }, 20000);
    auto* freeze = editor.findChild<QPushButton*>("transport.freeze");
    ASSERT_TRUE(freeze);
    QTest::mouseClick(freeze, Qt::LeftButton);
    const auto freezeIndex = [&]() -> int {
        for (std::size_t i = 0; i < store.project.segments.size(); ++i)
            if (store.project.segments[i].kind == Segment::Kind::freeze) return int(i);
        return -1;
    };
    ASSERT_TRUE(test::waitUntil([&] { return freezeIndex() >= 0; }, 20000));
    if (store.selected() != freezeIndex()) store.choose(freezeIndex());
    const Segment* frozen = &store.project.segments[std::size_t(freezeIndex())];
    ASSERT_EQ(frozen->graphics.size(), 1u);
    ASSERT_TRUE(frozen->graphics[0].ghostReplayData);
    EXPECT_EQ(frozen->graphics[0].ghostReplayData->frozenFrame, std::optional<std::int64_t>(45));
    const auto onFreeze = [&](bool hidden) {
        store.hiddenGraphics = hidden;
        store.localTime = 0.5;
        store.refresh();
        store.markChanged();
        test::waitUntil([] { return false; }, 100);
        test::waitUntil([&] { return !store.loading; }, 20000);
        return shoot(hidden ? "ghost-run-freeze-hidden" : "ghost-run-freeze");
    };
    const Shown atFreeze{onFreeze(true), onFreeze(false)};
    for (const int posed : {15, 30})
        EXPECT_GT(changedAround(atFreeze, chestInView(posed, 45), 6), 6 * 13 * 13)
            << "the freeze shows the ghost of frame " << posed;
}

INSTANTIATE_TEST_SUITE_P(Languages, GhostRunWindowTest,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace ghost_run_window_test
} // namespace zb
