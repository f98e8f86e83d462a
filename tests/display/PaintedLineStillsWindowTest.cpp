// Erasing the two people of the painted-line stills (tests/fixtures/erase-on-painted-line: a real
// pitch's grass with a bright touchline, a real person pasted with the shoes on it, and the same
// picture without the person) from a chest click, in the running editor window under a window
// manager: every pixel of the person shows the empty ground, and the line runs on through the
// patch, in the viewer and in the exported movie. Screenshots go to ZB_SHOT_DIR when set.

#include "display/PlayerToolClicks.h"
#include "display/XKeyboard.h"
#include "editor/EditorView.h"
#include "export/ExportTask.h"
#include "ghost/PlayerMovement.h"
#include "support/BuildPaths.h"
#include "support/PeopleFootage.h"
#include "support/TestMovies.h"
#include "support/WaitUntil.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QDir>
#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace painted_line_stills_window_test {

struct PaintedLineStillsUnderWindowManager : ::testing::Test {
    static void SetUpTestSuite() { Studio::install(); }
};

QImage still(const std::string& name) {
    return QImage(QString::fromStdString(test::sourceDir() + "/tests/fixtures/erase-on-painted-line/" + name +
                                         ".png"))
        .convertToFormat(QImage::Format_RGB32);
}

// How a shown picture (`shown` reads it under a picture pixel) compares with the empty ground:
// the share of the person's pixels visibly different from it, and the share of the line's columns
// over `area` (picture pixels) whose middle row shows the line.
struct Compared {
    double left = 1, line = 0;
    int columns = 0;
};
template <typename Shown>
Compared compared(const QImage& ground, const cv::Mat& person, const cv::Mat& line, const cv::Rect& area,
                  Shown shown) {
    Compared c;
    int pixels = 0, visible = 0;
    for (int y = 0; y < person.rows; ++y)
        for (int x = 0; x < person.cols; ++x)
            if (person.at<std::uint8_t>(y, x)) {
                ++pixels;
                visible += test::difference(shown(x, y), ground.pixel(x, y)) > test::kVisible;
            }
    c.left = pixels ? double(visible) / pixels : 1;
    int shows = 0;
    for (int x = std::max(area.x, 0); x < std::min(area.br().x, line.cols); ++x) {
        // The line's middle row in this column.
        int first = -1, last = -1;
        for (int y = 0; y < line.rows; ++y)
            if (line.at<std::uint8_t>(y, x)) {
                if (first < 0) first = y;
                last = y;
            }
        if (first < 0) continue;
        const int middle = (first + last) / 2;
        ++c.columns;
        shows += test::difference(shown(x, middle), ground.pixel(x, middle)) <= 40;
    }
    c.line = c.columns ? double(shows) / c.columns : 0;
    return c;
}

