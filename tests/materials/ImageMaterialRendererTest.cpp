// Drawing image materials: which part of the picture lands where, how it blends over the frame,
// when it shows, and that a picture is decoded once however often and wherever it is drawn.

#include "materials/ImageMaterialRenderer.h"

#include "materials/ImageTransform.h"
#include "materials/PictureCache.h"
#include "support/TestPictures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace zb {
namespace image_material_renderer_test {

Blob blobOf(const QByteArray& bytes) {
    return Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// A picture of four vertical bands (red, green, blue, white) of `w / 4` pixels each.
QImage bands(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::white};
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRect(i * w / 4, 0, w / 4, h), colours[i]);
    return image;
}

Graphic imageGraphic(const QImage& picture) {
    Graphic g = Graphic::make(GraphicKind::openingTitle, 1);
    g.points = {{0.5, 0.5}};
    ImageMaterial m;
    m.png = blobOf(test::pngBytes(picture));
    m.width = picture.width();
    m.height = picture.height();
    g.imageMaterial = m;
    return g;
}

QImage frameOf(QColor fill, const Graphic& g, double t = 0, double alpha = 1) {
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.fill(fill);
    QPainter p(&frame);
    ImageMaterialRenderer::draw(p, g, t, alpha);
    return frame;
}

void expectColour(const QImage& image, QPoint at, QColor expected, int tolerance = 6) {
    const QColor c = image.pixelColor(at);
    EXPECT_NEAR(c.red(), expected.red(), tolerance) << at.x() << "," << at.y();
    EXPECT_NEAR(c.green(), expected.green(), tolerance) << at.x() << "," << at.y();
    EXPECT_NEAR(c.blue(), expected.blue(), tolerance) << at.x() << "," << at.y();
}

TEST(ImageMaterialRenderer, CropsToWholePixelsAndFitsTheVisiblePart) {
    // 1000 × 500 in four bands; the middle half (green, blue) becomes a 720 × 720 square.
    Graphic g = imageGraphic(bands(1000, 500));
    g.imageMaterial->cropLeft = 0.25;
    g.imageMaterial->cropRight = 0.25;
    const QImage frame = frameOf(Qt::black, g);
    expectColour(frame, {280 + 100, 360}, Qt::green);
    expectColour(frame, {280 + 620, 360}, Qt::blue);
    expectColour(frame, {250, 360}, Qt::black); // outside the square
    expectColour(frame, {1030, 360}, Qt::black);

    // A fractional crop edge is widened outward: from pixel 33 of 100, the first red column.
    QImage marked(100, 10, QImage::Format_RGB32);
    marked.fill(Qt::blue);
    for (int y = 0; y < 10; ++y)
        marked.setPixelColor(33, y, Qt::red);
    Graphic edge = imageGraphic(marked);
    edge.imageMaterial->cropLeft = 0.3333;
    const QImage widened = frameOf(Qt::black, edge);
    // 67 visible columns fill 1280 points: the first column is about 19 points wide.
    expectColour(widened, {5, 360}, Qt::red, 40);
    expectColour(widened, {60, 360}, Qt::blue, 40);
}

TEST(ImageMaterialRenderer, TurnsClockwiseAboutTheCentre) {
    // Red left half, blue right half, shown 400 × 200 at the centre; turned 90° the red half
    // comes on top.
    QImage halves(400, 200, QImage::Format_RGB32);
    halves.fill(Qt::blue);
    QPainter(&halves).fillRect(0, 0, 200, 200, Qt::red);
    Graphic g = imageGraphic(halves);
    g.size = 400.0 / 1280;
    g.rotation = 90;
    const QImage frame = frameOf(Qt::black, g);
    expectColour(frame, {640, 360 - 100}, Qt::red);
    expectColour(frame, {640, 360 + 100}, Qt::blue);
    expectColour(frame, {640 - 150, 360}, Qt::black); // the unturned rectangle's ends are empty
}

