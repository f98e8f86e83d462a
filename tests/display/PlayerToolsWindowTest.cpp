// Erasing, moving and lighting up filmed players in the running editor window, as a user does it
// on a real X server: a generated match clip is imported, F freezes it, each player tool is armed
// in the library and a player clicked with the pointer (the real cut-out engine answers), the
// moved player is refined with one brush stroke and Done. The erased player must then be gone,
// his place showing the grass the same frame has without him, in the viewer and in the exported
// movie alike. Screenshots go to the folder named by ZB_SHOT_DIR when it is set.

#include "app/AppDelegate.h"
#include "app/StudioDesign.h"
#include "app/StudioMaterialRow.h"
#include "display/PlayerToolClicks.h"
#include "display/XKeyboard.h"
#include "editor/EditorView.h"
#include "export/ExportTask.h"
#include "repair/CutoutBrushView.h"
#include "repair/CutoutEditorSheet.h"
#include "repair/StoredPng.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"
#include "support/WaitUntil.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>

namespace zb {
namespace player_tools_window_test {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 10;
constexpr double kFps = 25;

// Three players standing apart on a striped pitch: red on the left (erased), blue in the middle
// (moved), red on the right (lit up). No shadows: the repair leaves a cast shadow, and the check
// is about the player himself.
struct StandingPlayers {
    QTemporaryDir dir;
    std::string path;
    test::SyntheticMatch match{options()};
    test::SyntheticMatch withoutErased{options()};
    test::SyntheticMatch erasedAlone{options()};
    test::SyntheticMatch movedAlone{options()};
    test::SyntheticMatch litAlone{options()};

    static test::SyntheticMatchOptions options() {
        test::SyntheticMatchOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.frameCount = kFrames;
        o.fps = kFps;
        o.players = 0;
        o.ball = false;
        o.shadows = false;
        return o;
    }
    static test::SyntheticMatch::Runner standing(QPointF feet, bool red) {
        return test::SyntheticMatch::straightRunner(feet, {0, 0}, red);
    }
    const test::SyntheticMatch::Runner erased = standing({330, 470}, true);
    const test::SyntheticMatch::Runner moved = standing({640, 480}, false);
    const test::SyntheticMatch::Runner lit = standing({960, 460}, true);

