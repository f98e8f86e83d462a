// Tracking a player from a click in the running editor window on a real X server: the ring is
// armed in the library, the player is clicked in the viewer, the progress panel shows the run
// of the real tracker on a generated match clip, and afterwards the ring follows the player when
// the clip plays on. Screenshots go to the folder named by ZB_SHOT_DIR when it is set.

#include "app/StudioDesign.h"
#include "app/StudioMaterialRow.h"
#include "editor/EditorView.h"
#include "editor/TrackingAnalysisOverlay.h"
#include "model/Localization.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"
#include "tracking/RingTracker.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "support/ScreenProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace zb {
namespace tracking_pick_window_test {

// Drives the editor by mouse from arming a library row to the finished track, then judges the
// result by the store's state and by comparing screenshots. MatchClip writes a small movie and
// also tells where its players stand in each frame, so clicks and pixel checks use known
// positions. Both tests set up the store, replace its trackingSeedRunner before anything is
// clicked, show the editor and wait for the first picture. Positions pass from clip fractions
// through ViewerCanvasGeometry to canvas points, and then by the canvas origin to pixels of the
// editor's screenshot.
constexpr double kFps = 30;
// Frames run from 0 to 60, so the last one is at exactly 2 seconds and frames 30 and 45, used
// below, lie inside the clip.
constexpr int kFrames = 61;

// The temporary folder holds the movie and is removed with this object, so a clip has to outlive
// the store and editor that read the file. The tests declare it before both for that reason.
struct MatchClip {
    QTemporaryDir dir;
    test::SyntheticMatch match;
    Media media;

    MatchClip() : match(options()) {
        // The order matters: players(frame)[0] is the first runner, the red one that feet() and
        // chest() follow, and index 1 is the blue one. No random players or ball are generated
        // beside them.
        match.setRunners({test::SyntheticMatch::straightRunner({200, 240}, {3.0, -0.5}, true),
                          test::SyntheticMatch::straightRunner({470, 160}, {-1.0, 0.3}, false)});
        const std::string path = dir.filePath("match.mp4").toStdString();
        test::TestMovieOptions movie;
        movie.width = 640;
        movie.height = 360;
        movie.rateNumerator = int(kFps);
        movie.frames = kFrames;
        movie.keyframeInterval = 30;
        test::writeMatchMovie(match, path, movie, kFrames);
        media =
            Media{.id = Uuid::random(), .name = "match", .path = path, .fps = kFps, .frameCount = kFrames};
    }
    // Static, because the constructor calls it to build match before the object is complete.
    static test::SyntheticMatchOptions options() {
        test::SyntheticMatchOptions o;
        o.width = 640;
        o.height = 360;
        o.frameCount = kFrames;
        o.fps = kFps;
        o.players = 0;
        o.ball = false;
        return o;
    }
    // Divides pixels by the 640 × 360 frame to get the fractions the canvas geometry takes: feet
    // at pixel (320, 270) become (0.5, 0.75). The divisors must stay equal to the movie's size.
    Point feet(int frame) const {
        const auto p = match.players(frame)[0];
        return {p.feet.x() / 640, p.feet.y() / 360};
    }
    // The y axis points down, so going up the body subtracts. For a box 60 pixels high, the point
    // lies 42 pixels above the feet.
    Point chest(int frame) const {
        const auto p = match.players(frame)[0];
        return {p.feet.x() / 640, (p.feet.y() - 0.7 * p.box.height()) / 360};
    }
};

// Sends both events straight to the canvas, so nothing lying over it can take the click. The
// release carries NoButton because Qt reports the buttons still held after the event.
void click(CanvasView* view, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view, &release);
}

struct TrackingPickWindowTest : ::testing::TestWithParam<DisplayLanguage> {
    static void SetUpTestSuite() { Studio::install(); }
};