TEST_F(PaintedLineStillsUnderWindowManager, ErasedFromAClickTheyLeaveTheGroundAndTheLineRunsOn) {
    const QImage ground = still("ground");
    ASSERT_FALSE(ground.isNull());
    ASSERT_EQ(ground.size(), QSize(1280, 720));
    const cv::Mat groundBgr = test::bgrOf(ground);
    // The touchline: the bright paint that comes in at the picture's left edge (the photo's own
    // line in its lower right corner is another).
    cv::Mat bright = cv::Mat::zeros(groundBgr.size(), CV_8UC1);
    for (int y = groundBgr.rows * 3 / 4; y < groundBgr.rows; ++y)
        for (int x = 0; x < groundBgr.cols; ++x) {
            const cv::Vec3b c = groundBgr.at<cv::Vec3b>(y, x);
            if (c[0] > 190 && c[1] > 190 && c[2] > 190) bright.at<std::uint8_t>(y, x) = 255;
        }
    cv::Mat parts;
    cv::connectedComponents(bright, parts, 8, CV_32S);
    int touchline = 0;
    for (int y = 0; y < parts.rows && !touchline; ++y)
        touchline = parts.at<int>(y, 0);
    ASSERT_GT(touchline, 0);
    const cv::Mat line = parts == touchline;
    ASSERT_GT(cv::boundingRect(line).width, 450);
    const struct {
        const char* name;
        Point chest;
    } people[] = {{"man-red-jacket", {0.09609, 0.85097}}, {"woman-fair-hair", {0.33203, 0.85792}}};
    for (const auto& who : people) {
        SCOPED_TRACE(who.name);
        const QImage picture = still(who.name);
        ASSERT_EQ(picture.size(), ground.size());
        cv::Mat person;
        cv::absdiff(test::bgrOf(picture), groundBgr, person);
        cv::cvtColor(person, person, cv::COLOR_BGR2GRAY);
        person = person > 0;
        QTemporaryDir dir;
        const std::string movie = QDir(dir.path()).filePath("still.mp4").toStdString();
        test::writeStillMovie(movie, picture);
        test::XKeyboard input;
        ASSERT_TRUE(input.ready()) << "no X server or XTest";
        test::PlayerToolWindow window("Touchline");
        EditorStore& store = window.store;
        EditorView& editor = window.editor;
        ASSERT_TRUE(window.active());
        CanvasView* canvas = test::freezeMovieAt(window, input, movie, 12);
        ASSERT_TRUE(canvas);
        const auto freezeIndex = std::size_t(store.selected());
        const test::LiveCanvasGeometry geometry(canvas);
        test::armPlayerTool(editor, input, store, GraphicKind::playerErase);
        ASSERT_TRUE(test::clickPlayer(
            store, input,
            canvas->mapToGlobal(geometry.viewPoint(who.chest, canvas->editingViewport()).toPoint()), 0))
            << store.status;
        const Graphic material = store.segment()->graphics.back();
        ASSERT_EQ(material.kind, GraphicKind::playerErase);
        store.setSelectedGraphic(std::nullopt);
        store.refresh();
        ASSERT_TRUE(test::waitUntil(
            [&] { return !store.loading && store.playerRepairs.contains(material.id); }, 20000));
        test::waitUntil([] { return false; }, 200);
        test::shootScreen(QString("painted-line-still-erased-") + who.name);

        // The picture fills the canvas: its pixels are canvas units.
        const QRectF box = PlayerMovement::sourceRect(material);
        const cv::Rect area(int(box.left()), int(box.top()), int(box.width()), int(box.height()));

        // (a) The viewer.
        const QImage viewed = canvas->grab().toImage();
        const double dpr = viewed.devicePixelRatio();
        const auto viewerPixel = [&](int x, int y) {
            const QPointF at =
                geometry.viewPoint({(x + 0.5) / 1280, (y + 0.5) / 720}, canvas->editingViewport()) * dpr;
            return viewed.pixel(int(at.x()), int(at.y()));
        };
        const Compared inViewer = compared(ground, person, line, area, viewerPixel);
        // The viewer shows the canvas scaled, so a pixel of the edge blends with its neighbours.
        EXPECT_LE(inViewer.left, 0.05) << "the person stays in the viewer";
        ASSERT_GT(inViewer.columns, 40);
        EXPECT_GE(inViewer.line, 0.9) << "the line stops at the patch in the viewer";

        // (b) The export of the freeze.
        const double freezeStart = store.project.offset(freezeIndex);
        store.exportInTime = freezeStart;
        store.exportOutTime = freezeStart + store.project.segments[freezeIndex].hold;
        const std::string out = QDir(dir.path()).filePath("out.mp4").toStdString();
        startExport(store, out, std::nullopt, false);
        ASSERT_TRUE(test::waitUntil([&] { return !store.exporting; }, 60000));
        const int exportedFrame =
            int(std::lround(store.project.segments[freezeIndex].hold / 2 * store.media()->fps));
        const std::map<int, QImage> decoded = test::ffmpegFrames(out, {exportedFrame});
        ASSERT_EQ(decoded.count(exportedFrame), 1u);
        const QImage exported = decoded.at(exportedFrame).scaled(1280, 720);
        const Compared inExport =
            compared(ground, person, line, area, [&](int x, int y) { return exported.pixel(x, y); });
        EXPECT_LE(inExport.left, 0.05) << "the person stays in the export";
        EXPECT_GE(inExport.line, 0.9) << "the line stops at the patch in the export";
        std::cout << who.name << ": left in the viewer " << inViewer.left << ", in the export "
                  << inExport.left << "; line through the patch " << inViewer.line << ", " << inExport.line
                  << "\n";
        store.dirty = false;
        editor.close();
    }
}

} // namespace painted_line_stills_window_test
} // namespace zb