TEST(ImageMaterialRenderer, BlendsOverTheFrame) {
    QImage white(64, 36, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage grey(64, 36, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    const QColor frameColour(100, 150, 200);
    const struct {
        ImageComposite blend;
        QImage picture;
        QColor expected;
    } rows[] = {
        {ImageComposite::normal, grey, QColor(128, 128, 128)},
        {ImageComposite::multiply, white, frameColour},
        {ImageComposite::multiply, grey, QColor(50, 75, 100)},
        {ImageComposite::screen, grey, QColor(178, 203, 228)},
        {ImageComposite::overlay, grey, QColor(100, 150, 200)},
        {ImageComposite::plus, grey, QColor(228, 255, 255)},
    };
    for (const auto& row : rows) {
        Graphic g = imageGraphic(row.picture);
        g.imageMaterial->blend = row.blend;
        SCOPED_TRACE(int(row.blend));
        expectColour(frameOf(frameColour, g), {640, 360}, row.expected, 8);
    }
}

TEST(ImageMaterialRenderer, ShowsWithinItsTimeAtItsOpacity) {
    QImage white(64, 36, QImage::Format_RGB32);
    white.fill(Qt::white);
    Graphic g = imageGraphic(white);
    const auto drawn = [&](double t, double alpha) {
        return frameOf(Qt::black, g, t, alpha).pixelColor(640, 360);
    };
    const struct {
        double t;
        double alpha;
        int grey;
    } rows[] = {{0, 1, 255},  {-0.0, 1, 255}, {4.9, 1, 255}, {5, 1, 0},
                {-0.1, 1, 0}, {1, 0, 0},      {1, 0.5, 128}};
    for (const auto& row : rows)
        EXPECT_NEAR(drawn(row.t, row.alpha).red(), row.grey, 2) << row.t << " " << row.alpha;
    g.openingTitle = OpeningTitleSettings{};
    g.openingTitle->duration = 8;
    EXPECT_EQ(drawn(7.9, 1).red(), 255);
    EXPECT_EQ(drawn(8, 1).red(), 0);
    // Bytes that are no picture draw nothing, and the rest of the frame stays.
    g.imageMaterial->png = Blob({1, 2, 3});
    EXPECT_EQ(drawn(1, 1).red(), 0);
}

TEST(ImageMaterialRenderer, RestoresThePaintersState) {
    Graphic g = imageGraphic(bands(200, 100));
    g.rotation = 30;
    g.imageMaterial->blend = ImageComposite::screen;
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&frame);
    p.scale(0.5, 0.5);
    p.setOpacity(0.8);
    const QTransform before = p.worldTransform();
    ImageMaterialRenderer::draw(p, g, 1, 0.5);
    EXPECT_EQ(p.worldTransform(), before);
    EXPECT_DOUBLE_EQ(p.opacity(), 0.8);
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
    EXPECT_FALSE(p.testRenderHint(QPainter::SmoothPixmapTransform));
}

TEST(ImageMaterialRenderer, DecodesAPictureOnceForCopiesAndFrames) {
    PictureCache::clear();
    const QImage picture = bands(800, 400);
    const Graphic first = imageGraphic(picture);
    const Graphic second = imageGraphic(picture); // the same bytes in a buffer of their own
    const std::int64_t before = PictureCache::decodeCount();
    for (int frame = 0; frame < 10; ++frame) {
        frameOf(Qt::black, first, frame * 0.1);
        frameOf(Qt::black, second, frame * 0.1);
    }
    EXPECT_EQ(PictureCache::decodeCount() - before, 1);
}

TEST(ImageMaterialRenderer, RefusesPicturesClaimingMoreThanTheLimit) {
    // A PNG of a few dozen bytes claiming 20,000 × 20,000 pixels: refused from its header, and
    // remembered, so later frames do not read it again.
    PictureCache::clear();
    Graphic g = imageGraphic(bands(8, 8));
    g.imageMaterial->png = blobOf(test::pngClaiming({20'000, 20'000}));
    g.imageMaterial->width = 4096;
    g.imageMaterial->height = 4096;
    const std::int64_t before = PictureCache::decodeCount();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frameOf(Qt::black, g).pixelColor(640, 360), QColor(Qt::black));
    EXPECT_EQ(PictureCache::decodeCount() - before, 1);
    EXPECT_EQ(PictureCache::cost(), 0);
    // A side of 4,097 pixels is refused too; 4,096 is not.
    EXPECT_FALSE(PictureCache::pictureSize(blobOf(test::pngClaiming({4097, 1}))));
    QImage edge(4096, 1, QImage::Format_RGB32);
    edge.fill(Qt::white);
    EXPECT_EQ(PictureCache::pictureSize(blobOf(test::pngBytes(edge))), QSize(4096, 1));
}

