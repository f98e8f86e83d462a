// An erased player vanishes the same way wherever a frame is composed: the viewer's preview, the
// exported movie and a transition into the freeze. The video clip before the freeze still shows
// him. The patch here is a pitch cover (grass cut from elsewhere in the frame), which needs no
// cut-out of the player.

#include "../export/ExportTestSupport.h"
#include "clips/TransitionRenderer.h"
#include "export/Exporter.h"
#include "render/FrameReader.h"
#include "render/Renderer.h"
#include "store/PreviewRender.h"
#include "support/SyntheticMatch.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb {
namespace player_repair_export_test {

constexpr int kFrames = 20;
constexpr int kFreezeFrame = 10;
constexpr double kFps = 25;

// Pixels of the box that show the runner's red kit, white shorts or skin rather than grass.
int kitPixels(const QImage& frame, const QRect& box) {
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = frame.pixel(x, y);
            const bool reddish = qRed(p) > qGreen(p) + 30;
            const bool white = qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
            count += reddish || white;
        }
    return count;
}

struct Scene {
    QTemporaryDir dir;
    test::SyntheticMatch match;
    Project project = Project::makeNew();
    QRect box; // the runner's box in 1280 × 720 frame pixels

    Scene()
        : match([] {
              test::SyntheticMatchOptions o;
              o.players = 0;
              o.ball = false;
              o.frameCount = kFrames;
              o.fps = kFps;
              return o;
          }()) {
        match.setRunners({test::SyntheticMatch::straightRunner({260, 500}, {0, 0}, true)});
        box = match.players(kFreezeFrame)[0].box.toAlignedRect();
        const std::string path = dir.filePath("match.mp4").toStdString();
        test::TestMovieOptions o;
        o.width = 1280;
        o.height = 720;
        o.frames = kFrames;
        { test::writeMatchMovie(match, path, o, kFrames); }
        const Media media = test::movieMedia(path, kFps, kFrames);
        Segment video = test::exportClip(media, 0, kFrames);
        Segment freeze = test::exportFreeze(media, kFreezeFrame, 2);
        freeze.transitionIn = ClipTransition{TransitionStyle::dissolve, 0.4};
        Graphic erase = Graphic::make(GraphicKind::playerErase, 1);
        erase.points = {{box.left() / 1280.0, box.top() / 720.0},
                        {(box.right() + 1) / 1280.0, (box.bottom() + 1) / 720.0},
                        {0.5, 0.5}};
        erase.eraseOriginal = true;
        PlayerPitchCover cover;
        cover.source = {{0.05, 0.55}, {0.12, 0.8}}; // open grass left of him
        cover.center = {(box.center().x() + 0.5) / 1280.0, (box.center().y() + 0.5) / 720.0};
        cover.size = {box.width() * 1.3 / 1280.0, box.height() * 1.2 / 720.0};
        cover.feather = 3;
        erase.pitchCover = cover;
        freeze.graphics = {erase};
        project.media = {media};
        project.segments = {video, freeze};
    }

    QRect inner() const { return box.adjusted(2, 2, -2, -2); }
};

TEST(PlayerRepairEverywhere, ViewerExportAndTransitionAgree) {
    ASSERT_TRUE(test::ffmpegAvailable());
    const Scene s;
    const Segment& freeze = s.project.segments[1];
    const Media& media = s.project.media[0];

    // The viewer: the preview worker's images of the freeze, drawn as the viewer draws them.
    EditorStore::PreviewRequest request;
    request.reader = std::make_shared<FrameReader>(true);
    request.media = media;
    request.segment = freeze;
    request.frame = kFreezeFrame;
    request.sourceSeconds = kFreezeFrame / kFps;
    request.motionTime = 1;
    EditorStore::PreviewImages images;
    EditorStore::standardPreviewRenderer()(request, images);
    ASSERT_TRUE(images.base);
    ASSERT_EQ(images.playerRepairs.size(), 1u);
    QImage viewer(1280, 720, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&viewer);
        Renderer::FrameInputs in;
        in.localTime = 1;
        in.animationTime = 1;
        in.sourceFrame = kFreezeFrame;
        in.sourceFPS = kFps;
        in.base = &*images.base;
        in.repairs = &images.playerRepairs;
        Renderer::draw(p, QSizeF(1280, 720), freeze, in);
    }
    EXPECT_GT(kitPixels(*images.base, s.inner()), 100) << "the frame shows him";
    EXPECT_EQ(kitPixels(viewer, s.inner()), 0) << "the viewer erases him";

    // A transition into the freeze: its picture of the freeze, at the cut.
    FrameReader reader(false);
    const double cut = kFrames / kFps;
    const auto incoming = TransitionRenderer::frame(s.project, 1, cut, QSizeF(1280, 720), reader);
    ASSERT_TRUE(incoming);
    EXPECT_EQ(kitPixels(*incoming, s.inner()), 0) << "the transition erases him";

    // The export: still there on the video clip, gone in the freeze.
    ExportRequest exportRequest;
    exportRequest.destination = s.dir.filePath("export.mp4").toStdString();
    exportRequest.includeAudio = false;
    exportRequest.frameRate = FrameRate{25, 1};
    Exporter::exportMovie(s.project, exportRequest);
    const auto decoded = test::ffmpegFrames(exportRequest.destination.string(), {5, 40});
    ASSERT_EQ(decoded.size(), 2u);
    const QImage before = decoded.at(5).convertToFormat(QImage::Format_RGB32);
    const QImage during = decoded.at(40).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(during.size(), QSize(1280, 720));
    EXPECT_GT(kitPixels(before, s.inner()), 100) << "the video clip still shows him";
    EXPECT_EQ(kitPixels(during, s.inner()), 0) << "the export erases him";
    // The viewer and the export show the same ground (within the encoder's losses).
    double gap = 0;
    const QRect inner = s.inner();
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            gap += std::abs(qGreen(during.pixel(x, y)) - qGreen(viewer.pixel(x, y)));
    EXPECT_LT(gap / (inner.width() * inner.height()), 6);
}

} // namespace player_repair_export_test
} // namespace zb
