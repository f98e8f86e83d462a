/*
 * Exercises the drawing helpers on small in-memory images: transparency layers, shadows,
 * gradients, dashes, outlined text and stroke outlines. Most tests draw through a helper and then
 * probe chosen pixels, placed so that a wrong offset, scale or clip changes the colour found
 * there. Others compare whole pictures, against Qt's own drawing, against a blur computed in
 * floating point, or against the same helper called with other bounds. Layers reach their target
 * when they go out of scope, so they sit in inner blocks that close before the painter ends and
 * the image is read. A last group checks that helpers restore the painter's state and that
 * unusable input is refused.
 */
#include "render/DrawingToolkit.h"

#include "model/TextLayout.h"
#include "render/Fonts.h"

#include <QPainterPath>
#include <QPen>
#include <QTextLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zb {
namespace drawing_toolkit_test {

// A new QImage holds undefined pixels, so the fill is required even for a blank canvas.
QImage canvas(int w, int h, QColor fill = Qt::white) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// Straight (unpremultiplied) colour of a pixel; every channel must be within `tolerance` of the
// expected one (0…255).
::testing::AssertionResult near(const QImage& image, int x, int y, QColor expected, int tolerance = 6) {
    // pixelColor undoes the premultiplication, so a translucent pixel can be compared with a plain
    // QColor. At low alpha this rounds coarsely.
    const QColor got = image.pixelColor(x, y);
    const int d =
        std::max({std::abs(got.red() - expected.red()), std::abs(got.green() - expected.green()),
                  std::abs(got.blue() - expected.blue()), std::abs(got.alpha() - expected.alpha())});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << got.name(QColor::HexArgb).toStdString()
           << ", expected " << expected.name(QColor::HexArgb).toStdString();
}

int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

const QColor red(255, 0, 0), blue(0, 0, 255), black(0, 0, 0);

// ---------------------------------------------------------------------------------------------
// Transparency layers

TEST(TransparencyLayer, OpacityAppliesOnceToOverlappingShapes) {
    // The squares cover 10…60 and 30…80, so (45, 45) lies in both. Half red over white leaves
    // green at 128; applying the opacity to each shape separately would bring the overlap down to
    // 64.
    QImage image = canvas(100, 100);
    QPainter p(&image);
    {
        // There is no finishing call: the opacity is applied to the whole content when the layer
        // is destroyed. The block must therefore end before p.end().
        TransparencyLayer layer(p, 0.5);
        layer.painter().fillRect(QRectF(10, 10, 50, 50), red);
        layer.painter().fillRect(QRectF(30, 30, 50, 50), red);
    }
    p.end();
    const QColor half(255, 128, 128);
    EXPECT_TRUE(near(image, 20, 20, half));
    EXPECT_TRUE(near(image, 45, 45, half)) << "the overlap must not be darker";
    EXPECT_TRUE(near(image, 70, 70, half));
    EXPECT_TRUE(near(image, 90, 5, Qt::white));
}

// Three halves multiply to 0.125, so black over white gives 255 · 0.875 = 223.
TEST(TransparencyLayer, OpacityMultipliesTargetAndNestedLayers) {
    QImage image = canvas(40, 40);
    QPainter p(&image);
    p.setOpacity(0.5);
    {
        TransparencyLayer outer(p, 0.5);
        // Declared after `outer`, so it is destroyed first and its content is in `outer` before
        // that one is laid on the target.
        TransparencyLayer inner(outer.painter(), 0.5);
        inner.painter().fillRect(QRectF(0, 0, 40, 40), black);
    }
    p.end();
    EXPECT_TRUE(near(image, 20, 20, QColor(223, 223, 223)));
}

// A child widget paints into its window's pixels, offset by its place in the window: a layer
// (with and without a shadow) must land where the child's painter would have drawn.
TEST(TransparencyLayer, LandsInPlaceInsideAChildWidget) {
    class LayeredChild : public QWidget {
      public:
        bool shadow = false;
        using QWidget::QWidget;

      protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            Shadow cast;
            if (shadow) cast = Shadow{QPointF(3, 3), 2, QColor(0, 0, 0)};
            // Declared after the painter it draws on, so it is destroyed, and thereby laid down,
            // while `p` is still active.
            TransparencyLayer layer(p, 1, QRectF(10, 10, 20, 20), cast);
            layer.painter().fillRect(QRectF(10, 10, 20, 20), red);
        }
    };
    for (const bool shadow : {false, true}) {
        QWidget window;
        window.resize(160, 120);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::white));
        // The window owns the child and deletes it.
        auto* child = new LayeredChild(&window);
        child->shadow = shadow;
        // The red square covers 10…30 in the child, so 70…90 by 50…70 in the window. Losing the
        // child's offset would put it over (20, 20); adding the offset twice would put it over
        // (135, 95). The probes read window units as pixels of the grab, which holds at a device
        // pixel ratio of 1.
        child->setGeometry(60, 40, 80, 60);
        const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(near(shot, 60 + 20, 40 + 20, red)) << "shadow " << shadow;
        EXPECT_FALSE(near(shot, 20, 20, red)) << "shadow " << shadow << ": drawn at the window's origin";
        EXPECT_FALSE(near(shot, 135, 95, red)) << "shadow " << shadow << ": offset twice";
    }
}