// A 1080p frame of random pixels, translucent ones included where the format has alpha.
QImage noisyFrame(QImage::Format format) {
    std::mt19937 random(5);
    QImage frame(1920, 1080, format);
    const bool alpha = frame.hasAlphaChannel();
    for (int y = 0; y < frame.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const unsigned bits = random();
            const int a = alpha ? int(bits >> 24) : 255;
            row[x] = qRgba(int(bits & 0xff) * a / 255, int((bits >> 8) & 0xff) * a / 255,
                           int((bits >> 16) & 0xff) * a / 255, a);
        }
    }
    return frame;
}

int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = reinterpret_cast<const QRgb*>(a.constScanLine(y))[x];
            const QRgb q = reinterpret_cast<const QRgb*>(b.constScanLine(y))[x];
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max(largest, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
        }
    return largest;
}

TEST(ImageMaterialRenderer, MultipliesATurnedPictureAsThePainterWould) {
    // The turned copy multiplied by the painter over its whole bounds is the reference: drawing
    // only where the copy is not transparent must give the same frame.
    QImage picture(400, 300, QImage::Format_RGB32);
    {
        QPainter p(&picture);
        QLinearGradient gradient(0, 0, 400, 300);
        gradient.setColorAt(0, QColor(250, 200, 40));
        gradient.setColorAt(1, QColor(30, 90, 220));
        p.fillRect(picture.rect(), gradient);
        p.fillRect(150, 100, 60, 60, Qt::white);
    }
    const struct {
        QImage::Format format;
        Point centre;
        double rotation;
        double alpha;
    } rows[] = {
        {QImage::Format_ARGB32_Premultiplied, {0.5, 0.5}, 15, 1},
        {QImage::Format_ARGB32_Premultiplied, {0.5, 0.5}, -40, 0.6},
        {QImage::Format_RGB32, {0.5, 0.5}, 15, 1},
        {QImage::Format_RGB32, {0.95, 0.1}, 120, 0.3}, // partly outside the frame
        {QImage::Format_ARGB32_Premultiplied, {0.02, 0.97}, 15, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.format << " " << row.centre.x << "," << row.centre.y << " "
                                        << row.rotation << " " << row.alpha);
        Graphic g = imageGraphic(picture);
        g.points = {row.centre};
        g.size = 0.5;
        g.rotation = row.rotation;
        g.imageMaterial->cropLeft = 0.1;
        g.imageMaterial->blend = ImageComposite::multiply;
        const QImage frame = noisyFrame(row.format);

        // Unclipped, and clipped to a rectangle across the picture as a composed frame is (only
        // there), or to one the painter would clip otherwise.
        for (const QRectF clip :
             {QRectF(), QRectF(0, 0, 1280, 720), QRectF(300, 200, 400, 150), QRectF(300.5, 200, 400, 150)}) {
            SCOPED_TRACE(testing::Message() << "clip " << clip.x() << "," << clip.y() << " " << clip.width());
            QImage ours = frame.copy();
            {
                QPainter p(&ours);
                p.scale(1.5, 1.5);
                if (!clip.isNull()) p.setClipRect(clip);
                ImageMaterialRenderer::draw(p, g, 1, row.alpha);
            }

            const QRectF rect = imageRect(evaluatedImage(g, 1));
            const auto turned = PictureCache::turned(g.imageMaterial->png, QRect(40, 0, 360, 300),
                                                     rect.size() * 1.5, row.rotation);
            ASSERT_TRUE(turned);
            const QPointF centre = rect.center() * 1.5;
            const QPointF corner(centre.x() - turned->image.width() / 2.0,
                                 centre.y() - turned->image.height() / 2.0);
            QImage painted = frame.copy();
            {
                QPainter p(&painted);
                if (!clip.isNull()) {
                    p.scale(1.5, 1.5);
                    p.setClipRect(clip);
                    p.resetTransform();
                }
                p.setOpacity(row.alpha);
                p.setCompositionMode(QPainter::CompositionMode_Multiply);
                p.drawImage(corner.toPoint(), turned->image);
            }
            EXPECT_EQ(largestDifference(ours, painted), 0);
            if (clip.isNull() || clip.width() > 1000) {
                EXPECT_NE(ours, frame); // it did draw
            }
        }
    }
}

