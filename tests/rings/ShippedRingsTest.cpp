#include "export/Exporter.h"
#include "platform/media/FrameGenerator.h"
#include "render/FrameReader.h"
#include "render/Renderer.h"
#include "rings/ManToManMotionAssets.h"
#include "rings/MotionAssetInspection.h"
#include "rings/RingPalette.h"
#include "rings/RingStyleAssets.h"
#include "support/BuildPaths.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zb {
namespace shipped_rings_test {

namespace fs = std::filesystem;

// The build draws the ring movies into "resources" beside the tools folder.
fs::path shippedResources() {
    return fs::path(test::zbtoolPath()).parent_path().parent_path().parent_path() / "resources";
}

// The average colour of what shows of a keyed frame (alpha above half), unpremultiplied.
QColor visibleColour(const QImage& keyed) {
    double r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < keyed.height(); ++y)
        for (int x = 0; x < keyed.width(); ++x) {
            const QRgb p = keyed.pixel(x, y);
            if (qAlpha(p) < 128) continue;
            r += qRed(p) * 255.0 / qAlpha(p), g += qGreen(p) * 255.0 / qAlpha(p),
                b += qBlue(p) * 255.0 / qAlpha(p);
            ++n;
        }
    return n > 0 ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

TEST(ShippedRings, EveryRingMovieIsAKeyedLoopInItsOwnColour) {
    const fs::path resources = shippedResources();
    ASSERT_EQ(ManToManMotionAssets::bundledURL(resources), resources / "Rings" / "オレンジ.m4v");
    const struct {
        fs::path movie;
        QColor colour; // roughly what shows once keyed
    } cases[] = {
        {resources / "Rings" / "オレンジ.m4v", QColor(255, 150, 50)},
        {resources / "Rings" / "ピンク.m4v", QColor(255, 70, 120)},
        {resources / "Rings" / "青.m4v", QColor(30, 150, 255)},
        {resources / "Rings" / "黒.m4v", QColor(45, 45, 45)},
        {RingStyleAssets::bundledURL(RingStyle::fire, resources), QColor(245, 110, 50)},
        {RingStyleAssets::bundledURL(RingStyle::color, resources), QColor(240, 60, 70)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.movie.filename().string());
        const MotionAsset asset = MotionAssets::inspect(c.movie, true);
        EXPECT_TRUE(asset.valid());
        EXPECT_DOUBLE_EQ(asset.fps, 30);
        EXPECT_EQ(asset.frameCount, 60);
        // A ring fills most of the width of its movie and is flatter than it is wide.
        EXPECT_GT(asset.crop[2], 0.8);
        EXPECT_LT(asset.crop[3] * 180, asset.crop[2] * 480);

        media::FrameGenerator frames(asset.path);
        const KeyedFrame keyed = MotionAssets::key(frames.image(0.5, FrameReader::motionFrameSize()), true);
        const QColor shown = visibleColour(keyed.image);
        EXPECT_NEAR(shown.red(), c.colour.red(), 60) << shown.name().toStdString();
        EXPECT_NEAR(shown.green(), c.colour.green(), 60) << shown.name().toStdString();
        EXPECT_NEAR(shown.blue(), c.colour.blue(), 60) << shown.name().toStdString();
        // The green screen is gone around the ring: the corners are clear.
        EXPECT_EQ(qAlpha(keyed.image.pixel(1, 1)), 0);
    }
}

// A ring of every style in every palette colour, the way the editor gives them that colour:
// rotating rings play the colour's own movie or the orange one tinted, fire and colour rings are
// tinted, plain and broadcast rings are drawn in the tint. Saved to ZB_SHOT_DIR when set.
TEST(ShippedRings, AllStylesInAllColours) {
    const fs::path resources = shippedResources();
    std::map<std::string, MotionAsset> movies;
    for (const char* name : {"オレンジ", "ピンク", "青", "黒", "FireRing", "ColorRing"})
        movies[name] = MotionAssets::inspect(resources / "Rings" / (std::string(name) + ".m4v"), true);

    const Media medium = test::footage();
    Segment clip = test::freezeClip(medium, 0, 3);
    const auto& palette = RingPalette::colors();
    const RingStyle styles[] = {RingStyle::rotating, RingStyle::fire, RingStyle::color, RingStyle::plain,
                                RingStyle::broadcast};
    for (std::size_t row = 0; row < 5; ++row)
        for (std::size_t col = 0; col < palette.size(); ++col) {
            Graphic g = Graphic::make(GraphicKind::ring, 0.7);
            g.points = {{(col + 0.5) / 10.0, (row + 0.55) / 5.0}};
            const RingPalette::Choice& colour = palette[col];
            const RingStyle style = styles[row];
            if (style != RingStyle::rotating) g.ringStyle = style;
            if (style == RingStyle::rotating) {
                g.movie = colour.assetName ? movies[*colour.assetName] : movies["オレンジ"];
                if (!colour.assetName) g.ringTintRGB = colour.rgb;
            } else {
                if (style == RingStyle::fire) g.movie = movies["FireRing"];
                if (style == RingStyle::color) g.movie = movies["ColorRing"];
                g.ringTintRGB = colour.rgb;
            }
            clip.graphics.push_back(g);
        }

    FrameReader reader(false);
    const auto sprites = reader.motionFrames(clip, nullptr, 0.4);
    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(46, 110, 52)); // grass
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        for (const Graphic& g : clip.graphics) {
            const auto sprite = sprites.find(g.id);
            Renderer::drawGraphic(g, clip, p, 1, 1, 0.4, sprite == sprites.end() ? nullptr : &sprite->second);
        }
    }
    if (const char* dir = std::getenv("ZB_SHOT_DIR"))
        canvas.save(QString::fromStdString((fs::path(dir) / "rings-styles-colours.png").string()));

    // Each cell shows its colour somewhere around its ring (the black rotating ring as it is).
    const auto cellShows = [&](std::size_t row, std::size_t col, const QColor& wanted, int tolerance) {
        const QRect cell(int(col * 128), int(row * 144), 128, 144);
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = canvas.pixelColor(x, y);
                if (std::abs(c.red() - wanted.red()) <= tolerance &&
                    std::abs(c.green() - wanted.green()) <= tolerance &&
                    std::abs(c.blue() - wanted.blue()) <= tolerance)
                    return true;
            }
        return false;
    };
    for (std::size_t row = 0; row < 5; ++row)
        for (std::size_t col = 0; col < palette.size(); ++col) {
            const RGB& rgb = palette[col].rgb;
            const QColor wanted = QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]));
            EXPECT_TRUE(cellShows(row, col, wanted, 60))
                << "style " << row << " colour " << palette[col].name;
        }
}

