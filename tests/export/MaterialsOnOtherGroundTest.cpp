// Materials placed on ground that is not grass, with players in front on (as every imported clip
// has): the viewer's preview and the export draw them whole, and the people still stand in
// front of them.

#include "ExportTestSupport.h"
#include "export/Exporter.h"
#include "render/FrameReader.h"
#include "render/Renderer.h"
#include "store/PreviewRender.h"
#include "support/SyntheticMatch.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace zb {
namespace materials_on_other_ground_test {

constexpr int kFrames = 30;
constexpr int kFrame = 15;
const QRect kRoad(0, 380, 1280, 150);

// Grass with a grey road across it; one player walks on the road, one on the grass.
test::SyntheticMatch roadScene() {
    test::SyntheticMatchOptions o;
    o.players = 0;
    o.ball = false;
    o.frameCount = kFrames;
    o.fps = 30;
    o.scenery = [](QPainter& p, int) { p.fillRect(kRoad, QColor(118, 118, 122)); };
    test::SyntheticMatch match(o);
    match.setRunners({test::SyntheticMatch::straightRunner({400, 470}, {1.5, 0}, true),
                      test::SyntheticMatch::straightRunner({820, 300}, {-1.5, 0.3}, false)});
    return match;
}

Graphic trackedRing(const std::function<QPointF(int)>& at) {
    Graphic ring = Graphic::make(GraphicKind::ring, 1.2);
    ring.ringStyle = RingStyle::plain;
    RingTrack track;
    for (int f = 0; f < kFrames; ++f) {
        const QPointF p = at(f);
        track.samples.push_back({f, {p.x() / 1280, p.y() / 720}, std::nullopt});
    }
    track.requestedEnd = kFrames - 1;
    ring.points = {track.samples.front().foot};
    ring.ringTrack = track;
    return ring;
}

int difference(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QRect around(QPointF p, int half) {
    return QRect(int(p.x()) - half, int(p.y()) - half, 2 * half, 2 * half);
}

// The pixels of `area` where the ring is drawn (`whole` differs from the picture), and how many of
// them `shown` shows nearer to `whole` than to the picture.
struct RingPixels {
    int drawn = 0, shown = 0;
};

RingPixels ringPixels(const QImage& shown, const QImage& whole, const QImage& picture, const QRect& area) {
    RingPixels r;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (difference(whole.pixel(x, y), picture.pixel(x, y)) < 60) continue;
            ++r.drawn;
            r.shown += difference(shown.pixel(x, y), whole.pixel(x, y)) <
                       difference(shown.pixel(x, y), picture.pixel(x, y));
        }
    return r;
}

// Pixels well inside a player (his whole 3 × 3 neighbourhood is player) in `area`.
std::vector<QPoint> insidePlayer(const QImage& truth, const QRect& area) {
    std::vector<QPoint> points;
    for (int y = area.top() + 1; y < area.bottom(); ++y)
        for (int x = area.left() + 1; x < area.right(); ++x) {
            bool inside = true;
            for (int dy = -1; dy <= 1 && inside; ++dy)
                for (int dx = -1; dx <= 1 && inside; ++dx)
                    inside = truth.constScanLine(y + dy)[x + dx] == 255;
            if (inside) points.emplace_back(x, y);
        }
    return points;
}

struct Scene {
    QTemporaryDir dir;
    test::SyntheticMatch match = roadScene();
    Media media;
    Segment clip;
    QPointF onRoad{960, 455}; // a ring on the road, away from both players

    Scene() {
        const std::string path = dir.filePath("road.mp4").toStdString();
        test::TestMovieOptions o;
        o.width = 1280;
        o.height = 720;
        o.rateNumerator = 30;
        o.frames = kFrames;
        { test::writeMatchMovie(match, path, o, kFrames); }
        media = test::movieMedia(path, 30, kFrames);
        clip = test::exportClip(media, 0, kFrames);
        clip.playerMask = true; // players in front, as on every imported clip
        clip.graphics = {trackedRing([this](int) { return onRoad; }),
                         trackedRing([this](int f) { return match.players(f)[0].feet; }),
                         trackedRing([this](int f) { return match.players(f)[1].feet; })};
    }

