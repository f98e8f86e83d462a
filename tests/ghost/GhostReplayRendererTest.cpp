// Which earlier poses a ghost replay shows at a frame, where and how faint; how they are drawn;
// and the sprite cache with the header check of stored PNGs.

#include "ghost/GhostReplayRenderer.h"
#include "ghost/GhostSprites.h"
#include "model/Graphic.h"
#include "repair/StoredPng.h"
#include "support/TestPictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace ghost_replay_renderer_test {

using Pose = GhostReplayRenderer::Pose;

const std::vector<double> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

Blob png(QSize size, QColor colour = Qt::red) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return *StoredPng::encode(image);
}

GhostReplaySample pose(std::int64_t frame, Point foot = {0.5, 0.8}, std::int64_t epoch = 0) {
    return {.frame = frame,
            .foot = foot,
            .rect = {{foot.x - 0.02, foot.y - 0.1}, {foot.x + 0.02, foot.y}},
            .png = png({8, 16}),
            .cameraEpoch = epoch};
}

// Poses at `frames`, the camera standing still at every `step`-th frame up to `last`.
Graphic ghost(std::vector<std::int64_t> frames, std::int64_t step, std::int64_t last, double fps = 30) {
    GhostReplayData data;
    for (std::int64_t f : frames)
        data.samples.push_back(pose(f));
    for (std::int64_t f = 0; f <= last; f += step)
        data.camera.push_back({.frame = f, .values = kIdentity});
    data.sampleStepFrames = step;
    data.fps = fps;
    Graphic g = Graphic::make(GraphicKind::ghostReplay, 1);
    g.ghostReplayData = data;
    return g;
}

std::vector<std::int64_t> framesOf(const std::vector<Pose>& poses) {
    std::vector<std::int64_t> frames;
    for (const Pose& p : poses)
        frames.push_back(p.sample.frame);
    return frames;
}

TEST(GhostReplayPoses, SlotsSitOnAGridFixedToTheDataAndTrailTheDrawnFrame) {
    // 30 fps, speed 1, interval 0.5 s, count 4: slots every 15 frames, the newest at least 2
    // frames (0.06 s) behind.
    const Graphic every15 = ghost({0, 15, 30, 45, 60}, 15, 90);
    const Graphic gapped = ghost({0, 30}, 15, 90); // nothing near slot 15
    const struct {
        const Graphic& graphic;
        std::int64_t frame;
        std::vector<std::int64_t> shown;
    } cases[] = {
        {every15, 16, {0}},             // the first slot, one pose
        {every15, 1, {}},               // too close to the first frame for any slot
        {every15, 17, {0, 15}},         // 15 is 2 frames behind: the newest slot
        {every15, 60, {0, 15, 30, 45}}, // frame 0 is exactly 2 s old: still shown
        {every15, 61, {15, 30, 45}},    // frame 0 is 2.033 s old: beyond count × interval
        {gapped, 40, {0, 30}},          // slot 15's nearest pose is 15 frames off (> 0.6 × 15)
    };
    for (const auto& c : cases)
        EXPECT_EQ(framesOf(GhostReplayRenderer::poses(c.graphic, c.frame, 30, 1)), c.shown) << c.frame;
}

TEST(GhostReplayPoses, AFreezeShowsItsFrameAndALaterEpochShowsNothing) {
    Graphic frozen = ghost({0, 15, 30, 45, 60}, 15, 90);
    frozen.ghostReplayData->frozenFrame = 47;
    const auto atFreeze = framesOf(GhostReplayRenderer::poses(frozen, 47, 30, 1));
    EXPECT_EQ(atFreeze, (std::vector<std::int64_t>{0, 15, 30, 45}));
    for (std::int64_t f : {0, 20, 90, 500})
        EXPECT_EQ(framesOf(GhostReplayRenderer::poses(frozen, f, 30, 1)), atFreeze) << f;

    // The camera was lost at frame 60: poses of the first epoch are not carried into the second.
    Graphic lost = ghost({0, 15, 30, 45}, 15, 90);
    for (auto& c : lost.ghostReplayData->camera)
        if (c.frame >= 60) c.epoch = 1;
    EXPECT_FALSE(GhostReplayRenderer::poses(lost, 50, 30, 1).empty());
    EXPECT_TRUE(GhostReplayRenderer::poses(lost, 75, 30, 1).empty());
}

