// What the viewer of the running editor shows is what the export writes: a player moved along
// his route on a freeze (the moving cut-out, the grey copy left behind, the route arrow) and the
// after-images of a ghost replay on a video clip stand at the same places of the picture in a
// paused preview frame and in the exported frame of the same time. Each side is compared with
// itself drawn without materials, so only what the materials draw is compared. Screenshots go to
// the folder named by ZB_SHOT_DIR when set.

#include "app/StudioDesign.h"
#include "editor/EditorView.h"
#include "export/Exporter.h"
#include "repair/StoredPng.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zb {
namespace preview_export_match_window_test {

constexpr double kFps = 30;
constexpr int kFrames = 40;
constexpr int kColumns = 160;
constexpr int kRows = 90;

// A still camera on grass with one red player standing at (500, 470) – (feet) of a 1280 × 720
// picture, encoded as a movie.
struct StandingPlayer {
    QTemporaryDir dir;
    test::SyntheticMatch match;
    Media media;

    StandingPlayer() : match(options()) {
        match.setRunners({test::SyntheticMatch::straightRunner({500, 470}, {0, 0}, true)});
        const std::string path = dir.filePath("still.mp4").toStdString();
        test::TestMovieOptions movie;
        movie.width = 1280;
        movie.height = 720;
        movie.rateNumerator = int(kFps);
        movie.frames = kFrames;
        test::writeMatchMovie(match, path, movie, kFrames);
        media =
            Media{.id = Uuid::random(), .name = "still", .path = path, .fps = kFps, .frameCount = kFrames};
    }
    static test::SyntheticMatchOptions options() {
        test::SyntheticMatchOptions o;
        o.frameCount = kFrames;
        o.fps = kFps;
        o.players = 0;
        o.ball = false;
        return o;
    }
};

// Cells of a kColumns × kRows grid over the picture where what the materials drew differs
// clearly from the picture without them, and the cells where that is a strong red (the shirt of
// a player drawn opaque; the faded copy and the after-images are paler).
struct Drawn {
    std::vector<bool> changed, red;
    int count() const { return int(std::count(changed.begin(), changed.end(), true)); }
    // Centre of the red cells, or of all changed ones, normalised; (-1, -1) without any.
    QPointF centre(bool ofRed) const {
        const std::vector<bool>& cells = ofRed ? red : changed;
        QPointF sum;
        int n = 0;
        for (int i = 0; i < kColumns * kRows; ++i)
            if (cells[i]) {
                sum += QPointF((i % kColumns + 0.5) / kColumns, (i / kColumns + 0.5) / kRows);
                ++n;
            }
        return n ? sum / n : QPointF(-1, -1);
    }
    // The share of this side's changed cells with a changed cell of `other` at most one cell away.
    double coveredBy(const Drawn& other) const {
        int hit = 0, n = 0;
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x) {
                if (!changed[y * kColumns + x]) continue;
                ++n;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const int u = x + dx, v = y + dy;
                        near =
                            u >= 0 && v >= 0 && u < kColumns && v < kRows && other.changed[v * kColumns + u];
                    }
                hit += near;
            }
        return n ? double(hit) / n : 0;
    }
};

// `pixel` gives the colour at a normalised point of the picture.
Drawn compare(const std::function<QColor(QPointF)>& plain, const std::function<QColor(QPointF)>& drawn) {
    Drawn d;
    d.changed.assign(kColumns * kRows, false);
    d.red.assign(kColumns * kRows, false);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            const QPointF p((x + 0.5) / kColumns, (y + 0.5) / kRows);
            const QColor a = plain(p), b = drawn(p);
            const int change =
                std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            const bool changed = change > 90;
            d.changed[y * kColumns + x] = changed;
            d.red[y * kColumns + x] = changed && b.red() > 180 && b.green() < 70 && b.blue() < 70;
        }
    return d;
}

struct Case {
    const char* name;
    Segment clip;
    double localTime;
    bool redPlayer; // an opaque red player is drawn, whose place is compared on its own
    // How far the compared centres may lie apart, in widths of the picture: the moved player
    // must be closer than his move takes him in one frame (0.0055); faint after-images cross
    // the change threshold on a few more cells on one side.
    double tolerance;
};

// The player's box and a move from it to the right and down, on a freeze of frame 10.
Case movedPlayer(const StandingPlayer& clip) {
    const QRectF box = clip.match.players(10)[0].box.adjusted(-6, -6, 6, 6);
    Segment freeze = test::freezeClip(clip.media, 10, 4);
    Graphic move = Graphic::newMaterial(GraphicKind::playerMove);
    move.points = {
        {box.left() / 1280, box.top() / 720}, {box.right() / 1280, box.bottom() / 720}, {0.72, 0.78}};
    move.moveDelay = 0.5;
    move.moveDuration = 2;
    freeze.graphics = {move};
    return {"player-move", freeze, 1.5, true, 0.004};
}

