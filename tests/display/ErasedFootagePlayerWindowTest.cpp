// Erasing a person from real footage in the running editor window, as a coach does it: the
// fixed-camera clip of pedestrians (support/PeopleFootage) is imported, the playhead put on a
// person walking beside another, F freezes it, the erase tool is armed in the library and the
// person clicked on the chest with the pointer. Where he stood the viewer and the exported movie
// must show the ground the camera sees there when nobody is in the way (the median of the clip's
// frames), and the person beside him must stay as filmed, also where the two touch. Screenshots
// go to ZB_SHOT_DIR when set.

#include "app/AppDelegate.h"
#include "app/StudioDesign.h"
#include "app/StudioMaterialRow.h"
#include "display/PlayerToolClicks.h"
#include "display/XKeyboard.h"
#include "editor/EditorView.h"
#include "export/ExportTask.h"
#include "ghost/PlayerMovement.h"
#include "render/RendererGeometry.h"
#include "support/LiveEditorStore.h"
#include "support/PeopleFootage.h"
#include "support/TestMovies.h"
#include "support/WaitUntil.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>

namespace zb {
namespace erased_footage_player_window_test {

// A person erased from a chest click and the place of the person beside him (frame pixels): what
// differs from the empty ground there is the neighbour, and none of it the erased person, whose
// truth is the rest of the region joined to the click.
struct Case {
    const char* name;
    test::FootageClick erased;
    cv::Rect beside;
    double painted = 0.01; // the share of the neighbour (beyond the feather) the viewer may change
};
const Case kCases[] = {
    {"a man in a dark jacket, a man in jeans a few steps to his right", {80, 272, 193}, {368, 176, 34, 90}},
    // Pairs that background subtraction sees as one region. Walking shoulder to shoulder: his
    // arm and bag touch her sleeve.
    {"a man in a red jacket, a woman in a black coat touching his arm", {330, 630, 227}, {646, 190, 54, 105}},
    {"the woman in the black coat, the man in the red jacket touching her sleeve",
     {330, 661, 225},
     {590, 190, 56, 105}},
    // Two men, the nearer one's shoulder at the other's hand, his near half inside the erase area.
    {"a man in a red jacket, a man in a brown jacket at his hand", {730, 288, 212}, {306, 185, 40, 100}},
    // A man passing in front of another, his head and shoulder inside the erase area; the hand
    // he reaches across the erased man's hip goes with him.
    {"a man in a dark jacket, a man in a striped top passing in front of him",
     {160, 491, 226},
     {505, 215, 40, 95},
     0.05},
};
// The patch may cover his silhouette and its feather (two canvas units, feathered out over two
// more): a neighbour's pixels this close to him (frame pixels) are not held to stay as filmed.
constexpr int kFeatherBand = 4;

struct ErasedFootagePlayerWindowTest : ::testing::Test {
    static void SetUpTestSuite() { Studio::install(); }
};

// How far a picture is from the empty ground over a person's frame pixels: the share of them
// visibly different, and the mean difference. `pixel` reads the picture under a frame pixel.
struct Distance {
    double visible = 0, mean = 0;
};
template <typename Pixel> Distance distance(const cv::Mat& person, const cv::Mat& ground, Pixel pixel) {
    Distance d;
    int count = 0;
    for (int y = 0; y < person.rows; ++y)
        for (int x = 0; x < person.cols; ++x) {
            if (!person.at<std::uint8_t>(y, x)) continue;
            const cv::Vec3b g = ground.at<cv::Vec3b>(y, x);
            const int difference = test::difference(pixel(x, y), qRgb(g[2], g[1], g[0]));
            d.visible += difference > test::kVisible;
            d.mean += difference;
            ++count;
        }
    if (count > 0) d.visible /= count, d.mean /= count;
    return d;
}

void eraseBesideAnother(const Case& c, test::XKeyboard& input) {
    SCOPED_TRACE(c.name);
    const test::PeopleFootage* footage = test::PeopleFootage::shared();
    const test::FootageClick& click = c.erased;

    // The truth: the person under the click and the one beside him, as the fixed camera sees
    // them against the empty ground; of him only what lies inside the box the click cuts, of the
    // neighbour only what lies beyond his feather.
    const QImage frame = footage->frame(click.frame);
    ASSERT_FALSE(frame.isNull());
    cv::Mat inBeside = cv::Mat::zeros(frame.height(), frame.width(), CV_8UC1);
    inBeside(c.beside).setTo(255);
    cv::Mat erased = footage->personMask(test::bgrOf(frame), {click.x, click.y}) & ~inBeside;
    ASSERT_GT(cv::countNonZero(erased), 400);
    // Of the neighbour, what lies farther than `band` from him.
    const cv::Mat neighbour = footage->changed(test::bgrOf(frame)) & inBeside;
    const auto beyond = [&](int band) {
        cv::Mat nearHim;
        cv::dilate(erased, nearHim,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * band + 1, 2 * band + 1}));
        return cv::Mat(neighbour & ~nearHim);
    };
    const cv::Mat beside = beyond(kFeatherBand);
    ASSERT_GT(cv::countNonZero(beside), 400) << "no second person beside him";