TEST(TransparencyLayer, KeepsTransformAndDropsDrawingOutsideBounds) {
    // Scaled by 2 through the world transform or the window: bounds 5…25 cover pixels 10…50.
    const std::vector<std::pair<const char*, std::function<void(QPainter&)>>> scalings = {
        {"world transform", [](QPainter& p) { p.scale(2, 2); }},
        {"window", [](QPainter& p) { p.setWindow(0, 0, 50, 50); }},
    };
    // setWindow maps 50 units onto the 100-pixel viewport through the view transform and leaves
    // the world transform alone. A layer that copied just the world transform would pass the first
    // case and fail the second.
    for (const auto& [what, scale] : scalings) {
        QImage image = canvas(100, 100);
        QPainter p(&image);
        scale(p);
        {
            TransparencyLayer layer(p, 1, QRectF(5, 5, 20, 20));
            // Deliberately larger than the bounds: unclipped it would cover pixels 0…80 and colour
            // both of the probes that must stay white.
            layer.painter().fillRect(QRectF(0, 0, 40, 40), blue);
        }
        p.end();
        EXPECT_TRUE(near(image, 12, 12, blue)) << what;
        EXPECT_TRUE(near(image, 48, 48, blue)) << what;
        EXPECT_TRUE(near(image, 55, 30, Qt::white)) << what << ": drawn outside the bounds";
        EXPECT_TRUE(near(image, 5, 5, Qt::white)) << what << ": drawn outside the bounds";
    }
}

TEST(TransparencyLayer, HonoursDevicePixelRatioAndClip) {
    QImage image = canvas(200, 200);
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    // At ratio 2 this clip ends at pixel 100. The rectangle below covers pixels 20…180 by 20…60,
    // so (102, 40) is white only because of the clip, and (40, 62) lies just beneath the
    // rectangle.
    p.setClipRect(QRectF(0, 0, 50, 100)); // logical: the left half
    {
        TransparencyLayer layer(p, 1);
        layer.painter().fillRect(QRectF(10, 10, 80, 20), blue); // logical units
    }
    p.end();
    EXPECT_TRUE(near(image, 22, 22, blue));
    EXPECT_TRUE(near(image, 98, 58, blue));
    EXPECT_TRUE(near(image, 102, 40, Qt::white)) << "the target's clip must cut the layer";
    EXPECT_TRUE(near(image, 40, 62, Qt::white));
}

TEST(TransparencyLayer, OddBoundsAndOpacities) {
    // A default QRectF stands for no bounds, as the case with opacity 7 shows: it passes one and
    // still expects the whole device to be painted, with the opacity limited to 1.
    struct Case {
        const char* what;
        QRectF bounds;
        double opacity;
        bool draws;
    };
    const Case cases[] = {
        {"bounds off the device", {100, 100, 10, 10}, 1, false},
        {"non-finite bounds", {0, 0, NAN, 5}, 1, false},
        {"huge bounds cover the device", {-1e300, -1e300, 2e300, 2e300}, 1, true},
        {"zero opacity", {}, 0, false},
        {"non-finite opacity", {}, NAN, false},
        {"negative opacity", {}, -1, false},
        {"opacity above 1", {}, 7, true},
    };
    for (const Case& c : cases) {
        QImage image = canvas(20, 20);
        QPainter p(&image);
        {
            TransparencyLayer layer(p, c.opacity, c.bounds);
            // Even a layer that will show nothing hands out an active painter, so callers can draw
            // without checking first.
            ASSERT_TRUE(layer.painter().isActive()) << c.what;
            layer.painter().fillRect(QRectF(-1e6, -1e6, 2e6, 2e6), red);
        }
        p.end();
        EXPECT_TRUE(near(image, 10, 10, c.draws ? red : QColor(Qt::white))) << c.what;
    }

    QPainter inactive;
    TransparencyLayer layer(inactive, 1);
    EXPECT_TRUE(layer.painter().isActive()) << "a painter that goes nowhere";
}

// ---------------------------------------------------------------------------------------------
// Shadows

TEST(Shadow, HardShadowLiesUnderAndOffset) {
    // The content covers 20…50 and its shadow 30…60 on both axes. (25, 55) would turn black if the
    // horizontal offset were reversed, and (15, 15) if both were.
    QImage image = canvas(100, 100);
    QPainter p(&image);
    {
        ShadowLayer shadowed(p, Shadow{QPointF(10, 10), 0, black});
        shadowed.painter().fillRect(QRectF(20, 20, 30, 30), red);
    }
    p.end();
    EXPECT_TRUE(near(image, 45, 45, red)) << "the shadow must lie under the content";
    EXPECT_TRUE(near(image, 55, 55, black));
    EXPECT_TRUE(near(image, 25, 55, Qt::white)) << "shadow shifted the wrong way";
    EXPECT_TRUE(near(image, 15, 15, Qt::white));
}

TEST(Shadow, BlurFollowsGaussianOfHalfTheBlur) {
    // A wide black bar with blur 20 (deviation 10) and no offset: the shadow's alpha beyond the
    // edge at distance d is about ½·erfc(d / (10·√2)).
    QImage image = canvas(300, 100, Qt::transparent);
    QPainter p(&image);
    {
        // The bounds equal the bar, so all the shadow measured below falls outside them: bounds
        // limit the content and must not cut off its shadow.
        ShadowLayer shadowed(p, Shadow{QPointF(0, 0), 20, black}, QRectF(0, 0, 150, 100));
        shadowed.painter().fillRect(QRectF(0, 0, 150, 100), black);
    }
    p.end();
    for (const double d : {0.0, 5.0, 10.0, 20.0, 35.0}) {
        // For example, at distance 10, one deviation, the Gaussian tail is 0.159, which is alpha
        // 40. The sampled pixel's centre lies half a pixel further out than `d`, which the
        // tolerance has to absorb.
        const double expected = 0.5 * std::erfc(d / (10 * std::sqrt(2.0))) * 255;
        EXPECT_NEAR(alphaAt(image, 150 + static_cast<int>(d), 50), expected, 16) << "at distance " << d;
    }
    // 110 pixels is eleven deviations away. The alpha must be exactly zero there, so the blur has
    // to end at a finite reach.
    EXPECT_EQ(alphaAt(image, 260, 50), 0);
}

