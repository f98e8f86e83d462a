// Correcting a tracked ring in the editor window on a real X server, with the real tracker on an
// encoded match clip: the ring is dragged on a paused frame from one player onto another; the
// window says it analyses the rest from the new position, then the track follows the new player
// from there on while the frames before stay on the old one. Screenshots are written when
// ZB_SHOT_DIR names a folder.

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "editor/TrackingAnalysisOverlay.h"
#include "store/EditorStore.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include "../store/StoreTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace zb {
namespace tracking_correction_window_test {

constexpr double kFps = 30;
constexpr int kFrames = 40;
constexpr int kWidth = 640;
constexpr int kHeight = 360;

Point feet(const test::SyntheticPlayer& p) {
    return {p.feet.x() / kWidth, p.feet.y() / kHeight};
}

void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void shoot(QWidget& window, const char* name, DisplayLanguage language) {
    const QString dir = qEnvironmentVariable("ZB_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    window.grab().save(dir + "/" + name + (language == DisplayLanguage::en ? "-en" : "-ja") + ".png");
}

void sendMouse(QWidget* view, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

TEST(TrackingCorrectionWindow, DraggingATrackedRingReTracksTheRestFromTheNewPosition) {
    static const bool styled = (Studio::install(), true);
    (void)styled;

    // A red player walking right and a blue one walking left, never meeting in these frames.
    test::SyntheticMatchOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.frameCount = kFrames;
    options.fps = kFps;
    options.players = 0;
    options.ball = false;
    test::SyntheticMatch match(options);
    match.setRunners({test::SyntheticMatch::straightRunner({200, 230}, {1.0, 0}, true),
                      test::SyntheticMatch::straightRunner({450, 240}, {-0.8, 0}, false)});
    QTemporaryDir dir;
    const std::string path = dir.filePath("match.mp4").toStdString();
    {
        test::TestMovieOptions movie;
        movie.width = kWidth;
        movie.height = kHeight;
        movie.rateNumerator = int(kFps);
        movie.frames = kFrames;
        movie.keyframeInterval = 30;
        test::writeMatchMovie(match, path, movie, kFrames);
    }
    const Media media{
        .id = Uuid::random(), .name = "match", .path = path, .fps = kFps, .frameCount = kFrames};

    // The ring follows the red player over the whole clip; its box is his.
    RingTrack red;
    for (int i = 0; i < kFrames; ++i)
        red.samples.push_back({.frame = i, .foot = feet(match.players(i)[0])});
    red.requestedEnd = kFrames - 1;
    const QRectF box = match.players(kFrames - 1)[0].box;
    red.lastBox = NormalizedRect{box.left() / kWidth, 1 - box.bottom() / kHeight, box.width() / kWidth,
                                 box.height() / kHeight};
    const int dragFrame = 8;

    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        test::LanguageScope scope(language);
        test::LiveEditorStore live;
        EditorStore& store = *live.store;
        Graphic ring = test::trackedGraphic(GraphicKind::ring, red);
        Segment clip = test::videoClip(media, 0, kFrames);
        clip.graphics = {ring};
        store.project = test::withHolds(test::timeline({media}, {clip}));
        store.setShowingProjectStart(false);
        store.showingIntro = false;
        store.normalize();
        store.choose(0);
        store.localTime = dragFrame / kFps;
        store.refresh();
        store.undoStack.clear();
        // The analysis waits for the test to have looked at the window while it runs: on a loaded
        // machine it could otherwise end before the window has shown that it started.
        std::atomic<bool> analysisMayRun = false;
        store.trackingRunner = [real = store.trackingRunner,
                                &analysisMayRun](const TrackingRunRequest& request, RingTrackingJob& job,
                                                 const EditorStore::AnalysisProgress& progress) {
            while (!analysisMayRun && !job.stopped())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return real(request, job, progress);
        };

        EditorView editor(store);
        editor.resize(EditorView::defaultSize);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        ASSERT_TRUE(test::waitUntil([&] { return store.base.has_value(); }, 20000));
        settle();
        auto* view = editor.viewerWidget()->findChild<CanvasView*>();
        ASSERT_NE(view, nullptr);
        const ViewerCanvasGeometry geometry(QRectF(view->rect()));
        const auto at = [&](Point p) { return geometry.viewPoint(p, view->editingViewport()); };
        auto* overlay = editor.findChild<TrackingAnalysisOverlay*>();
        ASSERT_NE(overlay, nullptr);
        auto* status = editor.findChild<QLabel*>("statusLine");
        ASSERT_NE(status, nullptr);

        // Drag the ring from the red player's feet onto the blue player's.
        const Point from = feet(match.players(dragFrame)[0]);
        const Point to = feet(match.players(dragFrame)[1]);
        ASSERT_EQ(store.rate(), 0);
        sendMouse(view, QEvent::MouseButtonPress, at(from));
        for (int step = 1; step <= 8; ++step) {
            const double k = step / 8.0;
            sendMouse(view, QEvent::MouseMove,
                      at(Point{from.x + k * (to.x - from.x), from.y + k * (to.y - from.y)}));
        }
        sendMouse(view, QEvent::MouseButtonRelease, at(to));
        ASSERT_TRUE(store.trackingJob);
        EXPECT_TRUE(test::waitUntil([&] { return overlay->isVisible(); }));
        const std::string analysing = language == DisplayLanguage::en
                                          ? "Analyzing the remaining range from the new position…"
                                          : "移動した位置から、残りの区間を解析しています…";
        EXPECT_TRUE(test::waitUntil([&] { return status->text().toStdString() == analysing; }))
            << status->text().toStdString();
        settle();
        const QImage running = editor.grab().toImage();
        shoot(editor, "drag-correction-analysing", language);
        // The progress card is dark over the viewer.
        const QPoint card = overlay->mapTo(&editor, QPoint(6, overlay->height() - 6));
        EXPECT_LT(running.pixelColor(card).lightness(), 60);

        analysisMayRun = true;
        ASSERT_TRUE(test::waitUntil([&] { return !store.trackingJob; }, 120000));
        EXPECT_TRUE(test::waitUntil([&] { return !overlay->isVisible(); }));
        const std::string updated = language == DisplayLanguage::en
                                        ? "Tracking updated from the correction • Ctrl+Z to undo the move"
                                        : "修正位置から先の追跡を更新しました • Ctrl+Zで移動前へ戻せます";
        EXPECT_TRUE(test::waitUntil([&] { return status->text().toStdString() == updated; }))
            << status->text().toStdString();
        const RingTrack& after = *store.project.segments[0].graphics[0].ringTrack;
        // Before the corrected frame it stays on the red player...
        EXPECT_NEAR(after.position(4)->x, feet(match.players(4)[0]).x, 1e-6);
        // ...from it on it follows the blue one.
        for (const int frame : {dragFrame, 20, 32}) {
            const auto p = after.position(frame);
            ASSERT_TRUE(p) << frame;
            const test::SyntheticPlayer blue = match.players(frame)[1];
            EXPECT_NEAR(p->x * kWidth, blue.feet.x(), 0.25 * blue.box.height()) << frame;
            EXPECT_NEAR(p->y * kHeight, blue.feet.y(), 0.25 * blue.box.height()) << frame;
        }
        store.localTime = 32 / kFps;
        store.refresh();
        store.markChanged();
        ASSERT_TRUE(test::waitUntil([&] { return !store.loading; }, 20000));
        settle();
        shoot(editor, "drag-correction-done", language);

        // One undo brings back the track from before the drag.
        store.undo();
        EXPECT_EQ(*store.project.segments[0].graphics[0].ringTrack, red);
    }
}

} // namespace tracking_correction_window_test
} // namespace zb