    test::PlayerToolWindow window("Plaza");
    EditorStore& store = window.store;
    EditorView& editor = window.editor;
    ASSERT_TRUE(window.active());
    const auto shoot = [&](const char* name) {
        test::shootScreen(QString::fromUtf8(name) + "-" + QString::number(click.frame) + "-" +
                          QString::number(click.x));
    };

    store.importURLs({footage->media().path.value_or("")});
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return !store.projectBusy() && store.project.segments.size() == 1 && !store.loading && store.base;
        },
        30000));
    auto* canvas = editor.findChild<CanvasView*>("viewerCanvas");
    ASSERT_TRUE(canvas);
    const double fps = store.media()->fps;
    store.localTime = (click.frame + 0.5) / fps;
    store.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return !store.loading && store.frame() == click.frame; }, 10000));
    input.click(canvas->mapToGlobal(QPoint(8, 8)));
    input.tap(XK_f);
    ASSERT_TRUE(test::waitUntil(
        [&] { return store.segment() && store.segment()->kind == Segment::Kind::freeze; }, 3000));
    const auto freezeIndex = std::size_t(store.selected());
    ASSERT_EQ(store.segment()->startFrame, click.frame);
    ASSERT_TRUE(test::waitUntil([&] { return !store.loading && store.base; }, 10000));

    test::waitUntil([] { return false; }, 200);
    const QImage unerased = canvas->grab().toImage();
    const test::LiveCanvasGeometry geometry(canvas);
    const auto onScreen = [&](Point p) {
        return canvas->mapToGlobal(geometry.viewPoint(p, canvas->editingViewport()).toPoint());
    };
    test::armPlayerTool(editor, input, store, GraphicKind::playerErase);
    test::clickPlayer(store, input, onScreen(test::canvasPoint(frame, click.x, click.y)), 0);
    ASSERT_EQ(store.segment()->graphics.size(), 1u) << store.status;
    const Graphic material = store.segment()->graphics.back();
    ASSERT_EQ(material.kind, GraphicKind::playerErase);

    // Only his pixels inside the erase area count: what of him lies below it is not asked for.
    const QRectF box = PlayerMovement::sourceRect(material);
    const QRectF fit = Renderer::fit(frame, Renderer::canvasRect);
    const double scale = fit.width() / frame.width();
    for (int y = 0; y < erased.rows; ++y)
        for (int x = 0; x < erased.cols; ++x)
            if (!box.contains(fit.left() + (x + 0.5) * scale, fit.top() + (y + 0.5) * scale))
                erased.at<std::uint8_t>(y, x) = 0;
    const auto filmed = [&](int x, int y) { return frame.pixel(x, y); };
    const Distance withHim = distance(erased, footage->background(), filmed);

    store.setSelectedGraphic(std::nullopt);
    store.refresh();
    ASSERT_TRUE(
        test::waitUntil([&] { return !store.loading && store.playerRepairs.contains(material.id); }, 20000));
    test::waitUntil([] { return false; }, 200);
    shoot("footage-erased");
    const QImage viewed = canvas->grab().toImage();
    const double dpr = viewed.devicePixelRatio();
    const auto viewPixel = [&](const QImage& view, int x, int y) {
        const Point p = test::canvasPoint(frame, x, y);
        const QPointF at = geometry.viewPoint(p, canvas->editingViewport()) * dpr;
        return view.pixel(int(at.x()), int(at.y()));
    };
    const auto viewerPixel = [&](int x, int y) { return viewPixel(viewed, x, y); };

    // (a) The viewer: the ground where he stood, his neighbour as the viewer showed him before.
    // The viewer draws the frame at its own scale, so a filmed pixel meets a blur of its
    // neighbours there. A patch of the wrong ground (grass over tarmac, a light blob over dark
    // tarmac) leaves most of him visibly different, and half his difference to the ground.
    const Distance inViewer = distance(erased, footage->background(), viewerPixel);
    EXPECT_LT(inViewer.visible, 0.45) << "the viewer shows him, not the ground";
    EXPECT_LT(inViewer.mean, 0.35 * withHim.mean) << "the patch is not the ground around him";
    cv::Mat shownBefore(frame.height(), frame.width(), CV_8UC3);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = viewPixel(unerased, x, y);
            shownBefore.at<cv::Vec3b>(y, x) = cv::Vec3b(qBlue(p), qGreen(p), qRed(p));
        }
    // The viewer shows the frame smaller: a pixel there blends a frame pixel more of the patch.
    const Distance neighbourInViewer = distance(beyond(kFeatherBand + 1), shownBefore, viewerPixel);
    EXPECT_LT(neighbourInViewer.visible, c.painted) << "the person beside him was painted over";

    // (b) The export, of the freeze alone (an export range, as I and O set it).
    const double freezeStart = store.project.offset(freezeIndex);
    store.exportInTime = freezeStart;
    store.exportOutTime = freezeStart + store.project.segments[freezeIndex].hold;
    QTemporaryDir dir;
    const std::string movie = QDir(dir.path()).filePath("out.mp4").toStdString();
    startExport(store, movie, std::nullopt, false);
    ASSERT_TRUE(test::waitUntil([&] { return !store.exporting; }, 60000));
    const int exportedFrame = int(std::lround(store.project.segments[freezeIndex].hold / 2 * fps));
    const std::map<int, QImage> decoded = test::ffmpegFrames(movie, {exportedFrame});
    ASSERT_EQ(decoded.count(exportedFrame), 1u);
    const QImage exported = decoded.at(exportedFrame).scaled(1280, 720);
    const auto exportedPixel = [&](int x, int y) {
        const Point p = test::canvasPoint(frame, x, y);
        return exported.pixel(int(p.x * 1280), int(p.y * 720));
    };
    const Distance inExport = distance(erased, footage->background(), exportedPixel);
    EXPECT_LT(inExport.visible, 0.45) << "the export shows him, not the ground";
    EXPECT_LT(inExport.mean, 0.35 * withHim.mean);
    // The exported movie is encoded: its neighbour is held to the filmed frame more loosely.
    EXPECT_LT(distance(beside, test::bgrOf(frame), exportedPixel).visible, 0.05);
    std::cout << c.name << ": with him " << withHim.visible << " / " << withHim.mean << ", viewer "
              << inViewer.visible << " / " << inViewer.mean << ", export " << inExport.visible << " / "
              << inExport.mean << ", neighbour in viewer " << neighbourInViewer.visible << "\n";

    store.dirty = false;
    editor.close();
}

TEST_F(ErasedFootagePlayerWindowTest, ErasedPersonLeavesTheGroundAndThePersonBesideHimStays) {
    ASSERT_TRUE(test::PeopleFootage::shared())
        << "the people footage is missing (scripts/setup installs Debian's opencv-doc)";
    test::XKeyboard input;
    ASSERT_TRUE(input.ready()) << "no X server or XTest";
    for (const Case& c : kCases)
        eraseBesideAnother(c, input);
}

} // namespace erased_footage_player_window_test
} // namespace zb