// After-images of a player who ran from x 0.2 to 0.55 along y 0.8, magenta and red sprites
// every 6 frames on a still camera, drawn at frame 36.
Case ghosts(const StandingPlayer& clip) {
    const RingTrack track = test::straightTrack(0, {0.2, 0.8}, 36, {0.55, 0.8});
    Graphic g = test::trackedGraphic(GraphicKind::ghostReplay, track);
    QImage sprite(24, 60, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    QPainter(&sprite).fillRect(QRect(4, 0, 16, 60), QColor(230, 30, 40));
    const Blob png = *StoredPng::encode(sprite);
    GhostReplayData data;
    for (std::int64_t f = 0; f <= 36; f += 6) {
        const Point foot = *track.position(f);
        data.samples.push_back(
            {.frame = f,
             .foot = foot,
             .rect = {{foot.x - 12.0 / 1280, foot.y - 60.0 / 720}, {foot.x + 12.0 / 1280, foot.y}},
             .png = png});
        data.camera.push_back({.frame = f, .values = GhostReplayTransform::identity().values});
    }
    data.sampleStepFrames = 6;
    data.fps = kFps;
    data.playbackSpeed = 1;
    g.ghostReplayData = data;
    Segment video = test::videoClip(clip.media, 0, kFrames);
    video.hold = 3; // a project's clips carry a usable hold even where they never show it
    video.graphics = {g};
    return {"ghosts", video, 36 / kFps, false, 0.012};
}

struct PreviewExportMatchWindowTest : ::testing::Test {
    static void SetUpTestSuite() { Studio::install(); }
};

TEST_F(PreviewExportMatchWindowTest, MaterialsExportWhereThePreviewShowsThem) {
    ASSERT_TRUE(test::ffmpegAvailable());
    const test::LanguageScope scope(DisplayLanguage::en);
    const StandingPlayer clip;
    for (const Case& c : {movedPlayer(clip), ghosts(clip)}) {
        SCOPED_TRACE(c.name);
        test::LiveEditorStore live;
        EditorStore& store = *live.store;
        store.project = test::timeline({clip.media}, {c.clip});
        store.setShowingProjectStart(false);
        store.normalize();
        store.choose(0);
        store.setSelectedGraphic(std::nullopt);
        EditorView editor(store);
        editor.resize(EditorView::defaultSize);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        ASSERT_TRUE(test::waitUntil([&] { return !store.loading && store.base; }, 20000));
        auto* view = editor.viewerWidget()->findChild<CanvasView*>();
        ASSERT_TRUE(view);
        const ViewerCanvasGeometry geometry(QRectF(view->rect()));

        const auto previewAt = [&](bool hidden) {
            store.hiddenGraphics = hidden;
            store.localTime = c.localTime;
            store.refresh();
            store.markChanged();
            test::waitUntil([] { return false; }, 300);
            test::waitUntil([&] { return !store.loading; }, 20000);
            return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage previewPlain = previewAt(true);
        QImage preview = previewAt(false);
        const auto viewPixel = [&](const QImage& image) {
            return [&, image](QPointF p) {
                return image.pixelColor(
                    geometry.viewPoint({p.x(), p.y()}, view->editingViewport()).toPoint());
            };
        };
        // The moved player's cut-out is made in the background: the preview shows it once made.
        test::waitUntil(
            [&] {
                preview = previewAt(false);
                return compare(viewPixel(previewPlain), viewPixel(preview)).centre(c.redPlayer).x() >= 0;
            },
            30000);
        if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty())
            editor.grab().save(
                QDir(QString::fromLocal8Bit(dir)).filePath(QString("preview-export-%1-en.png").arg(c.name)));

        const auto exported = [&](Project project, const QString& name) {
            ExportRequest r;
            r.destination = clip.dir.filePath(name).toStdString();
            r.includeAudio = false;
            r.frameRate = FrameRate{int(kFps), 1};
            Exporter::exportMovie(project, r);
            const int k = int(std::lround((project.offset(0) + c.localTime) * kFps));
            const auto frames = test::ffmpegFrames(r.destination.string(), {k});
            return frames.empty() ? QImage() : frames.begin()->second.convertToFormat(QImage::Format_RGB32);
        };
        Project bare = store.project;
        bare.segments[0].graphics.clear();
        const QImage exportPlain = exported(bare, "plain.mp4");
        const QImage exportDrawn = exported(store.project, "drawn.mp4");
        ASSERT_FALSE(exportPlain.isNull());
        ASSERT_FALSE(exportDrawn.isNull());
        if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty())
            exportDrawn.save(
                QDir(QString::fromLocal8Bit(dir)).filePath(QString("exported-%1.png").arg(c.name)));
        const auto moviePixel = [](const QImage& image) {
            return [image](QPointF p) {
                return image.pixelColor(std::min(image.width() - 1, int(p.x() * image.width())),
                                        std::min(image.height() - 1, int(p.y() * image.height())));
            };
        };

        const Drawn inPreview = compare(viewPixel(previewPlain), viewPixel(preview));
        const Drawn inExport = compare(moviePixel(exportPlain), moviePixel(exportDrawn));
        EXPECT_GT(inPreview.count(), 30);
        EXPECT_GT(inExport.count(), 30);
        EXPECT_GT(inPreview.coveredBy(inExport), 0.9);
        EXPECT_GT(inExport.coveredBy(inPreview), 0.9);
        const QPointF a = inPreview.centre(c.redPlayer), b = inExport.centre(c.redPlayer);
        ASSERT_GE(a.x(), 0);
        ASSERT_GE(b.x(), 0);
        EXPECT_LT(std::hypot(a.x() - b.x(), (a.y() - b.y()) * 720 / 1280), c.tolerance)
            << "what is drawn, or the moved player";
    }
}

} // namespace preview_export_match_window_test
} // namespace zb