// An image material stores a PNG: the bytes of any other picture format are no picture to draw.
TEST(ImageMaterialRenderer, DrawsPngPicturesOnly) {
    PictureCache::clear();
    const QImage picture = test::markedPicture(QSize(8, 6));
    ASSERT_EQ(PictureCache::pictureSize(blobOf(test::pngBytes(picture))), QSize(8, 6));
    for (const auto& [format, bytes] : test::nonPngPictures(picture))
        EXPECT_FALSE(PictureCache::pictureSize(blobOf(bytes))) << format;
}

// Peak signal to noise over the four channels, in dB.
double psnr(const QImage& a, const QImage& b) {
    double squares = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = reinterpret_cast<const QRgb*>(a.constScanLine(y))[x];
            const QRgb q = reinterpret_cast<const QRgb*>(b.constScanLine(y))[x];
            for (int shift = 0; shift < 32; shift += 8) {
                const int d = int((p >> shift) & 0xff) - int((q >> shift) & 0xff);
                squares += d * d;
            }
        }
    const double mean = squares / (4.0 * a.width() * a.height());
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

TEST(ImageMaterialRenderer, KeepsAPictureDrawnSmallerAtTheLargestSizeItIsDrawnAt) {
    // A club crest of 1600 × 1000 pixels over a match, growing from 0.3 to 0.45 and turning as
    // it goes: never drawn larger than 519 × 324 pixels on a 720p frame.
    Graphic g = imageGraphic(test::markedPicture({1600, 1000}));
    g.openingTitle->duration = 10;
    g.imageMaterial->keys = {{0, {0.75, 0.3}, 0.3, 10}, {8, {0.8, 0.35}, 0.45, 40}};
    const Blob png = g.imageMaterial->png;
    const QRect whole(0, 0, 1600, 1000);
    const double times[] = {0, 2.5, 5, 8};
    const auto drawnAt = [&](double t) {
        const Graphic shown = evaluatedImage(g, t);
        return std::pair(imageRect(shown).size(), shown.rotation.value_or(0));
    };

    // What each frame drew when every copy was scaled from the whole picture.
    PictureCache::clear();
    std::vector<QImage> fromWhole;
    for (const double t : times) {
        const auto [size, degrees] = drawnAt(t);
        fromWhole.push_back(PictureCache::turned(png, whole, size, degrees)->image);
    }

    PictureCache::clear();
    for (const double t : times)
        frameOf(Qt::black, g, t);
    // The reduction and the two turned copies kept beside it hold less than half of what the
    // decoded picture alone held.
    constexpr std::int64_t decoded = 1600 * 1000 * 4;
    EXPECT_LT(PictureCache::cost(), decoded / 2);
    EXPECT_EQ(PictureCache::pictureSize(png), QSize(1600, 1000));
    Graphic widest = g;
    widest.size = 0.45;
    const QSizeF largest = imageRect(widest).size();
    for (std::size_t i = 0; i < std::size(times); ++i) {
        SCOPED_TRACE(times[i]);
        const auto [size, degrees] = drawnAt(times[i]);
        const auto reduced = PictureCache::turned(png, whole, size, degrees, largest);
        ASSERT_TRUE(reduced);
        ASSERT_EQ(reduced->image.size(), fromWhole[i].size());
        // At the largest size the very same copy; smaller, two smooth scalings against one,
        // which round the marks' sharp edges differently and nothing else.
        if (times[i] == 8)
            EXPECT_EQ(largestDifference(reduced->image, fromWhole[i]), 0);
        else
            EXPECT_GT(psnr(reduced->image, fromWhole[i]), 40);
    }
    EXPECT_LT(PictureCache::cost(), decoded / 2);

    // Drawn larger than its reduction (another caller, a crop): decoded whole again, once, and
    // kept whole.
    const std::int64_t decodes = PictureCache::decodeCount();
    const auto large = PictureCache::drawable(png, whole, QSizeF(1200, 750));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->image.size(), QSize(1200, 750));
    EXPECT_TRUE(PictureCache::drawable(png, QRect(0, 0, 800, 500), QSizeF(400, 250), largest));
    EXPECT_EQ(PictureCache::decodeCount() - decodes, 1);
}

