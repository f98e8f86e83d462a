/*
 * Checks that drawStretchedImage and drawOverBlack leave exactly the pixels QPainter would.
 * Generated pictures are drawn onto small canvases and compared with a tolerance of zero. Drawings
 * are repeated because a stretched copy of a picture is kept between calls and exists only after
 * earlier drawings, so the order and number of calls matter. drawOverBlack may refuse, and then
 * the caller has to fill and draw by itself.
 */
#include "render/ScaledImage.h"
#include "support/TestPictures.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace zb {
namespace scaled_image_test {

// A picture with sharp detail and varying translucency, so that any sampling difference shows.
QImage picture(int w, int h, int seed) {
    // The format stores premultiplied colour and setPixel writes the value as given, hence
    // qPremultiply below.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // One pixel in four is opaque and the others take varied alpha; the seed shifts the
            // pattern, so different seeds give different pictures.
            const int a = (x * 7 + y * 3 + seed) % 4 == 0 ? 255 : (x * 13 + y * 29 + seed) % 256;
            image.setPixel(x, y,
                           qPremultiply(qRgba((x * 37 + seed) % 256, (y * 53) % 256, (x * y) % 256, a)));
        }
    return image;
}

// Shared by the tests of both functions. The target is in the painter's coordinates as setUp
// leaves them, so a scale set there applies to it.
struct Case {
    const char* name;
    QSize source;
    QRectF target;
    std::function<void(QPainter&)> setUp;
};

// Every way of drawing gives QPainter's own pixels, on the first drawing (QPainter) and on the
// later ones (the stretched copy where the painter allows one).
TEST(StretchedImage, DrawsWhatQPainterDraws) {
    // The scaled case turns (8, 4, 80, 40) into (6, 3, 60, 30) at 0.75, still on whole pixels,
    // whereas the fractional target falls between them.
    const Case cases[] = {
        {"downscaled", {96, 54}, {0, 0, 64, 36}, [](QPainter&) {}},
        {"upscaled", {40, 24}, {0, 0, 64, 36}, [](QPainter&) {}},
        {"canvas scale and offset", {96, 54}, {8, 4, 80, 40}, [](QPainter& p) { p.scale(0.75, 0.75); }},
        {"clipped", {96, 54}, {0, 0, 64, 36}, [](QPainter& p) { p.setClipRect(QRectF(5, 3, 40, 20)); }},
        {"partly off the image", {96, 54}, {-10, 20, 64, 36}, [](QPainter&) {}},
        {"between pixels", {96, 54}, {0.5, 0.25, 63, 35}, [](QPainter&) {}},
        {"translucent painter", {96, 54}, {0, 0, 64, 36}, [](QPainter& p) { p.setOpacity(0.5); }},
        {"round clip",
         {96, 54},
         {0, 0, 64, 36},
         [](QPainter& p) {
             QPainterPath round;
             round.addEllipse(QRectF(4, 4, 50, 28));
             p.setClipPath(round);
         }},
    };
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage source = picture(c.source.width(), c.source.height(), ++seed);
        QImage background(64, 36, QImage::Format_ARGB32_Premultiplied);
        background.fill(QColor(20, 120, 200));
        const auto draw = [&](bool ours) {
            // Starts from a fresh copy of the background, as translucent pixels would otherwise
            // pile up from one drawing to the next.
            QImage out = background.copy();
            QPainter p(&out);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            c.setUp(p);
            if (ours)
                drawStretchedImage(p, c.target, source);
            else
                p.drawImage(c.target, source);
            p.end();
            return out;
        };
        const QImage expected = draw(false);
        // Three rounds take in the first drawing, the one after which a copy may exist, and one
        // that can use it.
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(test::largestDifference(draw(true), expected), 0) << "drawing " << round;
    }
}