    // The frame composed as the viewer draws it from the preview worker's images; without the
    // players cut out when `foreground` is false.
    QImage viewerFrame(const EditorStore::PreviewImages& images, bool foreground) const {
        QImage out(1280, 720, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::black);
        QPainter p(&out);
        Renderer::FrameInputs in;
        in.localTime = double(kFrame) / 30;
        in.sourceFrame = kFrame;
        in.base = &*images.base;
        in.foreground = foreground && images.foreground ? &*images.foreground : nullptr;
        Renderer::draw(p, QSizeF(1280, 720), clip, in);
        return out;
    }
};

// What the preview worker reads for the viewer at the frame.
EditorStore::PreviewImages previewImages(const Scene& s) {
    EditorStore::PreviewRequest request;
    request.reader = std::make_shared<FrameReader>(true);
    request.media = s.media;
    request.segment = s.clip;
    request.frame = kFrame;
    request.sourceSeconds = double(kFrame) / 30;
    request.continuous = true;
    request.motionTime = request.sourceSeconds;
    request.wantsProtection = true;
    EditorStore::PreviewImages images;
    EditorStore::standardPreviewRenderer()(request, images);
    return images;
}

TEST(MaterialsOnOtherGround, TheViewerDrawsThemWholeWithThePlayersInFront) {
    const Scene s;
    const auto images = previewImages(s);
    ASSERT_TRUE(images.base);
    const QImage shown = s.viewerFrame(images, true);
    const QImage whole = s.viewerFrame(images, false);

    // The ring on the road: every pixel as drawn with nobody cut out.
    const RingPixels road = ringPixels(shown, whole, *images.base, around(s.onRoad, 60));
    EXPECT_GT(road.drawn, 200);
    EXPECT_EQ(road.shown, road.drawn);

    // The players stand in front of the rings at their feet.
    const QImage truth = s.match.playerMask(kFrame);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "player on the road" : "player on the grass");
        int behind = 0, covered = 0;
        for (const QPoint& q : insidePlayer(truth, around(s.match.players(kFrame)[k].feet, 40))) {
            if (difference(whole.pixel(q), images.base->pixel(q)) < 40) continue; // no ring here
            ++behind;
            covered += difference(shown.pixel(q), images.base->pixel(q)) < 40;
        }
        EXPECT_GT(behind, 10) << "the ring does not pass behind the player";
        EXPECT_GE(covered, behind * 9 / 10) << covered << " of " << behind;
    }
}

TEST(MaterialsOnOtherGround, TheExportDrawsThemWholeWithThePlayersInFront) {
    ASSERT_TRUE(test::ffmpegAvailable());
    const Scene s;
    Project project = Project::makeNew();
    project.media = {s.media};
    project.segments = {s.clip};
    ExportRequest request;
    request.destination = s.dir.filePath("export.mp4").toStdString();
    request.includeAudio = false;
    request.frameRate = FrameRate{30, 1};
    Exporter::exportMovie(project, request);
    const auto decoded = test::ffmpegFrames(request.destination.string(), {kFrame});
    ASSERT_EQ(decoded.size(), 1u);
    const QImage exported = decoded.begin()->second.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(exported.size(), QSize(1280, 720));

    const auto images = previewImages(s);
    const QImage whole = s.viewerFrame(images, false);
    const RingPixels road = ringPixels(exported, whole, *images.base, around(s.onRoad, 60));
    EXPECT_GT(road.drawn, 200);
    EXPECT_GE(road.shown, road.drawn * 9 / 10) << road.shown << " of " << road.drawn << " ring pixels";

    const QImage truth = s.match.playerMask(kFrame);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "player on the road" : "player on the grass");
        int behind = 0, covered = 0;
        for (const QPoint& q : insidePlayer(truth, around(s.match.players(kFrame)[k].feet, 40))) {
            if (difference(whole.pixel(q), images.base->pixel(q)) < 60) continue;
            ++behind;
            covered += difference(exported.pixel(q), images.base->pixel(q)) < 40;
        }
        EXPECT_GT(behind, 10) << "the ring does not pass behind the player";
        EXPECT_GE(covered, behind * 8 / 10) << covered << " of " << behind;
    }
}

} // namespace materials_on_other_ground_test
} // namespace zb
