// Moving a person beside an erased one in the running editor window, as a coach does it: on the
// fixed-camera clip of pedestrians (support/PeopleFootage) the woman in the black coat is erased
// from a chest click, then the man in the red and navy jacket walking beside her, papers in his
// hand, is clicked with the player-move tool, the "Refine cutout" sheet that opens is applied as
// it is, and his destination is dragged 50 frame pixels to the right on the viewer. After the
// move the viewer must show him whole at his new place, head and papers included, and the empty
// ground (the median of the clip's frames) where he stood. Screenshots go to ZB_SHOT_DIR when set.

#include "app/StudioDesign.h"
#include "display/PlayerToolClicks.h"
#include "render/FrameReader.h"
#include "render/RendererGeometry.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/CutoutEditorSheet.h"
#include "support/PeopleFootage.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QPushButton>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <iostream>

namespace zb {
namespace moved_beside_erased_window_test {

// Source 54 s: she walks on his left (the picture's right), her chest beside his, his papers in
// the hand away from her.
constexpr int kFrame = 540;
constexpr test::FootageClick kWoman{kFrame, 308, 425};
constexpr int kGap = 287;  // the frame column between them
constexpr int kShift = 50; // frame pixels to the right
// A viewer pixel this far from the ground (largest channel difference) is not ground: the patch
// is made of the grass around him, not the clip's median, and the viewer draws it smaller.
constexpr int kOff = 60;

struct MovedBesideErasedUnderWindowManager : ::testing::Test {
    static void SetUpTestSuite() { Studio::install(); }
};

void moveBesideErased(const test::FootageClick& man) {
    const test::PeopleFootage* footage = test::PeopleFootage::shared();
    ASSERT_TRUE(footage) << "the people footage is missing (scripts/setup installs Debian's opencv-doc)";
    test::XKeyboard input;
    ASSERT_TRUE(input.ready()) << "no X server or XTest";

    SCOPED_TRACE("his chest clicked at " + std::to_string(man.x) + ", " + std::to_string(man.y));
    const QImage frame = footage->frame(kFrame);
    ASSERT_FALSE(frame.isNull());
    const cv::Mat bgr = test::bgrOf(frame);
    // The two walk side by side: the fixed camera sees them as one region, so each is the part of
    // it on his side of the gap between them.
    const cv::Mat both = footage->personMask(bgr, {man.x, man.y});
    ASSERT_GT(cv::countNonZero(both), 1500);
    cv::Mat him = both.clone();
    him(cv::Rect(kGap, 0, him.cols - kGap, him.rows)).setTo(0);
    ASSERT_GT(cv::countNonZero(him), 700);
    // His head, and the papers in his left hand.
    const cv::Rect head(245, 380, 30, 25), papers(230, 462, 30, 16);

    test::PlayerToolWindow window("Plaza");
    EditorStore& store = window.store;
    EditorView& editor = window.editor;
    ASSERT_TRUE(window.active());
    CanvasView* canvas = test::freezeMovieAt(window, input, footage->media().path.value_or(""), kFrame);
    ASSERT_TRUE(canvas);
    const test::LiveCanvasGeometry geometry(canvas);
    const auto onScreen = [&](Point p) {
        return canvas->mapToGlobal(geometry.viewPoint(p, canvas->editingViewport()).toPoint());
    };

    test::armPlayerTool(editor, input, store, GraphicKind::playerErase);
    ASSERT_TRUE(test::clickPlayer(store, input, onScreen(test::canvasPoint(frame, kWoman.x, kWoman.y)), 0))
        << store.status;
    const Uuid erased = store.segment()->graphics.back().id;
    store.setSelectedGraphic(std::nullopt);
    store.refresh();
    ASSERT_TRUE(
        test::waitUntil([&] { return !store.loading && store.playerRepairs.contains(erased); }, 20000));
    test::shootScreen(QString("moved-beside-erased-1-woman-erased-%1-%2").arg(man.x).arg(man.y));

    test::armPlayerTool(editor, input, store, GraphicKind::playerMove);
    ASSERT_TRUE(test::clickPlayer(store, input, onScreen(test::canvasPoint(frame, man.x, man.y)), 1))
        << store.status;
    ASSERT_EQ(store.segment()->graphics.back().kind, GraphicKind::playerMove);
    {
        // The window cuts him out of the source frame, not of the freeze as composed with her
        // patch, at the canvas point under the pixel clicked, with the clip's ground: what the
        // cut-out gives for that frame and point anywhere else (`zbtool cutout` included).
        const Graphic& g = store.segment()->graphics.back();
        const QPoint clicked =
            geometry.viewPoint(test::canvasPoint(frame, man.x, man.y), canvas->editingViewport()).toPoint();
        const Point at = geometry.normalizedPoint(QPointF(clicked), canvas->editingViewport(), false);
        FrameReader reader(false);
        const QImage source = *reader.frame(*store.media(), man.frame, true);
        const Segment& clip = *store.segment();
        const Graphic alone =
            ClickPlayerCutout::make(source, at, clip.groundRGB, clip.keyTolerance.value_or(0.085));
        EXPECT_EQ(g.points, alone.points);
        EXPECT_EQ(g.cutoutMethod, alone.cutoutMethod);
        EXPECT_TRUE(g.playerCutoutPNG && alone.playerCutoutPNG &&
                    *g.playerCutoutPNG == *alone.playerCutoutPNG);
    }
    ASSERT_TRUE(test::waitUntil([&] { return editor.findChild<CutoutEditorSheet*>() != nullptr; }, 3000));
    auto* sheet = editor.findChild<CutoutEditorSheet*>();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->isVisible(); }, 3000));
    test::shootScreen(QString("moved-beside-erased-2-refine-%1-%2").arg(man.x).arg(man.y));
    const Graphic cut = store.segment()->graphics.back();
    sheet->findChild<QPushButton*>("cutoutApply")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !store.cutoutEditing(); }, 3000));
    // Applied without a stroke, the sheet keeps the box and the cut-out the click made.
    EXPECT_EQ(store.segment()->graphics.back(), cut);

    // His destination handle dragged 50 frame pixels to the right.
    const Graphic before = store.segment()->graphics.back();
    ASSERT_GE(before.points.size(), 3u);
    const QRectF fit = Renderer::fit(frame, Renderer::canvasRect);
    const double unitsPerPixel = fit.width() / frame.width();
    const Point from = before.points[2];
    const Point to{from.x + kShift * unitsPerPixel / Renderer::canvasRect.width(), from.y};
    input.moveTo(onScreen(from));
    input.button(true);
    test::waitUntil([] { return false; }, 50);
    input.moveTo((onScreen(from) + onScreen(to)) / 2);
    test::waitUntil([] { return false; }, 50);
    input.moveTo(onScreen(to));
    test::waitUntil([] { return false; }, 50);
    input.button(false);
    const Graphic moved = store.segment()->graphics.back();
    ASSERT_NEAR(moved.points[2].x, to.x, 0.003) << "the destination was not dragged";

    store.setSelectedGraphic(std::nullopt);
    store.localTime = std::min(store.duration() - 0.01, 4.0);
    store.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return !store.loading; }, 20000));
    test::waitUntil([] { return false; }, 300);
    test::shootScreen(QString("moved-beside-erased-3-moved-%1-%2").arg(man.x).arg(man.y));
    const QImage viewed = canvas->grab().toImage();
    const double dpr = viewed.devicePixelRatio();
    const auto shown = [&](int x, int y) {
        const QPointF at =
            geometry.viewPoint(test::canvasPoint(frame, x, y), canvas->editingViewport()) * dpr;
        return viewed.pixel(int(at.x()), int(at.y()));
    };
    const cv::Mat& ground = footage->background();
    const auto groundAt = [&](int x, int y) {
        const cv::Vec3b g = ground.at<cv::Vec3b>(y, x);
        return qRgb(g[2], g[1], g[0]);
    };

    // Where he stood (beyond his new place): the ground. Of his head and papers at their new
    // place: him as filmed, not the ground.
    const auto share = [&](const cv::Rect& region, int dx, auto visiblyOff) {
        int count = 0, off = 0;
        for (int y = region.y; y < region.y + region.height; ++y)
            for (int x = region.x; x < region.x + region.width; ++x) {
                if (!him.at<std::uint8_t>(y, x) ||
                    test::difference(frame.pixel(x, y), groundAt(x, y)) <= kOff)
                    continue;
                ++count;
                off += visiblyOff(x, y, x + dx);
            }
        return count ? double(off) / count : 1.0;
    };
    const auto stillThere = [&](int x, int y, int) {
        return test::difference(shown(x, y), groundAt(x, y)) > kOff;
    };
    const auto missing = [&](int x, int y, int nx) {
        return test::difference(shown(nx, y), frame.pixel(x, y)) >
               test::difference(shown(nx, y), groundAt(nx, y));
    };
    const cv::Rect body = cv::boundingRect(him);
    const cv::Rect oldPlace(body.x, body.y, kShift, body.height); // what his moved copy cannot cover
    const double left = share(oldPlace, 0, stillThere), leftHead = share(head, 0, stillThere),
                 leftPapers = share(papers, 0, stillThere);
    const double headMissing = share(head, kShift, missing), papersMissing = share(papers, kShift, missing);
    std::cout << "left at his old place " << left << " (head " << leftHead << ", papers " << leftPapers
              << "); missing at his new place: head " << headMissing << ", papers " << papersMissing << "\n";
    EXPECT_LT(left, 0.05) << "he stays at his old place";
    EXPECT_LT(leftHead, 0.05) << "his head stays at his old place";
    EXPECT_LT(leftPapers, 0.05) << "his papers stay at his old place";
    EXPECT_LT(headMissing, 0.2) << "the moved copy has no head";
    EXPECT_LT(papersMissing, 0.3) << "the moved copy has no papers";

    store.dirty = false;
    editor.close();
}

TEST_F(MovedBesideErasedUnderWindowManager, TheManWithThePapersMovesWholeBesideTheErasedWoman) {
    // Chest clicks a few pixels apart, on his jacket's red and navy halves.
    for (const auto& [x, y] : {std::pair{254, 435}, {258, 435}, {262, 445}, {266, 435}, {266, 445}})
        moveBesideErased({kFrame, x, y});
}

} // namespace moved_beside_erased_window_test
} // namespace zb