// The neon title's glow: a thin frame outline on a 1080p frame whose shadow spreads over a layer
// the size of most of the frame, almost all of it empty inside the frame. Its look is a Gaussian
// of the outline's alpha; the picture is checked against one computed directly in floating point
// over the whole band the glow covers.
TEST(Shadow, AWideGlowAroundAThinOutlineMatchesAFloatGaussian) {
    const QColor accent(40, 230, 255);
    const QColor background(30, 80, 50);
    // Shared by the glow, the reference and the told drawing, so all three start from the same
    // antialiased line.
    const auto drawOutline = [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 230, 255), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(-470, -145, 940, 263));
    };
    // The translation is applied before the scale, so the user origin lands at pixel (640 · 1.5,
    // 360 · 1.5) = (960, 540), the middle of the frame. The band measured below uses the same two
    // numbers.
    const auto setUp = [](QPainter& p) {
        p.scale(1.5, 1.5);
        p.translate(640, 360);
    };
    QImage frame = canvas(1920, 1080, background);
    {
        QPainter p(&frame);
        setUp(p);
        ShadowLayer glow(p, Shadow{QPointF(0, 0), 18, QColor(40, 230, 255, 204)},
                         QRectF(-500, -175, 1000, 323));
        drawOutline(glow.painter());
    }

    // The reference: the outline's alpha blurred with a Gaussian of deviation 9 canvas units
    // (13.5 pixels), tinted, laid under the outline on the background.
    QImage outline = canvas(1920, 1080, Qt::transparent);
    {
        QPainter p(&outline);
        setUp(p);
        drawOutline(p);
    }
    const int w = 1920, h = 1080;
    const double sigma = 13.5;
    // 4 · 13.5 = 54 pixels on each side, so the kernel has 109 entries. Entry i + radius holds the
    // weight for offset i: offset −54 is entry 0 and offset 54 is entry 108.
    const int radius = int(std::ceil(4 * sigma));
    std::vector<double> kernel(std::size_t(2 * radius + 1));
    double total = 0;
    for (int i = -radius; i <= radius; ++i)
        total += kernel[std::size_t(i + radius)] = std::exp(-i * i / (2 * sigma * sigma));
    // Cutting the tails off leaves the sum short of the full curve. Dividing by it makes the
    // weights add up to 1, so a fully covered area keeps its alpha.
    for (double& k : kernel)
        k /= total;
    std::vector<double> a(std::size_t(w * h)), b(std::size_t(w * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[std::size_t(y * w + x)] = qAlpha(outline.pixel(x, y)) / 255.0;
    // A Gaussian is separable: this pass blurs along rows into `b`, and the loop further down
    // blurs `b` along columns. That costs 109 + 109 products a pixel instead of 109 · 109.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            // The limits keep the index inside the row: at x = 10 the sum starts at offset −10.
            // Nothing is lost, since the outline stays over 250 pixels from the left and right
            // edges.
            for (int i = std::max(-radius, -x); i <= std::min(radius, w - 1 - x); ++i)
                sum += a[std::size_t(y * w + x + i)] * kernel[std::size_t(i + radius)];
            b[std::size_t(y * w + x)] = sum;
        }
    double squared = 0;
    int maxDifference = 0, count = 0;
    // The band around the outline the glow reaches, inside and out.
    const QRect outer = QRectF(-500 * 1.5 + 960, -175 * 1.5 + 540, 1000 * 1.5, 323 * 1.5).toRect();
    // The band runs from x = 210 to about 1710 and from y = 278 to about 762, all inside the
    // frame. The column pass is done for these pixels alone, and can be because `b` already holds
    // whole rows.
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x) {
            double blurred = 0;
            for (int i = std::max(-radius, -y); i <= std::min(radius, h - 1 - y); ++i)
                blurred += b[std::size_t((y + i) * w + x)] * kernel[std::size_t(i + radius)];
            // The shadow colour's alpha, 204 of 255, is 0.8.
            const double shadow = blurred * 0.8;
            const QColor o = QColor::fromRgba(outline.pixel(x, y));
            const double oa = o.alphaF();
            for (int c = 0; c < 3; ++c) {
                const double bg = c == 0 ? background.red() : c == 1 ? background.green() : background.blue();
                const double tint = c == 0 ? accent.red() : c == 1 ? accent.green() : accent.blue();
                // Plain source-over of the tinted shadow on the opaque background, one channel at
                // a time.
                const double under = tint * shadow + bg * (1 - shadow);
                const double line = c == 0 ? o.red() : c == 1 ? o.green() : o.blue();
                const double expected = line * oa + under * (1 - oa);
                const QRgb got = frame.pixel(x, y);
                const int value = c == 0 ? qRed(got) : c == 1 ? qGreen(got) : qBlue(got);
                const double d = value - expected;
                squared += d * d;
                maxDifference = std::max(maxDifference, int(std::lround(std::abs(d))));
                ++count;
            }
        }
    // `count` counts channels, three to a pixel, so this is the error per channel. The limit of 36
    // dB below corresponds to a mean squared error of about 16, or 4 levels.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / count));
    // The blur runs at a reduced resolution; its error is largest right beside the line.
    EXPECT_GT(psnr, 36) << "max difference " << maxDifference;
    EXPECT_LE(maxDifference, 70) << "PSNR " << psnr;

    // Told where the outline lies (its four sides), the layer reads and lays only those and the
    // glow: the picture stays the same but for a few levels of rounding where Qt blends pieces.
    QImage told = canvas(1920, 1080, background);
    {
        QPainter p(&told);
        setUp(p);
        ShadowLayer glow(p, Shadow{QPointF(0, 0), 18, QColor(40, 230, 255, 204)},
                         QRectF(-500, -175, 1000, 323));
        // Taken from the layer's own painter rather than from `p`, because the region is given in
        // the layer's pixels, and a bounded layer need not begin at the frame's origin.
        const QTransform toPixels = glow.painter().deviceTransform();
        QRegion sides;
        // The 2.5-unit line at x = −470 covers −471.25…−468.75, which the strip −472…−468
        // encloses, and likewise on the other sides. The two extra pixels leave room for
        // antialiasing.
        for (const QRectF& side : {QRectF(-472, -147, 944, 4), QRectF(-472, 116, 944, 4),
                                   QRectF(-472, -147, 4, 267), QRectF(468, -147, 4, 267)})
            sides += toPixels.mapRect(side).toAlignedRect().adjusted(-2, -2, 2, 2);
        // The region must enclose everything that is drawn, since the layer reads only what it was
        // told about.
        glow.setPaintedRegion(sides);
        drawOutline(glow.painter());
    }
    double toldSquared = 0;
    int toldMax = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            const QRgb a = frame.pixel(x, y), b = told.pixel(x, y);
            for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                toldSquared += d * d;
                toldMax = std::max(toldMax, std::abs(d));
            }
        }
    EXPECT_LE(toldMax, 3);
    // Identical pictures have no error to divide by, and they pass.
    if (toldSquared > 0) {
        // 55 dB over every channel of the frame allows a mean squared error of about 0.2, so even
        // differences of one level have to be rare.
        EXPECT_GT(10 * std::log10(255.0 * 255.0 * 1920 * 1080 * 3 / toldSquared), 55);
    }
    std::printf("glow against a float Gaussian: PSNR %.2f dB, max difference %d\n", psnr, maxDifference);
}