TEST_P(TrackingPickWindowTest, AClickedPlayerIsTrackedAndTheRingFollowsHim) {
    const DisplayLanguage language = GetParam();
    const bool english = language == DisplayLanguage::en;
    test::LanguageScope scope(language);
    const MatchClip clip;
    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    store.project = test::timeline({clip.media}, {test::videoClip(clip.media, 0, kFrames)});
    for (Segment& s : store.project.segments.edit())
        s.hold = 5;
    store.setShowingProjectStart(false);
    store.normalize();
    store.choose(0);
    // Emptied after the setup, so that the undo entries counted later come from tracking alone.
    store.undoStack.clear();

    // The real tracker, held once it has done a third so the panel can be looked at.
    std::atomic<bool> hold = true;
    // Runs off the test's thread, which meanwhile waits for progress; that is why hold is atomic.
    // Each value is passed on before the pause, so the store already has the fraction above 0.3
    // when the tracker stops there. A stopped job leaves the loop even while hold is set.
    store.trackingSeedRunner = [&hold](const Media& media, std::int64_t start, std::int64_t end, Point seed,
                                       RingTrackingJob& job, TrackingTarget target,
                                       const EditorStore::AnalysisProgress& progress) {
        return RingTracker::run(media, start, end, seed, job, std::nullopt, target, [&](double f) {
            progress(f);
            while (f > 0.3 && hold && !job.stopped())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    };

    EditorView editor(store);
    editor.resize(EditorView::defaultSize);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    ASSERT_TRUE(test::waitUntil([&] { return !store.loading && store.base; }, 20000));
    auto* view = editor.viewerWidget()->findChild<CanvasView*>();
    ASSERT_TRUE(view);
    // Built once from the canvas size at this moment, so it is valid only while the editor is not
    // resized. The viewport, in contrast, is read anew at each conversion.
    const ViewerCanvasGeometry geometry(QRectF(view->rect()));
    const auto at = [&](Point p) { return geometry.viewPoint(p, view->editingViewport()); };
    const QPoint origin = view->mapTo(&editor, QPoint(0, 0));
    const QString suffix = english ? "-en.png" : "-ja.png";
    const auto shoot = [&](const QString& name) {
        // The condition can't come true, so this is a plain pause of 150 ms for the window to
        // settle before it is grabbed.
        test::waitUntil([] { return false; }, 150);
        const QImage image = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
        test::keepShot(image, name + suffix);
        return image;
    };

    // Arm the ring in the library.
    StudioMaterialRow* ringRow = nullptr;
    // Rows of the same kind may exist while hidden, so visibility is checked as well; a click on a
    // hidden row would arm nothing.
    for (auto* row : editor.findChildren<StudioMaterialRow*>())
        if (row->kind() == GraphicKind::ring && row->isVisible()) ringRow = row;
    ASSERT_TRUE(ringRow);
    ASSERT_TRUE(ringRow->isEnabled());
    QTest::mouseClick(ringRow, Qt::LeftButton);
    ASSERT_TRUE(store.trackingPicking);
    EXPECT_EQ(store.status,
              english ? "Tracking • Click the player's chest" : "追跡 • 選手の胸をクリックしてください");
    shoot("tracking-armed");

    // Click the red player's chest: the panel shows the run.
    click(view, at(clip.chest(0)));
    ASSERT_TRUE(store.trackingJob);
    // The same limit as in the runner above. The tracker waits there, so the run can't end before
    // the panel has been examined.
    ASSERT_TRUE(test::waitUntil([&] { return store.trackingProgress > 0.3; }, 60000));
    auto* overlay = editor.findChild<TrackingAnalysisOverlay*>();
    ASSERT_TRUE(overlay);
    // The label may lag behind the store, so it is compared with the store's current value,
    // rounded the same way: 0.336 reads 34%.
    const auto percentShown = [&] {
        return overlay->findChild<QLabel*>("trackingAnalysis.percent")->text() ==
               QString::number(int(std::lround(store.trackingProgress * 100))) + "%";
    };
    test::waitUntil([&] { return overlay->isVisible() && percentShown(); });
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->findChild<QLabel*>("trackingAnalysis.percent")->text(),
              QString::number(int(std::lround(store.trackingProgress * 100))) + "%");
    const QImage running = shoot("tracking-running");
    const QRect card(overlay->mapTo(&editor, QPoint(0, 0)), overlay->size());
    EXPECT_TRUE(QRect(origin, view->size()).contains(card.center()));
    EXPECT_LT(running.pixelColor(card.left() + 6, card.bottom() - 6).lightness(), 40); // the dark card

    // Lets the paused tracker carry on; without this the wait for the job's end would time out.
    hold = false;
    ASSERT_TRUE(test::waitUntil([&] { return !store.trackingJob; }, 120000));
    ASSERT_EQ(store.project.segments[0].graphics.size(), 1u);
    const Graphic ring = store.project.segments[0].graphics[0];
    ASSERT_TRUE(ring.ringTrack);
    EXPECT_FALSE(ring.ringTrack->lost);
    EXPECT_EQ(store.undoStack.size(), 1u);
    EXPECT_EQ(store.status, english ? "Tracking complete. Play the video to review it."
                                    : "追跡が完了しました。再生して確認してください");
    EXPECT_TRUE(test::waitUntil([&] { return !overlay->isVisible(); }, 2000));

    // Play on: at frame 45 the ring stands at the player's feet, far from where he was clicked.
    store.setSelectedGraphic(std::nullopt);
    store.setRate(1);
    test::waitUntil([&] { return store.frame() >= 20; }, 20000);
    shoot("tracking-playing");
    store.setRate(0);
    // Shows one frame with or without graphics, so that two shots of the same frame differ only by
    // what is drawn over the footage. The wait checks the frame number too, since a picture from
    // the earlier position may still be showing.
    const auto frameAt = [&](int frame, bool hidden) {
        store.hiddenGraphics = hidden;
        // kFps is a double, so frame 45 gives 1.5 seconds; whole-number division would give 1,
        // which is frame 30.
        store.localTime = frame / kFps;
        store.refresh();
        store.markChanged();
        test::waitUntil([&] { return !store.loading && store.base && store.frame() == frame; }, 20000);
        return shoot(hidden ? "tracking-frame45-hidden" : "tracking-frame45");
    };
    const QImage plain = frameAt(45, true);
    const QImage withRing = frameAt(45, false);
    const QPoint feet = origin + at(clip.feet(45)).toPoint();
    const QPoint clicked = origin + at(clip.feet(0)).toPoint();
    // A guard for the last two checks: were the two places close together, the ring at the feet
    // would also count as something left at the click.
    ASSERT_GT(std::hypot(feet.x() - clicked.x(), feet.y() - clicked.y()), 80);
    // Counts pixels whose red, green and blue differences add up to more than 60, which ignores
    // slight noise. A grey going from 100 to 125 differs by 75 and counts; one going to 120
    // differs by exactly 60 and doesn't. Radius 40 covers a square of 81 × 81 pixels.
    const auto changedAround = [&](QPoint centre, int radius) {
        int changed = 0;
        for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
            for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
                const QColor a = plain.pixelColor(x, y), b = withRing.pixelColor(x, y);
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                        std::abs(a.blue() - b.blue()) >
                    60)
                    ++changed;
            }
        return changed;
    };
    EXPECT_GT(changedAround(feet, 40), 40) << "the ring is drawn around the tracked feet";
    EXPECT_EQ(changedAround(clicked, 20), 0) << "nothing is left where the player was clicked";
}