    StandingPlayers() {
        match.setRunners({erased, moved, lit});
        withoutErased.setRunners({moved, lit});
        erasedAlone.setRunners({erased});
        movedAlone.setRunners({moved});
        litAlone.setRunners({lit});
        path = dir.filePath("match.mp4").toStdString();
        test::TestMovieOptions movie;
        movie.width = kWidth;
        movie.height = kHeight;
        movie.rateNumerator = int(kFps);
        movie.frames = kFrames;
        test::writeMatchMovie(match, path, movie, kFrames);
    }
    // A point on a player's shirt, as a fraction of the frame (the cut-out box reaches 55 canvas
    // units below the click, so a click on the chest keeps his feet inside it).
    Point shirt(int runner, int frame) const {
        const test::SyntheticPlayer p = match.players(frame)[std::size_t(runner)];
        return {p.feet.x() / kWidth, (p.feet.y() - 0.55 * p.box.height()) / kHeight};
    }
};

// How much of a player is left inside his filmed silhouette: the mean colour distance from the
// frame without him, and the share of pixels still in his shirt's red. `pixel` reads the picture
// under a frame pixel.
struct Leftover {
    double meanDistance = 0;
    double kitShare = 0;
};
template <typename Pixel> Leftover leftover(const QImage& silhouette, const QImage& truth, Pixel pixel) {
    Leftover r;
    int count = 0, kit = 0;
    for (int y = 1; y + 1 < silhouette.height(); ++y) {
        const uchar* row = silhouette.constScanLine(y);
        for (int x = 1; x + 1 < silhouette.width(); ++x) {
            if (row[x] < 250) continue; // the anti-aliased rim mixes with grass already
            const QColor seen = pixel(x, y);
            const QColor grass = truth.pixelColor(x, y);
            r.meanDistance += (std::abs(seen.red() - grass.red()) + std::abs(seen.green() - grass.green()) +
                               std::abs(seen.blue() - grass.blue())) /
                              3.0;
            if (seen.red() > 140 && seen.green() < 90 && seen.blue() < 100) ++kit;
            ++count;
        }
    }
    if (count == 0) return {1e9, 1};
    r.meanDistance /= count;
    r.kitShare = double(kit) / count;
    return r;
}

// The share of a player's filmed silhouette, inside his cut-out box, that his cut-out keeps.
double coverage(const Graphic& cut, const QImage& silhouette) {
    const std::optional<QImage> picture =
        cut.playerCutoutPNG ? StoredPng::decode(*cut.playerCutoutPNG) : std::nullopt;
    if (!picture || picture->isNull() || cut.points.size() < 2) return 0;
    const QRectF box(QPointF(cut.points[0].x * kWidth, cut.points[0].y * kHeight),
                     QPointF(cut.points[1].x * kWidth, cut.points[1].y * kHeight));
    int inside = 0, kept = 0;
    for (int y = int(std::ceil(box.top())); y < int(box.bottom()); ++y)
        for (int x = int(std::ceil(box.left())); x < int(box.right()); ++x) {
            if (silhouette.constScanLine(y)[x] < 250) continue;
            const int cx = std::clamp(int((x + 0.5 - box.left()) / box.width() * picture->width()), 0,
                                      picture->width() - 1);
            const int cy = std::clamp(int((y + 0.5 - box.top()) / box.height() * picture->height()), 0,
                                      picture->height() - 1);
            ++inside;
            if (qAlpha(picture->pixel(cx, cy)) > 128) ++kept;
        }
    return inside ? double(kept) / inside : 0;
}

struct PlayerToolsWindowTest : ::testing::TestWithParam<DisplayLanguage> {
    static void SetUpTestSuite() { Studio::install(); }
};

TEST_P(PlayerToolsWindowTest, ErasedPlayerIsGoneInTheViewerAndTheExport) {
    test::XKeyboard input;
    ASSERT_TRUE(input.ready()) << "no X server or XTest";
    const bool english = GetParam() == DisplayLanguage::en;
    const test::LanguageScope language(GetParam());
    const StandingPlayers clip;

    test::PlayerToolWindow window("Derby");
    EditorStore& store = window.store;
    EditorView& editor = window.editor;
    ASSERT_TRUE(window.active());

    const QString suffix = english ? "-en.png" : "-ja.png";
    const auto shoot = [&](const char* name) { test::shootScreen(QString::fromUtf8(name), suffix); };

    // The movie arrives as a dropped file does.
    store.importURLs({clip.path});
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return !store.projectBusy() && store.project.segments.size() == 1 && !store.loading && store.base;
        },
        20000));
    auto* canvas = editor.findChild<CanvasView*>("viewerCanvas");
    ASSERT_TRUE(canvas);

    // F freezes the play at the playhead.
    input.click(canvas->mapToGlobal(QPoint(8, 8)));
    input.tap(XK_f);
    ASSERT_TRUE(test::waitUntil(
        [&] { return store.segment() && store.segment()->kind == Segment::Kind::freeze; }, 3000));
    const auto freezeIndex = std::size_t(store.selected());
    const int held = int(store.segment()->startFrame);
    ASSERT_TRUE(test::waitUntil([&] { return !store.loading && store.base; }, 10000));

    const test::LiveCanvasGeometry geometry(canvas);
    const auto onScreen = [&](Point p) {
        return canvas->mapToGlobal(geometry.viewPoint(p, canvas->editingViewport()).toPoint());
    };
    const auto cutOut = [&](GraphicKind kind, int runner, const char* name) -> const Graphic* {
        test::armPlayerTool(editor, input, store, kind);
        shoot((std::string(name) + "-armed").c_str());
        if (!test::clickPlayer(store, input, onScreen(clip.shirt(runner, held)),
                               store.segment()->graphics.size()))
            return nullptr;
        return &store.segment()->graphics.back();
    };

    const Graphic* erase = cutOut(GraphicKind::playerErase, 0, "erase");
    ASSERT_TRUE(erase) << store.status;
    const Uuid eraseID = erase->id;
    EXPECT_EQ(erase->kind, GraphicKind::playerErase);
    EXPECT_EQ(erase->eraseOriginal, true);
    shoot("erase-clicked");

    const Graphic* move = cutOut(GraphicKind::playerMove, 1, "move");
    ASSERT_TRUE(move) << store.status;
    const Uuid moveID = move->id;
    // His whole body, shirt included, is cut out; the feet the box cuts off are not counted.
    EXPECT_GT(coverage(*move, clip.movedAlone.playerMask(held)), 0.9);
    // A moved player opens the refinement sheet: one erase stroke across his cut-out's edge.
    ASSERT_TRUE(test::waitUntil([&] { return store.cutoutEditing(); }, 3000));
    CutoutEditorSheet* sheet = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            sheet = editor.findChild<CutoutEditorSheet*>("cutoutEditorSheet");
            return sheet && sheet->isVisible() && sheet->brushView()->imageRect().width() > 0;
        },
        5000));
    shoot("move-clicked");
    CutoutBrushView* brush = sheet->brushView();
    const QRectF picture = brush->imageRect();
    const auto onBrush = [&](double x, double y) {
        return brush->mapToGlobal(
            QPointF(picture.left() + x * picture.width(), picture.top() + y * picture.height()).toPoint());
    };
    input.moveTo(onBrush(0.1, 0.2));
    input.button(true);
    for (int step = 1; step <= 12; ++step) {
        input.moveTo(onBrush(0.1 + 0.025 * step, 0.2));
        test::waitUntil([] { return false; }, 10);
    }
    input.button(false);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->draft().cutoutStrokes.has_value(); }, 2000));
    ASSERT_EQ(sheet->draft().cutoutStrokes->size(), 1u);
    EXPECT_GT((*sheet->draft().cutoutStrokes)[0].points.size(), 5u);
    shoot("move-cutout-stroke");
    const std::size_t steps = store.undoStack.size();
    auto* done = sheet->findChild<QPushButton*>("cutoutApply");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->text(), english ? "Apply corrections" : QString::fromUtf8("修正を適用"));
    input.click(done->mapToGlobal(done->rect().center()));
    ASSERT_TRUE(test::waitUntil([&] { return !store.cutoutEditing(); }, 3000));
    EXPECT_EQ(store.undoStack.size(), steps + 1);
    const auto materialOf = [&](const Uuid& id) -> const Graphic* {
        for (const Graphic& g : store.project.segments[freezeIndex].graphics)
            if (g.id == id) return &g;
        return nullptr;
    };
    ASSERT_TRUE(materialOf(moveID));
    ASSERT_TRUE(materialOf(moveID)->cutoutStrokes);
    EXPECT_EQ(materialOf(moveID)->cutoutStrokes->size(), 1u);
    shoot("move-refined");

    const Graphic* glow = cutOut(GraphicKind::playerGlow, 2, "glow");
    ASSERT_TRUE(glow) << store.status;
    EXPECT_EQ(glow->kind, GraphicKind::playerGlow);
    shoot("glow-clicked");
    ASSERT_EQ(store.project.segments[freezeIndex].graphics.size(), 3u);

    // (a) The viewer: nothing selected, the repair published for the current document.
    store.setSelectedGraphic(std::nullopt);
    store.refresh();
    ASSERT_TRUE(
        test::waitUntil([&] { return !store.loading && store.playerRepairs.contains(eraseID); }, 20000));
    test::waitUntil([] { return false; }, 200);
    shoot("viewer-result");
    const QImage viewed = canvas->grab().toImage();
    const double dpr = viewed.devicePixelRatio();
    const auto viewerPixel = [&](int x, int y) {
        const QPointF at =
            geometry.viewPoint({(x + 0.5) / kWidth, (y + 0.5) / kHeight}, canvas->editingViewport()) * dpr;
        return viewed.pixelColor(int(at.x()), int(at.y()));
    };
    const QImage truth = clip.withoutErased.frame(held);
    const QImage erasedSilhouette = clip.erasedAlone.playerMask(held);
    const Leftover inViewer = leftover(erasedSilhouette, truth, viewerPixel);
    EXPECT_LT(inViewer.meanDistance, 14) << "the viewer shows more than grass where he stood";
    EXPECT_LT(inViewer.kitShare, 0.01);
    // The player who was only lit up is still there, kit and all: the probe sees a player.
    const Leftover litInViewer = leftover(clip.litAlone.playerMask(held), truth, viewerPixel);
    EXPECT_GT(litInViewer.kitShare, 0.2);

    // (b) The export, through the export task the header's EXPORT starts.
    const std::string movie = QDir(clip.dir.path()).filePath("out.mp4").toStdString();
    startExport(store, movie, std::nullopt, false);
    ASSERT_TRUE(test::waitUntil([&] { return !store.exporting; }, 40000));
    const double middle = store.project.offset(freezeIndex) + store.project.segments[freezeIndex].hold / 2;
    const int exportedFrame = int(std::lround(middle * kFps));
    const std::map<int, QImage> decoded = test::ffmpegFrames(movie, {exportedFrame});
    ASSERT_EQ(decoded.count(exportedFrame), 1u) << "no frame " << exportedFrame << " in the export";
    const QImage exported = decoded.at(exportedFrame).scaled(kWidth, kHeight);
    const auto exportedPixel = [&](int x, int y) { return exported.pixelColor(x, y); };
    const Leftover inExport = leftover(erasedSilhouette, truth, exportedPixel);
    EXPECT_LT(inExport.meanDistance, 14) << "the export shows more than grass where he stood";
    EXPECT_LT(inExport.kitShare, 0.01);
    EXPECT_GT(leftover(clip.litAlone.playerMask(held), truth, exportedPixel).kitShare, 0.2);
    std::cout << "leftover viewer " << inViewer.meanDistance << " / " << inViewer.kitShare << ", export "
              << inExport.meanDistance << " / " << inExport.kitShare << "\n";
    if (const QByteArray shots = qgetenv("ZB_SHOT_DIR"); !shots.isEmpty())
        exported.save(QDir(QString::fromLocal8Bit(shots)).filePath("exported-frame" + suffix));

    store.dirty = false;
    editor.close();
}

INSTANTIATE_TEST_SUITE_P(Languages, PlayerToolsWindowTest,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace player_tools_window_test
} // namespace zb