TEST(Shadow, OffsetAndBlurIgnoreTheTransformButFollowThePixelRatio) {
    struct Case {
        const char* what;
        double ratio;
        double scale;
        int shadowPixel; // a pixel inside the shadow, outside the content
        int emptyPixel;  // a pixel just beyond the shadow
    };
    // Content at user x 10…20 (pixels: 10·scale·ratio …); shadow offset 6 base units.
    const Case cases[] = {
        {"plain image", 1, 1, 24, 28},
        {"scaled painter: offset stays 6 pixels", 1, 2, 44, 48},
        {"pixel ratio 2: offset is 12 pixels", 2, 1, 50, 54},
    };
    // Unscaled, the shadow covers 16…26. At scale 2 the content is 20…40 and the shadow ends at
    // 46; an offset that scaled as well would reach 52 and cover the empty probe at 48. At ratio 2
    // it does end at 52, and an offset left at 6 pixels would miss the probe at 50. The blur is
    // zero throughout, so the edges are sharp.
    for (const Case& c : cases) {
        QImage image = canvas(120, 40);
        image.setDevicePixelRatio(c.ratio);
        QPainter p(&image);
        p.scale(c.scale, c.scale);
        {
            ShadowLayer shadowed(p, Shadow{QPointF(6, 0), 0, black});
            shadowed.painter().fillRect(QRectF(10, 0, 10, 5), red);
        }
        p.end();
        EXPECT_TRUE(near(image, c.shadowPixel, 2, black)) << c.what;
        EXPECT_TRUE(near(image, c.emptyPixel, 2, Qt::white)) << c.what;
    }
}

// The shadow lands on rows 10…25 although its content lies wholly above the image. The layer must
// therefore keep pixels that the target itself has no room for.
TEST(Shadow, ContentOutsideTheFrameCastsItsShadowIn) {
    QImage image = canvas(60, 60);
    QPainter p(&image);
    {
        ShadowLayer shadowed(p, Shadow{QPointF(0, 30), 0, black});
        shadowed.painter().fillRect(QRectF(10, -20, 20, 15), red); // pixels −20…−5
    }
    p.end();
    EXPECT_TRUE(near(image, 20, 15, black));
    EXPECT_TRUE(near(image, 20, 30, Qt::white));
}

TEST(Shadow, TranslucentColourAndInvisibleShadows) {
    QImage image = canvas(60, 20);
    QPainter p(&image);
    {
        // Alpha 128 of black over white leaves 127. The shadow covers 20…40, clear of the content,
        // so the probe at 30 sees nothing but shadow.
        ShadowLayer shadowed(p, Shadow{QPointF(20, 0), 0, QColor(0, 0, 0, 128)});
        shadowed.painter().fillRect(QRectF(0, 0, 20, 20), red);
    }
    p.end();
    EXPECT_TRUE(near(image, 30, 10, QColor(127, 127, 127)));

    // A transparent colour, a non-finite offset and an infinite blur each make the shadow
    // invisible. The content must still be drawn, just without a shadow.
    for (const Shadow& shadow : {Shadow{QPointF(5, 5), 4, Qt::transparent}, Shadow{QPointF(NAN, 0), 4, black},
                                 Shadow{QPointF(0, 0), INFINITY, black}}) {
        EXPECT_FALSE(shadow.visible());
        QImage plain = canvas(40, 40);
        QPainter q(&plain);
        {
            ShadowLayer shadowed(q, shadow);
            shadowed.painter().fillRect(QRectF(10, 10, 10, 10), red);
        }
        q.end();
        EXPECT_TRUE(near(plain, 15, 15, red));
        EXPECT_TRUE(near(plain, 25, 25, Qt::white));
    }
}