// A crest keyed to grow and turn shows a new size and turn on every frame: it is scaled once, to
// the largest size it is drawn at, and the painter turns and scales that copy onto each frame.
// Frame by frame it looks as the same crest standing still at that place, size and turn (drawn
// from a copy turned for it), except where the still one sits on whole pixels (up to half a
// pixel off its place) and where the two filters round the marks' sharp edges differently; and
// drawing frame after frame makes no copy and decodes nothing.
TEST(ImageMaterialRenderer, AKeyedTurnIsTurnedOntoTheFrameFromOneCopy) {
    Graphic keyed = imageGraphic(test::markedPicture({1600, 1000}));
    OpeningTitleSettings timing;
    timing.duration = 10;
    timing.animationEnabled = false;
    keyed.openingTitle = timing;
    keyed.imageMaterial->keys = {{0, {0.6, 0.45}, 0.3, 10}, {8, {0.55, 0.5}, 0.45, 40}};
    for (const ImageComposite blend : {ImageComposite::normal, ImageComposite::multiply})
        for (const double scale : {1.0, 1.5})
            for (const double t : {0.0, 2.7, 5.1, 8.0}) {
                SCOPED_TRACE(testing::Message()
                             << static_cast<int>(blend) << " scale " << scale << " t=" << t);
                keyed.imageMaterial->blend = blend;
                Graphic still = evaluatedImage(keyed, t);
                still.imageMaterial->keys.clear();
                const QImage frame = noisyFrame(QImage::Format_ARGB32_Premultiplied)
                                         .copy(0, 0, int(1280 * scale), int(720 * scale));
                const auto drawn = [&](const Graphic& g) {
                    QImage image = frame.copy();
                    QPainter p(&image);
                    p.scale(scale, scale);
                    ImageMaterialRenderer::draw(p, g, t, 1);
                    p.end();
                    return image;
                };
                const QImage moving = drawn(keyed);
                const QImage standing = drawn(still);
                EXPECT_NE(moving, frame);
                EXPECT_GT(psnr(moving, standing), 36);
                // Well inside the picture, away from its edges and the marks' (which meet at its
                // centre), the same colours.
                const QRectF rect = imageRect(still);
                QTransform toFrame;
                toFrame.scale(scale, scale);
                toFrame.translate(rect.center().x(), rect.center().y());
                toFrame.rotate(still.rotation.value_or(0));
                int far = 0;
                for (double u = -0.39; u <= 0.4; u += 0.05)
                    for (double v = -0.39; v <= 0.4; v += 0.05) {
                        const QPoint at = toFrame.map(QPointF(u * rect.width(), v * rect.height())).toPoint();
                        const QColor a = moving.pixelColor(at), b = standing.pixelColor(at);
                        if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                      std::abs(a.blue() - b.blue())}) > 24)
                            ++far;
                    }
                EXPECT_LE(far, 8); // of 289 probes, a few on the marks' edges
            }

    // Frame after frame of the motion: the one copy serves, nothing is decoded or copied again.
    PictureCache::clear();
    frameOf(Qt::black, keyed, 0);
    const std::int64_t cost = PictureCache::cost();
    const std::int64_t decodes = PictureCache::decodeCount();
    for (double t = 0.04; t < 9; t += 0.37)
        frameOf(Qt::black, keyed, t);
    EXPECT_EQ(PictureCache::cost(), cost);
    EXPECT_EQ(PictureCache::decodeCount(), decodes);
}

} // namespace image_material_renderer_test
} // namespace zb