// A tracked ring carrying the orange movie, exported: the frame shows the orange ring under the
// tracked point.
TEST(ShippedRings, ATrackedRingPlaysItsMovieInTheExport) {
    QTemporaryDir dir;
    const MotionAsset orange = MotionAssets::inspect(shippedResources() / "Rings" / "オレンジ.m4v", true);
    Project project = Project::makeNew();
    Media medium;
    medium.id = Uuid::random();
    medium.name = "generated";
    medium.fps = 30;
    medium.frameCount = 31;
    project.media = {medium};
    Segment clip = test::videoClip(medium, 0, 30);
    clip.hold = 3;
    clip.playerMask = false;
    Graphic ring =
        test::trackedGraphic(GraphicKind::ring, test::straightTrack(0, {0.3, 0.6}, 30, {0.7, 0.6}));
    ring.movie = orange;
    ring.size = 1;
    clip.graphics = {ring};
    project.segments = {clip};

    ExportRequest request;
    request.destination = (fs::path(dir.path().toStdString()) / "ring.mp4");
    request.includeAudio = false;
    request.frameRate = FrameRate{30, 1};
    Exporter::exportMovie(project, request);

    media::FrameGenerator frames(request.destination.string());
    const QImage frame = frames.image(15 / 30.0, QSize(1280, 720)).convertToFormat(QImage::Format_RGB32);
    if (const char* dir = std::getenv("ZB_SHOT_DIR"))
        frame.save(QString::fromStdString((fs::path(dir) / "exported-tracked-ring.png").string()));
    // Frame 15: the player halfway, at (0.5, 0.6); the ring lies around (640, 432), where the
    // demo pitch has no orange of its own.
    int orangePixels = 0;
    for (int y = 400; y < 466; ++y)
        for (int x = 560; x < 720; ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (c.red() > 170 && c.red() > c.green() + 40 && c.green() > c.blue() + 20) ++orangePixels;
        }
    EXPECT_GT(orangePixels, 150);
}

} // namespace shipped_rings_test
} // namespace zb