// Styles bound a shadowed layer tightly around what they fill; the shadow must come out as from
// a layer with room to spare (or none at all), pixel for pixel, under any transform they use.
TEST(Shadow, ALayerBoundedToItsContentCastsTheSameShadowAsAWideOne) {
    QPainterPath panel;
    panel.addRoundedRect(QRectF(-210, -44, 420, 88), 16, 16);
    QPainterPath spot;
    spot.addEllipse(QRectF(-184, -25, 7, 7));
    const struct {
        const char* name;
        QPainterPath shape;
        Shadow shadow;
    } contents[] = {
        {"panel", panel, Shadow{QPointF(0, 5), 14, QColor(0, 0, 0, 56)}},
        {"spot", spot, Shadow{QPointF(0, 0), 9, QColor(40, 230, 255)}},
    };
    const QTransform transforms[] = {
        QTransform(),
        QTransform::fromScale(1.5, 1.5),
        QTransform::fromTranslate(0.3, 17.7) * QTransform::fromScale(1.5 * 0.9745, 1.5 * 0.9745),
        QTransform::fromScale(0.6667, 0.6667),
    };
    const auto drawn = [](const QPainterPath& shape, const Shadow& shadow, const QTransform& t,
                          QRectF bounds) {
        QImage image = canvas(900, 400, QColor(40, 90, 60));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(450.4, 200.6);
        // The matrix is combined with the translation above, not put in its place: a point goes
        // through `t` first and is then moved by the unscaled (450.4, 200.6). The fractions keep
        // edges off the pixel grid.
        p.setTransform(t, true);
        {
            ShadowLayer layer(p, shadow, bounds);
            layer.painter().fillPath(shape, QColor(15, 31, 41, 179));
        }
        return image;
    };
    for (const auto& c : contents)
        for (const QTransform& t : transforms) {
            // Two units of margin around the shape leave room for its antialiased rim at each of
            // these scales.
            const QImage tight = drawn(c.shape, c.shadow, t, c.shape.boundingRect().adjusted(-2, -2, 2, 2));
            // This compares whole images exactly, so no step of the blur, such as where its
            // sampling grid starts, may depend on the bounds.
            EXPECT_EQ(tight, drawn(c.shape, c.shadow, t, QRectF(-270, -110, 540, 220)))
                << c.name << " " << t.m11();
            EXPECT_EQ(tight, drawn(c.shape, c.shadow, t, QRectF())) << c.name << " " << t.m11();
        }
}

// ---------------------------------------------------------------------------------------------
// Gradients

const QGradientStops redToBlue{{0, red}, {1, blue}};

// The axis runs from x = 20 to 80, so the probes at 10 and 90 lie beyond its ends and show the
// background unless that side is extended. The probe at 21 is already 2.5 % along, about 6 levels
// from pure red, hence the wider tolerance near the ends.
TEST(Gradient, LinearStopsAtItsEndsUnlessExtended) {
    struct Case {
        GradientExtent extent;
        QColor before, after;
    };
    const Case cases[] = {
        {{false, false}, Qt::white, Qt::white},
        {{true, false}, red, Qt::white},
        {{false, true}, Qt::white, blue},
        {{true, true}, red, blue},
    };
    for (const Case& c : cases) {
        QImage image = canvas(100, 10);
        QPainter p(&image);
        fillLinearGradient(p, redToBlue, QPointF(20, 5), QPointF(80, 5), c.extent);
        p.end();
        const std::string what = std::to_string(c.extent.beforeStart) + std::to_string(c.extent.afterEnd);
        EXPECT_TRUE(near(image, 10, 5, c.before)) << what;
        EXPECT_TRUE(near(image, 90, 5, c.after)) << what;
        EXPECT_TRUE(near(image, 21, 5, red, 12)) << what;
        EXPECT_TRUE(near(image, 79, 5, blue, 12)) << what;
        EXPECT_TRUE(near(image, 50, 5, QColor(128, 0, 128), 12)) << what;
    }
}

// The position along the axis is ((x − 20) + (y − 20)) / 120. At (5, 5) it is negative, so nothing
// is painted. At (40, 70) it is about 0.58, well between the ends, so only the area's lower edge
// at 50 keeps that pixel white.
TEST(Gradient, LinearFillsOnlyTheArea) {
    QImage image = canvas(100, 100);
    QPainter p(&image);
    QPainterPath area;
    area.addRect(0, 0, 100, 50);
    // A diagonal axis: the band between the perpendiculars through (20, 20) and (80, 80).
    fillLinearGradient(p, area, redToBlue, QPointF(20, 20), QPointF(80, 80));
    p.end();
    EXPECT_TRUE(near(image, 5, 5, Qt::white)) << "before the start";
    EXPECT_FALSE(near(image, 40, 40, Qt::white)) << "between the ends";
    EXPECT_TRUE(near(image, 40, 70, Qt::white)) << "outside the area";
}

