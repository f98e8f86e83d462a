// Erasing a player who stands on a painted line, in the running editor window: a person of the
// fixed-camera clip stands on a bright line laid across the grass of a real match photo
// (support/PeopleFootage linePeople), the picture is imported as a movie, frozen, and he is
// clicked on the chest with the erase tool. Where he stood the line must run on through the
// patch, in the viewer and in the exported movie, and the grass above it must be grass.
// Screenshots go to ZB_SHOT_DIR when set.

#include "display/PlayerToolClicks.h"
#include "display/XKeyboard.h"
#include "editor/EditorView.h"
#include "export/ExportTask.h"
#include "ghost/PlayerMovement.h"
#include "render/RendererGeometry.h"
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
namespace erased_player_on_painted_line_window_test {

struct ErasedPlayerOnPaintedLineWindowTest : ::testing::Test {
    static void SetUpTestSuite() { Studio::install(); }
};

// Along the line's middle row inside the erase area, the share of columns that show the line
// (within `near` levels of the line beyond the area) and, a third of his height above it, of the
// empty ground. `shown` reads the picture under a frame pixel.
struct Through {
    double line = 0, ground = 0;
    int columns = 0;
};
template <typename Shown>
Through through(const cv::Mat& line, const cv::Mat& empty, const cv::Rect& area, int above, Shown shown) {
    Through t;
    const cv::Rect rows = cv::boundingRect(line);
    const int middle = rows.y + rows.height / 2;
    for (int x = std::max(area.x, rows.x); x < std::min(area.br().x, rows.br().x); ++x) {
        const cv::Vec3b l = empty.at<cv::Vec3b>(middle, x), g = empty.at<cv::Vec3b>(middle - above, x);
        t.line += test::difference(shown(x, middle), qRgb(l[2], l[1], l[0])) <= 40;
        t.ground += test::difference(shown(x, middle - above), qRgb(g[2], g[1], g[0])) <= 40;
        ++t.columns;
    }
    if (t.columns) t.line /= t.columns, t.ground /= t.columns;
    return t;
}

TEST_F(ErasedPlayerOnPaintedLineWindowTest, ThePaintedLineRunsOnThroughThePatch) {
    const test::PeopleFootage* footage = test::PeopleFootage::shared();
    ASSERT_TRUE(footage) << "the people footage is missing (scripts/setup installs Debian's opencv-doc)";
    const std::vector<test::FootagePerson> people = test::linePeople(*footage);
    ASSERT_FALSE(people.empty()) << "the match photo is missing (scripts/setup installs Debian's opencv-doc)";
    // A man in a dark jacket and jeans on the 4-pixel line, and one in black on the 5-pixel one.
    for (const std::size_t which : {std::size_t(0), std::size_t(11)}) {
        ASSERT_LT(which, people.size());
        const test::FootagePerson& person = people[which];
        SCOPED_TRACE(person.name);
        const QImage picture = test::imageOf(person.picture);
        QTemporaryDir dir;
        const std::string movie = QDir(dir.path()).filePath("pitch.mp4").toStdString();
        test::writeStillMovie(movie, picture);
        test::XKeyboard input;
        ASSERT_TRUE(input.ready()) << "no X server or XTest";
        test::PlayerToolWindow window("Pitch");
        EditorStore& store = window.store;
        EditorView& editor = window.editor;
        ASSERT_TRUE(window.active());
        CanvasView* canvas = test::freezeMovieAt(window, input, movie, 12);
        ASSERT_TRUE(canvas);
        const auto freezeIndex = std::size_t(store.selected());

        const test::LiveCanvasGeometry geometry(canvas);
        const auto onScreen = [&](Point p) {
            return canvas->mapToGlobal(geometry.viewPoint(p, canvas->editingViewport()).toPoint());
        };
        test::armPlayerTool(editor, input, store, GraphicKind::playerErase);
        test::clickPlayer(store, input, onScreen(test::canvasPoint(picture, person.click.x, person.click.y)),
                          0);
        ASSERT_EQ(store.segment()->graphics.size(), 1u) << store.status;
        const Graphic material = store.segment()->graphics.back();
        ASSERT_EQ(material.kind, GraphicKind::playerErase);
        store.setSelectedGraphic(std::nullopt);
        store.refresh();
        ASSERT_TRUE(test::waitUntil(
            [&] { return !store.loading && store.playerRepairs.contains(material.id); }, 20000));
        test::waitUntil([] { return false; }, 200);
        test::shootScreen(QString::fromStdString("painted-line-erased-" + person.name));

        // The erase area in picture pixels, and his height there.
        const QRectF box = PlayerMovement::sourceRect(material);
        const QRectF fit = Renderer::fit(picture, Renderer::canvasRect);
        const double scale = picture.width() / fit.width();
        const cv::Rect area(int((box.left() - fit.left()) * scale), int((box.top() - fit.top()) * scale),
                            int(box.width() * scale), int(box.height() * scale));
        const cv::Rect him = cv::boundingRect(person.truth);
        ASSERT_GE(area.x, 0);
        // The line under him is hidden before the erase, over his feet.
        const auto filmed = [&](int x, int y) { return picture.pixel(x, y); };
        EXPECT_LT(through(person.line, person.ground, him, him.height / 3, filmed).line, 0.95);

        // (a) The viewer.
        const QImage viewed = canvas->grab().toImage();
        const double dpr = viewed.devicePixelRatio();
        const auto viewerPixel = [&](int x, int y) {
            const QPointF at =
                geometry.viewPoint(test::canvasPoint(picture, x, y), canvas->editingViewport()) * dpr;
            return viewed.pixel(int(at.x()), int(at.y()));
        };
        const Through inViewer = through(person.line, person.ground, area, him.height / 3, viewerPixel);
        ASSERT_GT(inViewer.columns, him.width);
        EXPECT_GE(inViewer.line, 0.9) << "the line stops at the patch in the viewer";
        EXPECT_GE(inViewer.ground, 0.9) << "the grass above the line is not the grass";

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
        const auto exportedPixel = [&](int x, int y) {
            const Point p = test::canvasPoint(picture, x, y);
            return exported.pixel(int(p.x * 1280), int(p.y * 720));
        };
        const Through inExport = through(person.line, person.ground, area, him.height / 3, exportedPixel);
        EXPECT_GE(inExport.line, 0.9) << "the line stops at the patch in the export";
        std::cout << person.name << ": line through the patch, viewer " << inViewer.line << ", export "
                  << inExport.line << " over " << inViewer.columns << " columns\n";
        store.dirty = false;
        editor.close();
    }
}

} // namespace erased_player_on_painted_line_window_test
} // namespace zb