// A team picked in the viewer: each click is marked, the library offers "Done ↵", and pressing it
// tracks the players one after another into one team ring. A stand-in engine keeps it quick.
TEST_P(TrackingPickWindowTest, TeamMembersArePickedInTheViewerAndFinishedWithDone) {
    const DisplayLanguage language = GetParam();
    const bool english = language == DisplayLanguage::en;
    test::LanguageScope scope(language);
    const MatchClip clip;
    test::LiveEditorStore live;
    EditorStore& store = *live.store;
    store.project = test::timeline({clip.media}, {test::videoClip(clip.media, 0, kFrames)});
    for (Segment& s : store.project.segments.edit())
        s.hold = 5;
    store.setShowingProjectStart(false);
    store.normalize();
    store.choose(0);
    store.undoStack.clear();
    // Reports completion at once and returns a track that starts and ends at the seed, so each
    // player stays where he was clicked.
    store.trackingSeedRunner = [](const Media&, std::int64_t start, std::int64_t end, Point seed,
                                  RingTrackingJob&, TrackingTarget,
                                  const EditorStore::AnalysisProgress& progress) {
        progress(1);
        return test::straightTrack(start, seed, end, seed);
    };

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

    StudioMaterialRow* teamRow = nullptr;
    for (auto* row : editor.findChildren<StudioMaterialRow*>())
        if (row->kind() == GraphicKind::teamRing && row->isVisible()) teamRow = row;
    ASSERT_TRUE(teamRow);
    QTest::mouseClick(teamRow, Qt::LeftButton);
    ASSERT_TRUE(store.trackingPicking);
    test::waitUntil([] { return false; }, 200);
    // Taken after arming but before the first click, so that whatever differs later around a
    // player is his mark.
    const QImage armed = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const Point red = clip.feet(0), blue = [&] {
        const auto p = clip.match.players(0)[1];
        return Point{p.feet.x() / 640, p.feet.y() / 360};
    }();
    click(view, at(red));
    click(view, at(blue));
    EXPECT_EQ(store.status, english ? "2 players selected · Keep clicking; Enter to start tracking"
                                    : "2人を選択 · 続けてクリック、Enterで追跡開始");
    auto* done = editor.findChild<QToolButton*>("library.pickDone");
    ASSERT_TRUE(done);
    test::waitUntil([&] { return done->isVisible() && done->isEnabled(); });
    EXPECT_TRUE(done->isVisible());
    EXPECT_TRUE(done->isEnabled());
    const QImage picking = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
    test::keepShot(picking, english ? "team-picking-en.png" : "team-picking-ja.png");
    // Each picked player is marked where he was clicked.
    const auto marked = [&](Point p) {
        // Looks at a square of 25 × 25 pixels around the point, with the same limit of 60 as in
        // the ring test.
        int differing = 0;
        const QPoint c = origin + at(p).toPoint();
        for (int y = c.y() - 12; y <= c.y() + 12; ++y)
            for (int x = c.x() - 12; x <= c.x() + 12; ++x) {
                const QColor a = armed.pixelColor(x, y), b = picking.pixelColor(x, y);
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                        std::abs(a.blue() - b.blue()) >
                    60)
                    ++differing;
            }
        return differing;
    };
    EXPECT_GT(marked(red), 10);
    EXPECT_GT(marked(blue), 10);
    // A spot nobody clicked serves as control: if the whole picture had changed between the shots,
    // the two checks above would pass without any marks.
    EXPECT_EQ(marked({0.5, 0.8}), 0);

    QTest::mouseClick(done, Qt::LeftButton);
    // An empty job alone could also mean that picking is still going on, so both have to be over.
    ASSERT_TRUE(test::waitUntil([&] { return !store.trackingJob && !store.trackingPicking; }, 20000));
    ASSERT_EQ(store.project.segments[0].graphics.size(), 1u);
    // Both players end up in one graphic, yet the run leaves two undo entries, against one for the
    // single ring.
    EXPECT_EQ(store.project.segments[0].graphics[0].teamRingCount(), 2);
    EXPECT_EQ(store.undoStack.size(), 2u);
    test::waitUntil([] { return false; }, 300);
    test::keepShot(editor.grab().toImage(), english ? "team-tracked-en.png" : "team-tracked-ja.png");
    store.localTime = 30 / kFps;
    store.refresh();
    // Gives the refresh time to begin loading; otherwise the next wait could succeed at once on
    // the old picture.
    test::waitUntil([] { return false; }, 100);
    test::waitUntil([&] { return !store.loading; }, 20000);
    test::waitUntil([] { return false; }, 300);
    test::keepShot(editor.grab().toImage(), english ? "team-frame30-en.png" : "team-frame30-ja.png");
}

// Each test runs once per language, and GetParam picks the expected texts and the screenshot
// names.
INSTANTIATE_TEST_SUITE_P(Languages, TrackingPickWindowTest,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace tracking_pick_window_test
} // namespace zb