// The colour position is (distance − 10) / 30. The probes lie about 3.5, 45 and 25.5 pixels from
// the centre: inside the small circle, outside the large one, and half way through the ring.
TEST(Gradient, RadialCoversOnlyTheRingBetweenItsCircles) {
    struct Case {
        GradientExtent extent;
        QColor inside, outside;
    };
    const Case cases[] = {
        {{false, false}, Qt::white, Qt::white},
        {{true, false}, red, Qt::white},
        {{false, true}, Qt::white, blue},
    };
    for (const Case& c : cases) {
        QImage image = canvas(100, 100);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        fillRadialGradient(p, redToBlue, QPointF(50, 50), 10, QPointF(50, 50), 40, c.extent);
        p.end();
        EXPECT_TRUE(near(image, 53, 50, c.inside)) << "inside the start circle";
        EXPECT_TRUE(near(image, 95, 50, c.outside)) << "outside the end circle";
        EXPECT_TRUE(near(image, 50, 75, QColor(128, 0, 128), 14)) << "half way";
    }
}

TEST(Gradient, InterpolatesComponentsAndRefusesDegenerateInput) {
    // Transparent, so that the gradient's own alpha can be read back. Mixing premultiplied colours
    // would give half-opaque pure red in the middle, because transparent blue then contributes
    // nothing.
    QImage image = canvas(100, 10, Qt::transparent);
    QPainter p(&image);
    // Straight components: half way between opaque red and transparent blue is half-opaque purple.
    fillLinearGradient(p, QGradientStops{{0, red}, {1, QColor(0, 0, 255, 0)}}, QPointF(0, 0),
                       QPointF(100, 0));
    p.end();
    EXPECT_TRUE(near(image, 50, 5, QColor(127, 0, 128, 127), 8));

    // Coincident ends, a NaN point, no stops, a negative radius and two equal circles must all
    // leave the picture alone. Extension does not rescue a gradient that has no direction or no
    // ring.
    QImage untouched = canvas(20, 20);
    QPainter q(&untouched);
    fillLinearGradient(q, redToBlue, QPointF(5, 5), QPointF(5, 5), {true, true});
    fillLinearGradient(q, redToBlue, QPointF(NAN, 5), QPointF(5, 5));
    fillLinearGradient(q, QGradientStops{}, QPointF(0, 5), QPointF(20, 5));
    fillRadialGradient(q, redToBlue, QPointF(10, 10), -1, QPointF(10, 10), 5);
    fillRadialGradient(q, redToBlue, QPointF(10, 10), 5, QPointF(10, 10), 5, {true, true});
    q.end();
    EXPECT_TRUE(near(untouched, 10, 10, Qt::white));
}

// ---------------------------------------------------------------------------------------------
// Dashes

TEST(Dash, PatternInLineWidths) {
    // Qt measures a dash pattern in pen widths and expects an even number of entries. Lengths {10,
    // 8} at width 2 thus become {5, 4}, and an odd list is written out twice. An empty result
    // means a solid line.
    struct Case {
        const char* what;
        std::vector<double> lengths;
        double width;
        QList<qreal> pattern;
    };
    const Case cases[] = {
        {"lengths divided by the width", {10, 8}, 2, {5, 4}},
        {"a zero dash stays a dot", {20, 8, 0, 8}, 4, {5, 2, 0.001, 2}},
        {"an odd list repeats", {3}, 1, {3, 3}},
        {"a hairline counts as width 1", {6, 2}, 0, {6, 2}},
        {"no lengths: solid", {}, 2, {}},
        {"a negative length: solid", {4, -1}, 2, {}},
        {"a non-finite length: solid", {4, NAN}, 2, {}},
        {"all zero: solid", {0, 0}, 2, {}},
    };
    for (const Case& c : cases) {
        const QList<qreal> got = dashPattern(c.lengths, c.width);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the size of
        // one.
        ASSERT_EQ(got.size(), c.pattern.size()) << c.what;
        for (qsizetype i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.pattern[i], 1e-9) << c.what;
    }
}