// A picture changed after it was drawn is drawn as it is now, not from an old copy.
TEST(StretchedImage, ChangedPictureIsStretchedAfresh) {
    QImage source(96, 54, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::red);
    const auto draw = [&] {
        QImage out(64, 36, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::black);
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        drawStretchedImage(p, QRectF(0, 0, 64, 36), source);
        return out;
    };
    // Drawn once without a check, so that the checked drawing after it is already a repeat.
    draw();
    EXPECT_EQ(draw().pixel(30, 20), qRgb(255, 0, 0));
    // Changes the pixels of the same object at the same size, so nothing but its content tells the
    // new picture from the old.
    source.fill(Qt::green);
    draw();
    EXPECT_EQ(draw().pixel(30, 20), qRgb(0, 255, 0));
    // Dropping the kept copies must cost no more than stretching again; the picture stays right.
    releaseStretchedImages();
    EXPECT_EQ(draw().pixel(30, 20), qRgb(0, 255, 0));
}

// The picture over black in one pass is the black fill with the picture drawn over it, pixel
// for pixel, translucent pixels included; where it cannot be, nothing is drawn and the caller
// is told.
TEST(StretchedImage, PictureOverBlackInOnePass) {
    // Same size as the target, so no stretching is needed and the very first call can succeed.
    const QImage source = picture(64, 36, 7);
    QImage untouched(80, 50, QImage::Format_ARGB32_Premultiplied);
    // A translucent background shows whether the black really replaces it: black merely blended in
    // would leave a different alpha.
    untouched.fill(QColor(20, 120, 200, 128));
    const QRectF target(6, 4, 64, 36);

    QImage expected = untouched.copy();
    {
        QPainter p(&expected);
        p.fillRect(target, Qt::black);
        p.drawImage(target, source);
    }
    QImage got = untouched.copy();
    {
        QPainter p(&got);
        // The clip ends at y 45 and the target at 4 + 36 = 40, so a clip that contains the whole
        // target is no reason to refuse.
        p.setClipRect(QRectF(0, 0, 80, 45));
        ASSERT_TRUE(drawOverBlack(p, target, source));
    }
    EXPECT_EQ(test::largestDifference(got, expected), 0);

    // A stretched picture is laid in one pass once it has a stretched copy.
    const QImage large = picture(96, 54, 8);
    QImage stretchedExpected = untouched.copy();
    {
        QPainter p(&stretchedExpected);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillRect(target, Qt::black);
        p.drawImage(target, large);
    }
    for (int round = 0; round < 3; ++round) {
        QImage out = untouched.copy();
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const bool laid = drawOverBlack(p, target, large);
        // The copy exists only after two calls of drawStretchedImage, so the first two rounds
        // refuse and take the fallback below, which supplies those calls.
        EXPECT_EQ(laid, round == 2) << "drawing " << round;
        if (!laid) {
            p.fillRect(target, Qt::black);
            drawStretchedImage(p, target, large);
        }
        p.end();
        EXPECT_EQ(test::largestDifference(out, stretchedExpected), 0) << "drawing " << round;
    }

    // Source and target agree in size, so each entry fails for its own reason. In the last one the
    // target would reach x 84 and y 56 on an 80 by 50 canvas.
    const Case refused[] = {
        {"scaled", {64, 36}, {6, 4, 64, 36}, [](QPainter& p) { p.scale(0.5, 0.5); }},
        {"between pixels", {64, 36}, {6.5, 4, 64, 36}, [](QPainter&) {}},
        {"clipped inside",
         {64, 36},
         {6, 4, 64, 36},
         [](QPainter& p) { p.setClipRect(QRectF(10, 10, 20, 20)); }},
        {"translucent painter", {64, 36}, {6, 4, 64, 36}, [](QPainter& p) { p.setOpacity(0.5); }},
        {"other mode",
         {64, 36},
         {6, 4, 64, 36},
         [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }},
        {"past the edge", {64, 36}, {20, 20, 64, 36}, [](QPainter&) {}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        QImage out = untouched.copy();
        QPainter p(&out);
        c.setUp(p);
        EXPECT_FALSE(drawOverBlack(p, c.target, source));
        p.end();
        // A refusal must not leave a partial result, or the caller's own fill and drawing would go
        // on top of it.
        EXPECT_EQ(test::largestDifference(out, untouched), 0);
    }
}

} // namespace scaled_image_test
} // namespace zb