TEST(GhostReplayPoses, ANewPoseFadesInAndTheMaterialOpacityScalesAll) {
    // 50 fps: 0.06 s is 3 frames, so a pose 3 frames old is half faded in.
    Graphic g = ghost({0, 25}, 25, 100, 50);
    const auto poses = GhostReplayRenderer::poses(g, 28, 50, 1);
    ASSERT_EQ(framesOf(poses), (std::vector<std::int64_t>{0, 25}));
    const double age = 0.06;
    const double fade = std::pow(1 - age / (0.5 * 4.4), 0.7);
    EXPECT_NEAR(poses[1].opacity, fade * 0.55 * 0.5, 1e-9);

    g.opacity = 0;
    for (const Pose& p : GhostReplayRenderer::poses(g, 28, 50, 1))
        EXPECT_EQ(p.opacity, 0);
    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    GhostReplayRenderer::draw(painter, g, 28, 50, 1, 1);
    painter.end();
    QImage blank(1280, 720, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    EXPECT_EQ(canvas, blank);
}

TEST(GhostReplayPoses, TheCameraCarriesTheFootAndScalesThePoseWithinHalfAndDouble) {
    // The camera at frame 16 zooms by z about the canvas centre and pans by 0.1.
    const auto zoomed = [](double z) {
        return std::vector<double>{z, 0, 0.5 - 0.5 * z + 0.1, 0, z, 0.5 - 0.5 * z, 0, 0, 1};
    };
    const struct {
        double zoom;
        double scale;
    } cases[] = {{1, 1}, {2, 2}, {3, 2}, {1.0 / 3, 0.5}, {0.8, 0.8}};
    for (const auto& c : cases) {
        Graphic g = ghost({0}, 15, 0);
        g.size = 1.5;
        g.ghostReplayData->camera.push_back({.frame = 16, .values = zoomed(c.zoom)});
        const auto poses = GhostReplayRenderer::poses(g, 16, 30, 1);
        ASSERT_EQ(poses.size(), 1u) << c.zoom;
        EXPECT_NEAR(poses[0].scale, c.scale * 1.5, 1e-6) << c.zoom;
        EXPECT_NEAR(poses[0].foot.x, c.zoom * 0.5 + 0.5 - 0.5 * c.zoom + 0.1, 1e-9) << c.zoom;
        EXPECT_NEAR(poses[0].foot.y, c.zoom * 0.8 + 0.5 - 0.5 * c.zoom, 1e-9) << c.zoom;
    }
}

// A 40 × 80 sprite: clear at the sides, the body red in its top 10 rows and blue below.
Blob markedSprite() {
    QImage image(40, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(10, 0, 20, 10), Qt::red);
    p.fillRect(QRect(10, 10, 20, 70), Qt::blue);
    p.end();
    return *StoredPng::encode(image);
}

TEST(GhostReplayDraw, TheSpriteLandsUprightOnItsFootWithTheGlowAroundIt) {
    GhostSprites::clear();
    Graphic g = ghost({0}, 15, 30);
    GhostReplaySample& s = g.ghostReplayData->samples[0];
    // The sprite's rectangle is 40 × 80 canvas pixels ending at the foot; the camera pans by
    // 100 pixels to the right from frame 15 on.
    s.foot = {640.0 / 1280, 600.0 / 720};
    s.rect = {{620.0 / 1280, 520.0 / 720}, {660.0 / 1280, 600.0 / 720}};
    s.png = markedSprite();
    for (auto& c : g.ghostReplayData->camera)
        if (c.frame > 0) c.values = {1, 0, 100.0 / 1280, 0, 1, 0, 0, 0, 1};
    g.ghostReplay = GhostReplaySettings{.intervalSeconds = 0.5, .count = 4, .opacity = 1};

    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    GhostReplayRenderer::draw(painter, g, 16, 30, 1, 1);
    painter.end();

    const QColor top = canvas.pixelColor(740, 524);
    const QColor body = canvas.pixelColor(740, 570);
    EXPECT_GT(top.red(), 100);
    EXPECT_LT(top.blue(), 40);
    EXPECT_GT(body.blue(), 100);
    EXPECT_LT(body.red(), 40);
    // Just outside the body: the orange outline glow (red over green over blue).
    const QColor glow = canvas.pixelColor(729, 560);
    EXPECT_GT(glow.red(), 40);
    EXPECT_GT(glow.red(), glow.green());
    EXPECT_GT(glow.green(), glow.blue());
    // Far from the sprite and where it stood before the pan: nothing.
    EXPECT_EQ(canvas.pixelColor(640, 560), QColor(Qt::black));
    EXPECT_EQ(canvas.pixelColor(740, 660), QColor(Qt::black));
}

TEST(GhostSprites, TheFortyNinthSpriteEvictsTheFirstEvenWhenItWasJustUsed) {
    GhostSprites::clear();
    std::vector<Blob> sprites;
    for (int i = 0; i < 49; ++i)
        sprites.push_back(png({10, 10 + i}));
    for (int i = 0; i < 48; ++i)
        ASSERT_TRUE(GhostSprites::image(sprites[i]));
    const auto first = GhostSprites::image(sprites[0]);
    ASSERT_TRUE(first);
    // A hit returns the same image, so the glow cache keyed on it hits too.
    EXPECT_EQ(first->cacheKey(), GhostSprites::image(sprites[0])->cacheKey());
    ASSERT_TRUE(GhostSprites::image(sprites[48]));
    EXPECT_FALSE(GhostSprites::cached(sprites[0]));
    EXPECT_TRUE(GhostSprites::cached(sprites[1]));
    EXPECT_TRUE(GhostSprites::cached(sprites[48]));
    // The same bytes in another buffer (a reopened project) find the cached sprite.
    const Blob copy(sprites[1].bytes());
    EXPECT_EQ(GhostSprites::image(copy)->cacheKey(), GhostSprites::image(sprites[1])->cacheKey());
}

TEST(GhostSprites, SpritesOverFiveHundredTwelvePixelsAreNeitherDrawnNorCached) {
    GhostSprites::clear();
    const struct {
        QSize size;
        bool drawn;
    } cases[] = {{{512, 512}, true}, {{513, 1}, false}, {{1, 513}, false}};
    for (const auto& c : cases) {
        const Blob bytes = png(c.size);
        EXPECT_EQ(GhostSprites::image(bytes).has_value(), c.drawn) << c.size.width();
        EXPECT_EQ(GhostSprites::cached(bytes), c.drawn) << c.size.width();
    }
    EXPECT_FALSE(GhostSprites::image(Blob(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'})));
}

std::uint32_t crc(const QByteArray& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) {
        c ^= std::uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

QByteArray chunk(const char* type, const QByteArray& data) {
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray out(4, 0);
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += body;
    QByteArray sum(4, 0);
    qToBigEndian<quint32>(crc(body), sum.data());
    return out + sum;
}

// A complete, valid PNG of `side` × `side` transparent pixels: under a hundred kilobytes of file
// that decode to a picture of 4 side² bytes.
Blob hugeDeclaredPng(int side) {
    QByteArray header(13, 0);
    qToBigEndian<quint32>(quint32(side), header.data());
    qToBigEndian<quint32>(quint32(side), header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 6; // RGBA
    const QByteArray rows(qsizetype(side) * (qsizetype(side) * 4 + 1), 0);
    const QByteArray stream = qCompress(rows, 9).mid(4); // zlib stream without Qt's length prefix
    const QByteArray file = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
                            chunk("IDAT", stream) + chunk("IEND", {});
    return Blob(std::vector<std::uint8_t>(file.begin(), file.end()));
}

TEST(GhostSprites, APngDeclaringAHugeCanvasIsRefusedFromItsHeader) {
    // 5000 × 5000 is within the image reader's default allocation limit: decoded in full it
    // takes 100 MB and most of a second.
    const Blob bytes = hugeDeclaredPng(5000);
    ASSERT_LT(bytes.size(), 512'000u); // small enough to be a valid stored pose
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "png");
    ASSERT_EQ(reader.size(), QSize(5000, 5000));

    // The file is a valid picture: only a refusal read from its header gives no image.
    EXPECT_FALSE(GhostSprites::decode(bytes));
    EXPECT_FALSE(GhostSprites::image(bytes));
    EXPECT_FALSE(GhostSprites::cached(bytes));
}

// A sprite is a PNG: the bytes of any other picture format are no sprite, however they decode.
TEST(GhostSprites, DecodesPngOnly) {
    const QImage picture = test::markedPicture(QSize(8, 6));
    ASSERT_TRUE(GhostSprites::decode(png(QSize(8, 6))));
    for (const auto& [format, bytes] : test::nonPngPictures(picture)) {
        const Blob other(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_FALSE(GhostSprites::decode(other)) << format;
        EXPECT_FALSE(GhostSprites::image(other)) << format;
    }
}

} // namespace ghost_replay_renderer_test
} // namespace zb