// A line y = 10 from x = 10 drawn with `lengths` in canvas units at width 4, round caps.
QImage dashedLine(const std::vector<double>& lengths, double phase) {
    QImage image = canvas(120, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(black, 4, Qt::SolidLine, Qt::RoundCap);
    // Called once the pen has its width, because the pattern is converted into multiples of it.
    setDash(pen, lengths, phase);
    p.setPen(pen);
    p.drawLine(QPointF(10, 10), QPointF(110, 10));
    p.end();
    return image;
}

TEST(Dash, LengthsAreInCanvasUnitsAndZeroDashesDrawDots) {
    // Dash-dot at width 4: dash 20, gap 8, dot 0.1, gap 8; caps add 2 on each side.
    const QImage image = dashedLine({20, 8, 0.1, 8}, 0);
    // The first dash covers 10…30 and its cap reaches 32. The dot with its caps covers 36…40.1,
    // and the next dash begins at 46.1 with its cap from 44.1. Pixels 35 and 42 therefore lie in
    // the two stretches left white.
    EXPECT_TRUE(near(image, 20, 10, black)) << "inside the first dash";
    EXPECT_TRUE(near(image, 35, 10, Qt::white)) << "in the first gap";
    EXPECT_LT(image.pixelColor(38, 10).red(), 100) << "the dot at 38.05";
    EXPECT_TRUE(near(image, 42, 10, Qt::white)) << "in the second gap";
    EXPECT_TRUE(near(image, 60, 10, black)) << "inside the second dash at 46…66";

    // Qt itself drops dashes of length zero; ours still leave their round dot.
    const QImage zero = dashedLine({20, 8, 0, 8}, 0);
    EXPECT_LT(zero.pixelColor(38, 10).red(), 100);
    EXPECT_TRUE(near(zero, 42, 10, Qt::white));
}

TEST(Dash, PhaseInCanvasUnits) {
    // Phase 15 into a 20/10 pattern: the first 5 units are drawn, then the gap.
    const QImage image = dashedLine({20, 10}, 15);
    // The rest of the first dash covers 10…15, its cap reaching 17, and the next begins at 25 with
    // its cap from 23. Without the phase, the first dash would run to 30 and pixel 20 would be
    // black.
    EXPECT_TRUE(near(image, 12, 10, black));
    EXPECT_TRUE(near(image, 20, 10, Qt::white));
    EXPECT_TRUE(near(image, 30, 10, black));

    // With no lengths the phase has nothing to act on, and the pen stays solid.
    QPen pen(black, 4);
    setDash(pen, {}, 3);
    EXPECT_EQ(pen.style(), Qt::SolidLine);
}

// ---------------------------------------------------------------------------------------------
// Outlined text

struct LaidOutText {
    StyledText styled;
    std::unique_ptr<QTextLayout> layout;
};

// White fill and blue outline let a single pixel tell which of the two painted it. The sign of
// `strokeWidth` chooses between filling and stroking, as the cases further down show.
LaidOutText bigI(double strokeWidth) {
    LaidOutText t;
    t.styled.text = QStringLiteral("I");
    t.styled.font = Fonts::system(100, QFont::Bold);
    t.styled.color = Qt::white;
    t.styled.outlineColor = blue;
    t.styled.strokeWidth = strokeWidth;
    t.layout = TextLayout::layOut(t.styled, 400);
    return t;
}

TEST(OutlinedText, OutlinesSitOnTheBaselineAtTheOrigin) {
    const LaidOutText t = bigI(0);
    // The point passed is the top left of the layout, not the baseline: the baseline lies one line
    // ascent further down.
    const QRectF box = glyphOutlines(*t.layout, QPointF(100, 50)).boundingRect();
    ASSERT_FALSE(box.isEmpty());
    EXPECT_NEAR(box.bottom(), 50 + t.layout->lineAt(0).ascent(), 1.5) << "the I stands on the baseline";
    EXPECT_GT(box.left(), 100);
    EXPECT_LT(box.left(), 120);
    EXPECT_GT(box.height(), 60) << "a 100-point capital is about 70 pixels tall";
}

TEST(OutlinedText, NegativeWidthFillsAndStrokesPositiveOnlyStrokes) {
    struct Case {
        const char* what;
        double strokeWidth;
        QColor middle;
    };
    const Case cases[] = {{"fill and stroke", -8, Qt::white}, {"stroke only", 8, QColor(128, 128, 128)}};
    for (const Case& c : cases) {
        const LaidOutText t = bigI(c.strokeWidth);
        const QRectF box = glyphOutlines(*t.layout, QPointF(20, 10)).boundingRect();
        // Grey differs from both the white fill and the blue stroke, so an unpainted middle can be
        // told from a filled one.
        QImage image = canvas(200, 150, QColor(128, 128, 128));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawStyledText(p, *t.layout, t.styled, QPointF(20, 10));
        p.end();
        const int y = static_cast<int>(box.center().y());
        EXPECT_TRUE(near(image, static_cast<int>(box.center().x()), y, c.middle)) << c.what;
        // The stroke is 8 pixels wide, centred on the outline.
        EXPECT_TRUE(near(image, static_cast<int>(std::round(box.left())), y, blue, 12)) << c.what;
        EXPECT_TRUE(near(image, static_cast<int>(box.left()) - 8, y, QColor(128, 128, 128))) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Painter state

struct PainterState {
    QTransform transform;
    QPen pen;
    QBrush brush;
    double opacity;
    QPainter::CompositionMode mode;
    bool clipping;
    QPainter::RenderHints hints;
    QFont font;
    bool operator==(const PainterState&) const = default;
};

PainterState stateOf(const QPainter& p) {
    return {p.worldTransform(),  p.pen(),         p.brush(),       p.opacity(),
            p.compositionMode(), p.hasClipping(), p.renderHints(), p.font()};
}

TEST(DrawingToolkit, EveryHelperLeavesThePainterAsItFoundIt) {
    const LaidOutText outlined = bigI(-6);
    const LaidOutText plain = bigI(0);
    const std::vector<std::pair<const char*, std::function<void(QPainter&)>>> helpers = {
        {"layer",
         [](QPainter& p) {
             TransparencyLayer layer(p, 0.5, QRectF(0, 0, 50, 50));
             // The pen and the shift are set on the layer's painter on purpose: neither may leak
             // into the target painter.
             layer.painter().setPen(QPen(red, 9));
             layer.painter().translate(3, 3);
             layer.painter().drawLine(0, 0, 40, 40);
         }},
        {"shadow",
         [](QPainter& p) {
             ShadowLayer shadowed(p, Shadow{QPointF(3, 3), 12, black});
             shadowed.painter().fillRect(QRectF(10, 10, 20, 20), red);
         }},
        {"linear gradient",
         [](QPainter& p) { fillLinearGradient(p, redToBlue, QPointF(0, 0), QPointF(60, 0)); }},
        {"radial gradient",
         [](QPainter& p) { fillRadialGradient(p, redToBlue, QPointF(50, 50), 0, QPointF(60, 50), 40); }},
        {"outlined text",
         [&](QPainter& p) { drawStyledText(p, *outlined.layout, outlined.styled, QPointF(0, 0)); }},
        {"plain text", [&](QPainter& p) { drawStyledText(p, *plain.layout, plain.styled, QPointF(0, 0)); }},
    };
    for (const auto& [what, helper] : helpers) {
        QImage image = canvas(120, 120);
        QPainter p(&image);
        // Every field of PainterState is moved away from its default before the snapshot. A helper
        // that resets the painter to defaults instead of restoring it would otherwise go
        // unnoticed.
        p.translate(5, 7);
        p.rotate(10);
        p.setPen(QPen(Qt::green, 3, Qt::DashLine));
        p.setBrush(Qt::yellow);
        p.setOpacity(0.7);
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.setClipRect(QRectF(0, 0, 90, 90));
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(Fonts::system(12));
        const PainterState before = stateOf(p);
        // Layers inside a helper are destroyed before it returns, so what they change while being
        // laid down is covered by the comparison too.
        helper(p);
        EXPECT_TRUE(stateOf(p) == before) << what;
        p.end();
    }
}

// ---------------------------------------------------------------------------------------------
// Gentle stroke outlines

std::vector<QPointF> ellipseArc(QPointF centre, double rx, double ry, double start, double sweep,
                                int segments) {
    // Gives segments + 1 points, both ends included; angles are in radians and `segments` must be
    // positive. A sweep of 1.65 in 40 segments advances about 2.4 degrees a step, so neighbouring
    // segments turn only gently.
    std::vector<QPointF> points;
    for (int i = 0; i <= segments; ++i) {
        const double a = start + sweep * i / segments;
        points.push_back(centre + QPointF(rx * std::cos(a), ry * std::sin(a)));
    }
    return points;
}

// Filling the outline covers what Qt's round-capped, round-joined stroke covers, to within a
// level or two of antialiasing on average at any width and scale.
TEST(GentleStrokeOutline, CoversWhatTheRoundStrokeCovers) {
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        double width;
        double scale;
    };
    const Case cases[] = {
        {"thin ring arc", ellipseArc({60, 40}, 36, 21, 0.4, 1.65, 40), 3, 1},
        {"wide ring arc", ellipseArc({60, 40}, 36, 21, 2.5, 1.65, 40), 12, 1},
        {"wide arc, enlarged", ellipseArc({40, 28}, 24, 14, 4.6, 1.65, 40), 8, 1.5},
        {"arc, reduced", ellipseArc({90, 60}, 70, 40, 1.0, 2.0, 40), 5, 0.6},
        {"straight", {{10, 10}, {100, 70}}, 7, 1},
        {"gentle zigzag", {{10, 40}, {40, 44}, {70, 40}, {100, 44}}, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draw = [&](bool outline) {
            QImage image = canvas(120, 90);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(c.scale, c.scale);
            p.setOpacity(0.8);
            if (outline) {
                // The outline is in user units, since the painter's scale still applies when it is
                // filled. The scale is passed as well, as a separate argument.
                const QPainterPath path = gentleStrokeOutline(c.points, c.width, c.scale);
                // An empty path is how the function refuses, so every case in this table has to be
                // one it accepts.
                EXPECT_FALSE(path.isEmpty());
                p.fillPath(path, red);
            } else {
                QPainterPath path(c.points.front());
                for (std::size_t i = 1; i < c.points.size(); ++i)
                    path.lineTo(c.points[i]);
                p.strokePath(path, QPen(red, c.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            }
            p.end();
            return image;
        };
        const QImage expected = draw(false), got = draw(true);
        int painted = 0, apart = 0;
        double total = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb a = expected.pixel(x, y), b = got.pixel(x, y);
                // Red over white changes only green and blue, and by the same amount, so green
                // alone measures coverage: it falls from 255 to 51 under full coverage at opacity
                // 0.8.
                const int d = std::abs(qGreen(a) - qGreen(b));
                // Counts what either drawing touched, so paint in the wrong place enters the
                // average as well. Qt's stroke makes this more than zero, which the division below
                // relies on.
                if (qGreen(a) < 255 || qGreen(b) < 255) ++painted;
                if (d > 8) ++apart;
                total += d;
            }
        // Qt's stroker adds loops at the inner side of round joins whose segments are shorter than
        // half the width; where a loop's edge lies on the outline's, antialiasing counts that edge
        // twice and a few edge pixels come out darker. Elsewhere the two agree.
        EXPECT_LE(total / painted, 2.0);
        // At most one painted pixel in sixteen may be more than 8 levels off, which bounds local
        // errors that a low average could hide.
        EXPECT_LE(apart, painted / 16);
    }
}

// Where a mitred join would not pass for a round one, or there is no direction, the caller
// strokes instead.
TEST(GentleStrokeOutline, RefusesSharpTurnsAndVanishingSegments) {
    // In turn: a right-angle corner, a zero-length segment that has no direction, a lone point and
    // a NaN coordinate. The last check below takes a gentle arc and gives it zero width. Each must
    // return an empty path.
    const std::vector<QPointF> sharp{{0, 0}, {50, 0}, {50, 50}};
    const std::vector<QPointF> repeated{{0, 0}, {10, 0}, {10, 0}, {20, 0}};
    const std::vector<QPointF> single{{5, 5}};
    const std::vector<QPointF> notFinite{{0, 0}, {std::nan(""), 1}};
    EXPECT_TRUE(gentleStrokeOutline(sharp, 4, 1).isEmpty());
    EXPECT_TRUE(gentleStrokeOutline(repeated, 4, 1).isEmpty());
    EXPECT_TRUE(gentleStrokeOutline(single, 4, 1).isEmpty());
    EXPECT_TRUE(gentleStrokeOutline(notFinite, 4, 1).isEmpty());
    EXPECT_TRUE(gentleStrokeOutline(ellipseArc({0, 0}, 10, 5, 0, 1, 20), 0, 1).isEmpty());
}

} // namespace drawing_toolkit_test
} // namespace zb
