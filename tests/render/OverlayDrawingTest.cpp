/*
 * Pins down what OverlayDrawing and SpacePerimeterGlow paint by drawing single graphics into an
 * image and reading pixels back. Most tests build a Graphic with material(), pass a drawing lambda
 * to render(), and probe alpha at canvas positions worked out by hand from the geometry. A second
 * group draws the same graphic twice, once by the direct pixel writing for premultiplied images
 * and once by ordinary Qt painting, and bounds the difference between the pictures. The rest check
 * state and input rules: the painter comes back unchanged, and malformed points, sizes or colours
 * leave the canvas blank. Tests share no mutable fixtures; the two renderer singletons are asked
 * just to find out whether a GPU image can be had.
 */
#include "render/OverlayDrawing.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "pitch/SpacePerimeterGlow.h"
#include "render/QVRArrow.h"
#include "render/QVRTools.h"
#include "render/RendererGeometry.h"
#include "support/TestPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zb {
namespace overlay_drawing_test {

using Renderer::canvasRect;

// The size is the canvas itself, so with an unscaled painter a normalised point times (1280, 720)
// is directly a pixel position. The premultiplied format matters too: spotlight, space and glow
// have a direct writing path for it. Tests also compare against a fresh blank canvas to prove that
// nothing was drawn.
QImage blankCanvas() {
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Points are fractions of the canvas, so {0.25, 0.5} lands on pixel (320, 360). Fields not set
// here keep the Graphic's defaults, which is what several tests rely on when they check the
// behaviour of an absent option.
Graphic material(GraphicKind kind, std::vector<Point> points, double size = 1) {
    Graphic g;
    g.kind = kind;
    g.points = std::move(points);
    g.size = size;
    return g;
}

// Runs the drawing with antialiasing on an unscaled painter. The painter is ended before the image
// is returned, so no painter is still active on the pixels when the caller reads them.
QImage render(const std::function<void(QPainter&)>& draw) {
    QImage image = blankCanvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return image;
}

// The casts truncate, so 367.5 reads row 367. Coordinates have to lie inside the image, because
// QImage::pixel gives no usable value outside it.
int alphaAt(const QImage& image, double x, double y) {
    return qAlpha(image.pixel(static_cast<int>(x), static_cast<int>(y)));
}

// A canvas position and whether paint is expected there; expectProbes turns the flag into an alpha
// threshold.
struct Probe {
    double x, y;
    bool painted;
};

// Painted means alpha above 200 and empty means below 20. Values in between fail both ways, so a
// probe has to be placed clear of antialiased edges and soft shadows.
void expectProbes(const QImage& image, const std::vector<Probe>& probes, const std::string& what) {
    for (const Probe& p : probes) {
        const int a = alphaAt(image, p.x, p.y);
        if (p.painted)
            EXPECT_GT(a, 200) << what << " at (" << p.x << ", " << p.y << ")";
        else
            EXPECT_LT(a, 20) << what << " at (" << p.x << ", " << p.y << ")";
    }
}

// ---------------------------------------------------------------------------------------------
// Simple arrows and caps. The arrow runs left to right from (320, 360) to (960, 360).

TEST(OverlayDrawing, SimpleArrowCapsSitAtTheirEnds) {
    // The off-axis probes separate cap from shaft. At x = 940 a head with its tip at 960 is 20 px
    // back, where its half-width is 20 × tan 0.45 ≈ 9.7; a probe 5 px off the axis is therefore
    // inside a filled triangle but outside the shaft's 2 px. The circle's radius is 40 / 3 ≈ 13.3,
    // so (968, 366), 10 px from the tip, is covered and (976, 360), 16 px away, is not.
    struct Case {
        const char* what;
        std::optional<ArrowEnd> start, end;
        std::vector<Probe> probes;
    };
    // Wings of a 40-pixel head at ±0.45 rad reach 36 px back and 17.4 px aside; the shaft is
    // 4 px wide.
    const Case cases[] = {
        {"default: triangle at the end only",
         std::nullopt,
         std::nullopt,
         {{940, 365, true}, {940, 355, true}, {966, 360, false}, {340, 365, false}}},
        {"triangle at the start points away from the shaft",
         ArrowEnd::triangle,
         ArrowEnd::none,
         {{340, 365, true}, {340, 355, true}, {940, 365, false}, {314, 360, false}}},
        {"open head: wing ends stroked, inside empty",
         std::nullopt,
         ArrowEnd::open,
         {{925, 376, true}, {925, 343, true}, {940, 365, false}}},
        {"circle of radius h/3 around the tip",
         std::nullopt,
         ArrowEnd::circle,
         {{968, 366, true}, {960, 370, true}, {940, 365, false}, {976, 360, false}}},
        {"bar across the tip, h long",
         std::nullopt,
         ArrowEnd::bar,
         {{960, 378, true}, {960, 342, true}, {940, 365, false}, {960, 386, false}}},
    };
    for (const Case& c : cases) {
        Graphic g = material(GraphicKind::simpleArrow, {{0.25, 0.5}, {0.75, 0.5}});
        // An unset end differs from ArrowEnd::none: the first row leaves both unset and still
        // expects a triangle at the end, while the second has to say none to get rid of it.
        g.arrowStart = c.start;
        g.arrowEnd = c.end;
        g.headSize = 40;
        const QImage image = render([&](QPainter& p) { OverlayDrawing::simpleArrow(p, g, Segment{}); });
        expectProbes(image, c.probes, c.what);
        // The middle of the shaft is fully covered, so the colour can be compared exactly, alpha
        // included.
        EXPECT_EQ(image.pixelColor(640, 360), QColor(Qt::white)) << c.what << ": shaft in white";
    }
}

// Size 3 makes the shaft 12 px wide, while the head length stays at its default of 20 px because
// headSize is not set.
TEST(OverlayDrawing, SimpleArrowHeadIsFixedButDashesScaleWithSize) {
    Graphic g = material(GraphicKind::simpleArrow, {{0.25, 0.5}, {0.75, 0.5}}, 3);
    g.dashed = true;
    const QImage image = render([&](QPainter& p) { OverlayDrawing::simpleArrow(p, g, Segment{}); });
    // 20-pixel head whatever the size: 17 px back it is ±8 px wide (the 12 px shaft is ±6) and it
    // does not reach 40 px back.
    EXPECT_GT(alphaAt(image, 943, 367.5), 200);
    // Had the head grown with the size to 60 px, its half-width 40 px back would be about 19 px
    // and this pixel, 10 px off the axis, would be covered.
    EXPECT_LT(alphaAt(image, 920, 370), 20);
    // Dashes of 30 on, 24 off, with round caps of 6: drawn from 314 to 356, gap to 368.
    EXPECT_GT(alphaAt(image, 335, 360), 200);
    // The first dash spans 320 to 350 and its caps stretch it to 314 and 356; the next begins at
    // 374, with its cap from 368. So 362 is the middle of the gap.
    EXPECT_LT(alphaAt(image, 362, 360), 20);
    // Inside the second dash, which runs from 374 to 404 before its caps. Together with the gap
    // this fixes the period at 54 px.
    EXPECT_GT(alphaAt(image, 389, 360), 200);
}

// ---------------------------------------------------------------------------------------------
// Lines

TEST(OverlayDrawing, LineDrawsItselfInOverOneAndAHalfSeconds) {
    // Two segments: (128, 360) → (640, 360) → (640, 648).
    const std::vector<Point> points{{0.1, 0.5}, {0.5, 0.5}, {0.5, 0.9}};
    // An unset animated flag has to behave like true, which the rows with nullopt check; the last
    // row shows that false ignores the time.
    struct Case {
        const char* what;
        std::optional<bool> animated;
        double time;
        std::vector<Probe> probes;
    };
    // Progress is shared out by segment, not by length. The segments are 512 and 288 px long: at
    // 0.75 s half of the total 800 px would end at x = 528, yet 630 must already be painted, since
    // one of two segments is done. At 0.375 s a quarter of two segments is half of the first,
    // which ends at x = 384. The probe at (560, 420) lies in the triangle that filling the open
    // path would cover.
    const Case cases[] = {
        {"time 0: nothing yet", std::nullopt, 0, {{300, 360, false}, {640, 500, false}}},
        {"0.75 s: the first of two segments",
         std::nullopt,
         0.75,
         {{300, 360, true}, {630, 360, true}, {640, 500, false}}},
        {"0.375 s: half of the first segment", std::nullopt, 0.375, {{300, 360, true}, {500, 360, false}}},
        {"1.5 s: complete, stroked not filled",
         std::nullopt,
         1.5,
         {{300, 360, true}, {640, 640, true}, {560, 420, false}}},
        {"not animated: complete at once", false, 0, {{300, 360, true}, {640, 640, true}}},
    };
    for (const Case& c : cases) {
        Graphic g = material(GraphicKind::line, points);
        g.lineAnimated = c.animated;
        const QImage image = render([&](QPainter& p) { OverlayDrawing::line(p, g, Segment{}, c.time); });
        expectProbes(image, c.probes, c.what);
    }
}

TEST(OverlayDrawing, LinePatternLengthsAreInCanvasPixels) {
    // A horizontal line from x = 100 at width 10; round caps add 5 px to each dash.
    struct Case {
        // The pattern under test, with the x positions on the line's axis that have to be covered
        // or bare.
        LinePattern pattern;
        std::vector<double> paintedX, emptyX;
    };
    // Caps of 5 px shift the edges of each mark. The long dash covers 100 to 160, so 95 to 165
    // with caps, and the next starts at 185, with its cap from 180: 172 and 177 fall in the gap.
    // In the dash-dot row the dash ends at 155, the dot at 170 covers 165 to 175 and the next dash
    // begins at 185, which leaves 160 and 182 bare.
    const Case cases[] = {
        {LinePattern::solid, {110, 172, 250}, {}},
        {LinePattern::longDash, {130, 160, 190}, {172, 177}}, // 60 on, 25 off
        {LinePattern::dotted, {100, 128, 156}, {114, 142}},   // dots every 28.1
        {LinePattern::dashDot, {120, 170, 220}, {160, 182}},  // 50, 20, dot, 20
    };
    for (const Case& c : cases) {
        // Dividing by 1280 undoes the scaling to canvas pixels, so the pattern starts exactly at x
        // = 100 and the positions in the table can be read as offsets from there.
        Graphic g = material(GraphicKind::line, {{100.0 / 1280, 0.5}, {1000.0 / 1280, 0.5}});
        g.lineWidth = 10;
        g.linePattern = c.pattern;
        // Without this the line would be animated, and at time 0 nothing of it would be drawn.
        g.lineAnimated = false;
        const QImage image = render([&](QPainter& p) { OverlayDrawing::line(p, g, Segment{}, 0); });
        // The failure message takes the pattern's name from the string table. Indexing by the
        // enumerator's value requires the table to be in the same order as the enum.
        const std::string what =
            std::string(EnumStrings<LinePattern>::table[static_cast<int>(c.pattern)].second);
        for (double x : c.paintedX)
            EXPECT_GT(alphaAt(image, x, 360), 200) << what << " at x " << x;
        for (double x : c.emptyX)
            EXPECT_LT(alphaAt(image, x, 360), 20) << what << " at x " << x;
    }
}

// Unlike a simple arrow, a line whose end is unset has no cap, so the same pixel must be bare in
// the first round and covered in the second.
TEST(OverlayDrawing, LineCapOnlyWhenAsked) {
    for (const std::optional<ArrowEnd> end : {std::optional<ArrowEnd>(), std::optional(ArrowEnd::triangle)}) {
        Graphic g = material(GraphicKind::line, {{0.25, 0.5}, {0.75, 0.5}});
        g.arrowEnd = end;
        g.lineAnimated = false;
        const QImage image = render([&](QPainter& p) { OverlayDrawing::line(p, g, Segment{}, 0); });
        // The pixel is 14 px behind the tip at 960 and 4 px below the axis, beside the stroke but
        // within a triangle.
        EXPECT_EQ(alphaAt(image, 946, 364) > 200, end.has_value()) << "cap beside the tip";
    }
    // The cap rides on the reached end while the line draws in, pointing along it.
    Graphic g = material(GraphicKind::line, {{0.25, 0.5}, {0.75, 0.5}});
    g.arrowEnd = ArrowEnd::triangle;
    // Half of the 1.5 s on a single segment from 320 to 960 puts the reached end at x = 640.
    const QImage image = render([&](QPainter& p) { OverlayDrawing::line(p, g, Segment{}, 0.75); });
    // This is 12 px behind the reached end and 4 px off the axis, so it is the cap that covers it.
    // A cap left at the final end would be near 960.
    EXPECT_GT(alphaAt(image, 628, 364), 200);
    // Nothing may be drawn beyond the reached end, neither line nor cap.
    EXPECT_LT(alphaAt(image, 700, 360), 20);
}

// ---------------------------------------------------------------------------------------------
// Spaces

// Alphas along a row of pixels inside a space, enough to cross two hatch lines.
std::vector<int> rowAlphas(const QImage& image, int x0, int y, int count = 44) {
    // The default of 44 pixels is two hatch periods of 22, so a row includes both bare fill and
    // hatch lines wherever it starts. The caller keeps x0 + count within the image.
    std::vector<int> alphas;
    for (int x = x0; x < x0 + count; ++x)
        alphas.push_back(alphaAt(image, x, y));
    return alphas;
}

TEST(OverlayDrawing, SpaceIsFilledHatchedInsideAndOutlined) {
    // Two points with no shape set are taken as opposite corners of a rectangle.
    Graphic g = material(GraphicKind::space, {{0.25, 0.25}, {0.75, 0.75}}); // (320, 180)–(960, 540)
    const QImage image = render([&](QPainter& p) { OverlayDrawing::space(p, g, Segment{}, 0); });

    const std::vector<int> inside = rowAlphas(image, 500, 360);
    // The lowest alpha in the row is plain fill between the hatch lines, the highest is a pixel
    // where a line lies over the fill.
    const auto [low, high] = std::minmax_element(inside.begin(), inside.end());
    // 0.22 × 255 ≈ 56.
    EXPECT_NEAR(*low, 56, 3) << "fill at 0.22";
    // A hatch line of the same 0.22 laid over the fill could reach 1 − 0.78² ≈ 0.39, or alpha 100.
    // A diagonal line one pixel wide covers its pixels partly, so the test asks for a clear step
    // rather than that value.
    EXPECT_GT(*high, *low + 15) << "hatch lines over the fill";
    // The hatch is diagonal: every 22 px along x + y.
    EXPECT_EQ(alphaAt(image, 500, 360), alphaAt(image, 522, 360));
    // The sum x + y is 860 at the first pixel and 882 both at (522, 360) and at (511, 371). Equal
    // alpha at all three shows a period of 22 and a slope of 45 degrees at once.
    EXPECT_EQ(alphaAt(image, 500, 360), alphaAt(image, 511, 371));

    // The row at y = 650 is below the space's bottom edge at 540. The maximum has to be exactly 0,
    // so even a faint trace of an unclipped hatch line fails.
    const std::vector<int> outside = rowAlphas(image, 100, 650);
    EXPECT_EQ(*std::max_element(outside.begin(), outside.end()), 0) << "no hatch outside the space";

    // This pixel sits on the left edge of the rectangle, within the opaque outline, so neither
    // fill nor hatch shows through its colour.
    const QColor edge = image.pixelColor(320, 360);
    EXPECT_EQ(edge.alpha(), 255);
    EXPECT_NEAR(edge.redF(), 0.7, 0.02);
    EXPECT_NEAR(edge.blueF(), 0.2, 0.02);

    // Solid removes the hatch and leaves the fill: the alphas along the row must be identical and
    // still at the 0.22 level.
    g.spaceSolid = true;
    const QImage solid = render([&](QPainter& p) { OverlayDrawing::space(p, g, Segment{}, 0); });
    const std::vector<int> flat = rowAlphas(solid, 500, 360);
    EXPECT_TRUE(std::all_of(flat.begin(), flat.end(), [&](int a) { return a == flat.front(); }));
    EXPECT_NEAR(flat.front(), 56, 3);
}

// The space's area as Qt fills it.
QPainterPath spaceArea(const Graphic& g) {
    // Taking the vertices from the same outline() call as the code under test means a comparison
    // shows differences in painting, not in geometry. The outline's own position is checked
    // separately in OutlineFollowsTheShape.
    const std::vector<QPointF> outline = SpacePerimeterGlow::outline(g, Segment{});
    QPainterPath area;
    area.addPolygon(QPolygonF(QList<QPointF>(outline.begin(), outline.end())));
    // Filling closes a path by itself, but stroking does not: spaceFromQtParts strokes this path
    // and would lose the edge from the last point to the first.
    area.closeSubpath();
    return area;
}

// The hatch as Qt strokes it under a clip of the space, the way it looks at any painter scale
// (only the lines crossing the space, which Qt draws quickly enough for a test).
QImage hatchedReference(const Graphic& g, double scale, QSize size) {
    // Paints the fill and hatch without the outline, so a comparison with it is meaningful only
    // clear of the outline's stroke.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QPainterPath area = spaceArea(g);
    const QColor fill = QColor::fromRgbF(0.68f, 1, 0.2f, 0.22f);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.fillPath(area, fill);
    // The clip goes on after the fill, so it confines the hatch lines alone and leaves the fill's
    // own antialiasing as it is.
    p.setClipPath(area);
    p.setPen(QPen(fill, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF box = area.boundingRect();
    // 2000 is 1280 + 720, the largest value x + y takes on the canvas, so the loop covers the
    // diagonals that can cross it.
    for (double k = 0; k <= 2000; k += 22) {
        // Skips lines that cannot touch the box, whose points have sums between left + top and
        // right + bottom. For the ellipse below, left + top is 384 + 216 = 600; with the margin of
        // 4 the line at 594 is skipped and the first one drawn is 616.
        if (k < box.left() + box.top() - 4 || k > box.right() + box.bottom() + 4) continue;
        // The part of the line x + y = k between the box's top and bottom, with room to spare.
        p.drawLine(QPointF(k - (box.top() - 4), box.top() - 4),
                   QPointF(k - (box.bottom() + 4), box.bottom() + 4));
    }
    return image;
}

TEST(OverlayDrawing, SpaceHatchMatchesClippedStrokesAtAnyScale) {
    Graphic g = material(GraphicKind::space, {{0.3, 0.3}, {0.6, 0.7}}); // (384, 216)–(768, 504)
    g.spaceShape = SpaceShape::ellipse;
    const QPointF centre(576, 360);
    const double rx = 192, ry = 144;
    // Inside the ellipse shrunk (or outside it grown) by `margin` canvas units.
    const auto within = [&](QPointF c, double margin) {
        // Tests the ellipse equation with both radii changed by the margin. A negative margin
        // gives a smaller ellipse, a positive one a larger.
        const double x = (c.x() - centre.x()) / (rx + margin), y = (c.y() - centre.y()) / (ry + margin);
        return x * x + y * y <= 1;
    };
    for (const double scale : {1.0, 1.5, 0.8, 2.25}) {
        const QSize size(static_cast<int>(std::ceil(1280 * scale)), static_cast<int>(std::ceil(720 * scale)));
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The enclosing block destroys the painter before the pixels are read below.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            OverlayDrawing::space(p, g, Segment{}, 0);
        }
        // Built at the same scale and size as the drawn image, so the two can be compared pixel by
        // pixel.
        const QImage reference = hatchedReference(g, scale, size);
        int worst = 0, lowest = 255, highest = 0, strayOutside = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // Maps the pixel's centre back to canvas units, where the ellipse is defined. At
                // scale 1.5 pixel (863, 539) becomes about (575.67, 359.67), close to the
                // ellipse's centre.
                const QPointF c((x + 0.5) / scale, (y + 0.5) / scale);
                const int a = qAlpha(image.pixel(x, y));
                // The ring between the two margins is left out because the drawn space has its
                // outline there and the reference has none. Five units are more than half the
                // stroke's width of 4 plus its antialiased rim.
                if (within(c, -5)) { // clear of the outline's stroke
                    worst = std::max(worst, std::abs(a - qAlpha(reference.pixel(x, y))));
                    lowest = std::min(lowest, a);
                    highest = std::max(highest, a);
                } else if (!within(c, 5) && a != 0) {
                    // Beyond the ring a single pixel with alpha above 0 counts, so hatch lines
                    // have to stop at the space at each scale tested.
                    ++strayOutside;
                }
            }
        // Below a pixel Qt draws hairlines whose sub-pixel place depends on where each line
        // starts; there only the pattern itself is checked.
        if (scale >= 1) {
            // A few levels of difference are allowed for rounding and edge coverage. The checks
            // after this one hold for the smaller scale too.
            EXPECT_LE(worst, 4) << "scale " << scale;
        }
        EXPECT_NEAR(lowest, 56, 3) << "the fill between the lines, scale " << scale;
        EXPECT_GT(highest, lowest + 15) << "hatch lines over the fill, scale " << scale;
        EXPECT_EQ(strayOutside, 0) << "nothing outside the space, scale " << scale;
    }
}

// The whole space over a picture as Qt draws it from plain parts: the fill, the hatch lines
// clipped to the space, the outline, all at the painter's opacity.
// A space drawn by OverlayDrawing over a patterned frame of 1280 × 720 canvas points at
// `scale`, with the painter at `opacity`; `base` receives the frame it was drawn on.
QImage spaceOnAPattern(const Graphic& g, const Segment& segment, double time, double scale, double opacity,
                       QImage& base) {
    const QSize size(static_cast<int>(1280 * scale), static_cast<int>(720 * scale));
    // The caller gets the untouched frame through base, so a second way of drawing can start from
    // the same pixels. QImage shares its data until one copy is written to, so painting on drawn
    // leaves base as it was.
    base = test::patternPicture(size, QImage::Format_ARGB32_Premultiplied);
    QImage drawn = base;
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setOpacity(opacity);
    OverlayDrawing::space(p, g, segment, time);
    return drawn;
}

// The image is taken by value: the caller's frame is not altered and can still be compared with
// afterwards.
QImage spaceFromQtParts(const Graphic& g, QImage image, double scale, double opacity) {
    const QPainterPath area = spaceArea(g);
    const QColor fill = QColor::fromRgbF(0.68f, 1, 0.2f, 0.22f);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setOpacity(opacity);
    p.fillPath(area, fill);
    // Saved so that the clip can be dropped again before the outline. With the clip left on, the
    // half of the 4-unit stroke that lies outside the space would be cut away.
    p.save();
    p.setClipPath(area);
    p.setPen(QPen(fill, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Both ends of a line have the sum k: (k + 10) − 10 and (k − 730) + 730. They lie 10 units
    // above and below the 720-high canvas, so the round caps stay out of the frame. The last line,
    // 1980, is the largest multiple of 22 below 2000.
    for (double k = 0; k <= 1980; k += 22)
        p.drawLine(QPointF(k + 10, -10), QPointF(k - 730, 730));
    p.restore();
    // The outline comes last because it has to cover the ends of the hatch lines and the rim of
    // the fill.
    p.setPen(QPen(QColor::fromRgbF(0.7f, 1, 0.2f), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(area);
    p.end();
    return image;
}

TEST(OverlayDrawing, SpaceLooksLikeItsPartsDrawnByQt) {
    struct Case {
        const char* what;
        std::optional<SpaceShape> shape;
        std::vector<Point> points;
        double opacity;
    };
    // The three shapes cover blending with the painter's opacity, an outline with a dent, and a
    // space whose far corner at (1.2, 1.1) lies outside the frame, so drawing has to stop at the
    // image's border.
    const Case cases[] = {
        {"ellipse, see-through", SpaceShape::ellipse, {{0.55, 0.4}, {0.85, 0.7}}, 0.8},
        {"concave polygon", std::nullopt, {{0.1, 0.2}, {0.5, 0.1}, {0.3, 0.4}, {0.6, 0.8}, {0.05, 0.7}}, 1},
        {"rectangle off the frame's edge", SpaceShape::rectangle, {{0.8, 0.6}, {1.2, 1.1}}, 0.6},
    };
    for (const double scale : {1.0, 1.5})
        for (const Case& c : cases) {
            Graphic g = material(GraphicKind::space, c.points);
            g.spaceShape = c.shape;
            QImage base;
            const QImage drawn = spaceOnAPattern(g, Segment{}, 0, scale, c.opacity, base);
            EXPECT_LE(test::largestDifference(drawn, spaceFromQtParts(g, base, scale, c.opacity)), 2)
                << c.what << " at scale " << scale;
            // Compares with the bare frame as well, to show that the space left a strong mark on
            // it.
            EXPECT_GT(test::largestDifference(drawn, base), 100) << c.what << ": drawn at all";
        }
}

// A space as the painter drew it before it was written straight into the frame: drawn through a
// clip that keeps every pixel but that direct writing declines, so the fill goes through a layer
// and the outline through Qt's stroke. The glow, which has its own direct strokes, is then laid
// over it by a plain painter, as the space lays it.
QImage spaceThroughThePainter(const Graphic& g, const Segment& segment, QImage image, double scale,
                              double opacity, double time) {
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The frame's rectangle with a corner to spare half-way along its top edge: no plain
        // rectangle.
        const double w = image.width(), h = image.height();
        // Five corners, one of them in the middle of the top edge, enclose the same pixels as the
        // full rectangle.
        QPainterPath all(QPointF(0, 0));
        for (const QPointF corner : {QPointF(w / 2, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)})
            all.lineTo(corner);
        all.closeSubpath();
        // Set before scaling, so the path is in image pixels, which is what w and h are. After
        // p.scale the same numbers would describe a larger area at scale 1.5.
        p.setClipPath(all);
        p.scale(scale, scale);
        p.setOpacity(opacity);
        // The glow is switched off on a copy and added further down. The original keeps its
        // setting, and SpacePerimeterGlow::draw reads it: for a space without glow that call draws
        // nothing.
        Graphic withoutGlow = g;
        withoutGlow.spaceGlowEnabled = false;
        OverlayDrawing::space(p, withoutGlow, segment, time);
    }
    // A second painter without the clip. The block above has ended the first one, as only one
    // painter may be active on an image at a time.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setOpacity(opacity);
    // The glow's alpha is the painter's opacity times the stroke opacity, for example 0.55 × 0.85
    // = 0.4675 for the see-through striped polygon. An absent stroke opacity counts as 1.
    SpacePerimeterGlow::draw(p, g, SpacePerimeterGlow::outline(g, segment), time,
                             opacity * g.spaceStrokeOpacity.value_or(1));
    return image;
}

TEST(OverlayDrawing, SpaceWrittenDirectlyMatchesThePaintersLayers) {
    Segment perspective;
    perspective.perspective = true;
    // The corners run round the pitch: far left, far right, near right, near left. The far side is
    // narrower, 0.6 of the width against 0.9, so a space on it is visibly distorted.
    perspective.pitch = {{0.2, 0.35}, {0.8, 0.3}, {0.95, 0.9}, {0.05, 0.95}};
    struct Case {
        const char* what;
        SpaceShape shape;
        std::vector<Point> points;
        bool solid;
        bool glow;
        // Points to one of the two segments declared in this test, both of which outlive the
        // table.
        const Segment* segment;
        double opacity;
    };
    const Segment flat;
    const std::vector<Point> quad{{0.3, 0.45}, {0.68, 0.42}, {0.78, 0.8}, {0.22, 0.84}};
    const Case cases[] = {
        {"striped polygon with its glow", SpaceShape::polygon, quad, false, true, &flat, 1},
        {"solid polygon with its glow", SpaceShape::polygon, quad, true, true, &flat, 0.7},
        {"striped polygon with its glow, see-through", SpaceShape::polygon, quad, false, true, &flat, 0.55},
        {"striped polygon on the pitch", SpaceShape::polygon, quad, false, false, &perspective, 1},
        {"solid polygon on the pitch, glowing", SpaceShape::polygon, quad, true, true, &perspective, 1},
        {"striped ellipse, see-through",
         SpaceShape::ellipse,
         {{0.55, 0.4}, {0.85, 0.7}},
         false,
         false,
         &flat,
         0.8},
        {"solid ellipse on the pitch",
         SpaceShape::ellipse,
         {{0.1, 0.5}, {0.5, 0.9}},
         true,
         false,
         &perspective,
         1},
        {"striped rectangle over the edge",
         SpaceShape::rectangle,
         {{0.7, -0.1}, {1.1, 0.3}},
         false,
         true,
         &flat,
         0.9},
    };
    for (const double scale : {1.0, 1.5})
        for (const Case& c : cases) {
            Graphic g = material(GraphicKind::space, c.points);
            g.spaceShape = c.shape;
            g.spaceSolid = c.solid;
            g.spaceGlowEnabled = c.glow;
            // Below 1, so that the outline is blended with what lies under it too, even in the
            // cases where the painter is opaque.
            g.spaceStrokeOpacity = 0.85;
            QImage base;
            // The time of 0.7 has to match the one given to spaceThroughThePainter, since it
            // decides where the glow's head and trail are.
            const QImage drawn = spaceOnAPattern(g, *c.segment, 0.7, scale, c.opacity, base);
            const std::string what = std::string(c.what) + " at scale " + std::to_string(scale);
            // Both pictures come from OverlayDrawing::space, so if it drew nothing they would
            // agree perfectly. This check rules that out and ends the test at once when it fails.
            ASSERT_GT(test::largestDifference(drawn, base), 100) << what << ": drawn at all";
            // Here the result must be identical, without the 2 levels allowed against Qt's
            // separate parts: which route is taken may not change a single pixel.
            EXPECT_EQ(test::largestDifference(
                          drawn, spaceThroughThePainter(g, *c.segment, base, scale, c.opacity, 0.7)),
                      0)
                << what;
        }
}

TEST(OverlayDrawing, SpaceWithoutOutlineDrawsNothing) {
    // One corner does not make a rectangle, so there is no outline to fill or stroke.
    Graphic g = material(GraphicKind::space, {{0.25, 0.25}});
    const QImage image = render([&](QPainter& p) { OverlayDrawing::space(p, g, Segment{}, 0); });
    EXPECT_EQ(image, blankCanvas());
    // A second corner with a coordinate that is not a number must leave the canvas as blank as a
    // missing one.
    g.points = {{0.25, 0.25}, {NAN, 0.5}};
    EXPECT_EQ(render([&](QPainter& p) { OverlayDrawing::space(p, g, Segment{}, 0); }), blankCanvas());
}

// ---------------------------------------------------------------------------------------------
// Spotlights and the light cone

TEST(OverlayDrawing, SpotlightDarkensAroundAnEllipticalHole) {
    struct Case {
        std::optional<double> intensity;
        int darkness; // alpha outside the hole
    };
    // Intensity scales the darkness and the result is kept within range: 140 is the plain value,
    // doubling it would give 280 and stops at 255, and a negative intensity counts as 0.
    const Case cases[] = {{std::nullopt, 140}, {1.0, 140}, {2.0, 255}, {0.0, 0}, {-1.0, 0}};
    for (const Case& c : cases) {
        Graphic g = material(GraphicKind::spotlight, {{0.5, 0.5}});
        g.spotlightIntensity = c.intensity;
        // The spotlight stays on the screen plane even on a perspective clip.
        Segment clip;
        clip.perspective = true;
        const QImage image = render([&](QPainter& p) { OverlayDrawing::spotlight(p, g, clip); });
        const std::string what = "intensity " + (c.intensity ? std::to_string(*c.intensity) : "absent");
        EXPECT_NEAR(alphaAt(image, 100, 100), c.darkness, 2) << what;
        EXPECT_EQ(alphaAt(image, 640, 360), 0) << what << ": hole around (640, 360)";
        // 65 px above the centre, inside the hole's half-height of 70. A circle with the
        // horizontal radius of 65 would have its edge here.
        EXPECT_EQ(alphaAt(image, 640, 295), 0) << what << ": hole 140 high";
        // The rim: a white hairline at half strength on the ellipse (575…705 × 290…430), drawn
        // even where nothing is darkened.
        const QColor rim = image.pixelColor(575, 360);
        // Alpha by itself could come from the darkness around the hole, so red is checked as well
        // to show that the rim is light. The bounds are low because a hairline covers its pixels
        // partly.
        EXPECT_GT(rim.alpha(), 40) << what;
        EXPECT_GT(rim.red(), 60) << what;
    }
}

TEST(OverlayDrawing, SpotlightFollowsItsTrackedOffsetAndSize) {
    Graphic g = material(GraphicKind::spotlight, {{0.5, 0.5}}, 2);
    g.ringTrack = RingTrack{};
    // The offset is a fraction of the canvas like the points are: 0.1 × 1280 = 128, which moves
    // the centre from 640 to 768.
    g.trackedLightOffset = Point{0.1, 0};
    const QImage image = render([&](QPainter& p) { OverlayDrawing::spotlight(p, g, Segment{}); });
    EXPECT_EQ(alphaAt(image, 768, 360), 0) << "hole centre moved by 128 px";
    // The half-width of 65 at size 1 doubles to 130. So 120 px left of the centre is still clear
    // and, on the next line, 135 px left is dark.
    EXPECT_EQ(alphaAt(image, 768 - 120, 360), 0) << "130 px wide at size 2";
    EXPECT_GT(alphaAt(image, 768 - 135, 360), 100);
}

// On a premultiplied image the spotlight darkens the pixels itself; on a non-premultiplied one Qt
// fills the darkness as a path. Over an opaque picture both formats hold the same pixels.
TEST(OverlayDrawing, SpotlightWrittenDirectlyMatchesQtsPathFill) {
    struct Case {
        const char* what;
        Point at;
        double size, intensity, opacity;
        QRectF clip; // canvas units; null for none
    };
    const Case cases[] = {
        {"hole in the middle", {0.5, 0.5}, 1, 1, 1, {}},
        {"hole off the top left, half opacity", {0.02, 0.04}, 1.5, 1, 0.5, {}},
        {"hole off the bottom right, strong", {0.97, 0.96}, 2, 1.6, 0.8, {}},
        {"clipped to a rectangle", {0.3, 0.6}, 1, 1, 0.7, {100, 50, 1000, 600}},
    };
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)})
        for (const Case& c : cases) {
            Graphic g = material(GraphicKind::spotlight, {c.at}, c.size);
            g.spotlightIntensity = c.intensity;
            // Draws the same spotlight over the same picture in the given format, then converts
            // the result so that both routes are compared in one format.
            const auto drawn = [&](QImage::Format format) {
                QImage image = test::patternPicture(size, format);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(size.width() / 1280.0, size.height() / 720.0);
                // Set after scaling, so the rectangle is in canvas units and covers the same part
                // of the picture at both sizes.
                if (!c.clip.isNull()) p.setClipRect(c.clip);
                p.setOpacity(c.opacity);
                OverlayDrawing::spotlight(p, g, Segment{});
                p.end();
                return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            };
            const QImage direct = drawn(QImage::Format_ARGB32_Premultiplied);
            const QImage filled = drawn(QImage::Format_ARGB32);
            EXPECT_LE(test::largestDifference(direct, filled), 2) << c.what << " at " << size.width();
            // In canvas units this is (128, 360). The clip starts at x = 100, so the point is
            // inside it, and the clipped case's hole begins at 384 − 65 = 319. The hole at the top
            // left ends near x = 123 and y = 134.
            const QPoint clear(size.width() / 10, size.height() / 2); // outside every hole
            // Without this check two routes that both drew nothing would pass as equal.
            EXPECT_NE(direct.pixel(clear), test::patternPicture(size, QImage::Format_ARGB32).pixel(clear))
                << c.what;
        }
}

TEST(OverlayDrawing, LightConeIsDensestAt55PercentAndClearAtTheFeet) {
    // The cone stands on its point: 0.8 × 720 = 576 is its lower end and it rises 220 px from
    // there.
    Graphic g = material(GraphicKind::qvrSpotlight, {{0.5, 0.8}}); // feet at (640, 576), top 356
    const QImage image = render([&](QPainter& p) { OverlayDrawing::lightCone(p, g, Segment{}); });
    // 55 percent of the 220 px height is 121 px below the top, at y = 477.
    const int peak = alphaAt(image, 640, 356 + 121);
    // 102 is 0.4 × 255.
    EXPECT_NEAR(peak, 102, 4);
    EXPECT_LT(alphaAt(image, 640, 575), 4) << "transparent at the feet";
    EXPECT_NEAR(alphaAt(image, 640, 357), 6, 3) << "faint at the top";
    // Together with the next line this shows that the light fades both above and below the peak.
    EXPECT_LT(alphaAt(image, 640, 420), peak);
    EXPECT_LT(alphaAt(image, 640, 530), peak);
    // 663 is 23 px from the axis and just outside the half-width of 21.5 at this height.
    EXPECT_EQ(alphaAt(image, 663, 380), 0) << "outside the trapezoid (half-width 21.5 there)";
    // With the sides going straight from 21.5 at y = 380 to 50 at y = 576, the half-width at y =
    // 560 is about 47.7, so a pixel 45 px from the axis is still inside.
    EXPECT_GT(alphaAt(image, 685, 560), 0) << "widening to 50 at the bottom";
    // The colour is read at the peak because a higher alpha loses less precision when the
    // premultiplied value is turned back into a plain colour.
    const QColor tone = image.pixelColor(640, 477);
    EXPECT_NEAR(tone.greenF(), 0.83, 0.03);
    EXPECT_NEAR(tone.blueF(), 0.35, 0.03);

    // Five times the peak of 102 would be 510, so a value near 255 shows the cap at work.
    g.spotlightIntensity = 5;
    const QImage strong = render([&](QPainter& p) { OverlayDrawing::lightCone(p, g, Segment{}); });
    EXPECT_NEAR(alphaAt(strong, 640, 477), 255, 3) << "stop alphas capped at 1";
}

// ---------------------------------------------------------------------------------------------
// Text boxes

TEST(OverlayDrawing, TextBoxPlateFollowsTheTextLength) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<double> width;
        double plateRight; // x of the plate's right edge: p0.x + w + 14
    };
    const Case cases[] = {
        {"five characters: the 300 minimum", "ABCDE", std::nullopt, 64 + 314},
        {"long text: capped at 1100", std::string(80, 'W'), std::nullopt, 64 + 1114},
        {"stored width", "ABCDE", 500.0, 64 + 514},
    };
    for (const Case& c : cases) {
        Graphic g = material(GraphicKind::text, {{0.05, 0.1}}); // (64, 72)
        g.text = c.text;
        g.textWidth = c.width;
        const QImage image = render([&](QPainter& p) { OverlayDrawing::textBox(p, g, Segment{}); });
        // In the first row the edge is at 64 + 300 + 14 = 378, so 376 is covered and 380 is bare.
        // Row 68 is between the plate's top at 64 and the text's start at 72, so no glyph can
        // affect the reading.
        EXPECT_GT(alphaAt(image, c.plateRight - 2, 68), 200) << c.what;
        EXPECT_LT(alphaAt(image, c.plateRight + 2, 68), 20) << c.what;
        // The plate's corner is at (64 − 14, 72 − 8) = (50, 64). This pixel is just inside it and
        // the next one just outside.
        EXPECT_GT(alphaAt(image, 51, 65), 200) << c.what << ": plate starts 14 left, 8 above";
        EXPECT_LT(alphaAt(image, 48, 62), 20) << c.what;
        // White glyphs inside the first line.
        int white = 0;
        // Counts bright pixels instead of probing single ones, since the shape of the glyphs
        // depends on the font the machine provides.
        for (int y = 72; y < 110; ++y)
            for (int x = 64; x < 200; ++x)
                white += qGray(image.pixel(x, y)) > 200;
        EXPECT_GT(white, 50) << c.what;
    }
}

TEST(OverlayDrawing, TextWithoutBackgroundHasNoPlate) {
    Graphic g = material(GraphicKind::text, {{0.05, 0.1}});
    g.text = "ABCDE";
    g.textBackground = false;
    const QImage image = render([&](QPainter& p) { OverlayDrawing::textBox(p, g, Segment{}); });
    EXPECT_EQ(alphaAt(image, 51, 65), 0);
    // This would be inside the plate of a five-character text, which reaches to x = 378, and it is
    // well to the right of the letters.
    EXPECT_EQ(alphaAt(image, 370, 90), 0);
}

// ---------------------------------------------------------------------------------------------
// Tactical markers without a GPU image

TEST(OverlayDrawing, ArrowFallsBackToAGlowingPolylineWithoutGpuImage) {
    // Asks the renderer itself whether it can deliver an image. With one the arrow would not take
    // the polyline route, so the test is skipped rather than failed.
    if (QVRArrowRenderer::shared().render({320, 360}, {960, 360}, 1, ArrowStyle::extruded, 0, 1))
        GTEST_SKIP() << "a GPU is available here; the fallback is not used";
    Graphic g = material(GraphicKind::arrow, {{0.25, 0.5}, {0.75, 0.5}});
    g.arrowStyle = ArrowStyle::extruded; // not a moving arrow: goes to the GPU renderer
    // The last argument is the revealed share: half of the way from 320 to 960 ends at x = 640.
    const QImage image = render([&](QPainter& p) { OverlayDrawing::movingArrow(p, g, Segment{}, 0, 0.5); });
    const QColor shaft = image.pixelColor(500, 360);
    EXPECT_EQ(shaft.alpha(), 255);
    EXPECT_NEAR(shaft.redF(), 0.7, 0.02) << "mint";
    EXPECT_NEAR(shaft.blueF(), 0.22, 0.02);
    // The glow is a soft band: 6 px from the axis it must be visible but clearly weaker than the
    // shaft, hence a lower and an upper bound.
    EXPECT_GT(alphaAt(image, 500, 366), 10) << "glow shadow beside the shaft";
    EXPECT_LT(alphaAt(image, 500, 366), 200);
    // Chevron at the reached end (640, 360): wings 17 px back at ±0.5 rad.
    EXPECT_GT(alphaAt(image, 626, 352), 200);
    // The lower wing, like the upper one before it, is probed 14 px behind the reached end, where
    // a wing at 0.5 rad is 14 × tan 0.5 ≈ 7.6 px off the axis.
    EXPECT_GT(alphaAt(image, 626, 368), 200);
    EXPECT_LT(alphaAt(image, 700, 360), 30) << "the second half is not revealed";
}

TEST(OverlayDrawing, QvrToolsDrawNothingWithoutGpuImage) {
    Graphic g = material(GraphicKind::teamFill, {{0.3, 0.5}, {0.5, 0.4}, {0.6, 0.6}});
    // The points are the graphic's own in canvas pixels, for example 0.3 × 1280 = 384. As with the
    // arrow, an available image means there is no missing image to test.
    if (QVRToolsRenderer::shared().render(g, {{384, 360}, {640, 288}, {768, 432}}, 0, 1))
        GTEST_SKIP() << "a GPU is available here";
    EXPECT_EQ(render([&](QPainter& p) { OverlayDrawing::qvrTools(p, g, Segment{}, 0, 1); }), blankCanvas());
}

// ---------------------------------------------------------------------------------------------
// Every branch leaves the painter as it found it, and non-finite input draws nothing wild.

TEST(OverlayDrawing, BranchesLeaveThePainterAsTheyFoundIt) {
    const std::vector<Point> three{{0.2, 0.3}, {0.6, 0.4}, {0.5, 0.8}};
    Graphic space = material(GraphicKind::space, three);
    // A polygon with its glow on, so that the state changed by fill, hatch, outline and glow is
    // covered by one branch.
    space.spaceShape = SpaceShape::polygon;
    space.spaceGlowEnabled = true;
    const std::vector<std::pair<const char*, std::function<void(QPainter&)>>> branches{
        {"simpleArrow",
         [&](QPainter& p) { OverlayDrawing::simpleArrow(p, material(GraphicKind::simpleArrow, three), {}); }},
        {"arrow",
         [&](QPainter& p) {
             OverlayDrawing::movingArrow(p, material(GraphicKind::arrow, three), {}, 0.3, 1);
         }},
        {"line", [&](QPainter& p) { OverlayDrawing::line(p, material(GraphicKind::line, three), {}, 0.3); }},
        {"space", [&](QPainter& p) { OverlayDrawing::space(p, space, {}, 0.3); }},
        {"spotlight",
         [&](QPainter& p) { OverlayDrawing::spotlight(p, material(GraphicKind::spotlight, three), {}); }},
        {"cone",
         [&](QPainter& p) { OverlayDrawing::lightCone(p, material(GraphicKind::qvrSpotlight, three), {}); }},
        {"text", [&](QPainter& p) { OverlayDrawing::textBox(p, material(GraphicKind::text, three), {}); }},
    };
    for (const auto& [name, draw] : branches) {
        QImage image = blankCanvas();
        QPainter p(&image);
        // The values set here differ from a new painter's defaults. A branch that reset the
        // painter to defaults instead of restoring it would therefore be caught.
        p.setOpacity(0.5);
        p.setPen(QPen(Qt::red, 3));
        p.setBrush(Qt::blue);
        p.setTransform(QTransform::fromTranslate(5, 7));
        // Set after the translation, so the rectangle is in the painter's logical coordinates.
        // clipBoundingRect reports in the same coordinates, which is why the plain rectangle comes
        // back below.
        p.setClipRect(QRect(0, 0, 900, 700));
        draw(p);
        EXPECT_EQ(p.opacity(), 0.5) << name;
        EXPECT_EQ(p.pen(), QPen(Qt::red, 3)) << name;
        EXPECT_EQ(p.brush(), QBrush(Qt::blue)) << name;
        EXPECT_EQ(p.transform(), QTransform::fromTranslate(5, 7)) << name;
        EXPECT_EQ(p.clipBoundingRect(), QRectF(0, 0, 900, 700)) << name;
    }
}

TEST(OverlayDrawing, NonFinitePointsDrawNothing) {
    // One finite point is left over, which is too few for a stroke or an outline.
    const std::vector<Point> broken{{0.2, 0.3}, {INFINITY, 0.4}, {0.5, NAN}};
    for (GraphicKind kind :
         {GraphicKind::simpleArrow, GraphicKind::arrow, GraphicKind::line, GraphicKind::space}) {
        // The polygon shape matters to the space alone; the other kinds are drawn by functions
        // that are given the same graphic.
        Graphic g = material(kind, broken);
        g.spaceShape = SpaceShape::polygon;
        const QImage image = render([&](QPainter& p) {
            switch (kind) {
            case GraphicKind::simpleArrow:
                return OverlayDrawing::simpleArrow(p, g, {});
            case GraphicKind::arrow:
                return OverlayDrawing::movingArrow(p, g, {}, 0, 1);
            case GraphicKind::line:
                // Time 2 is past the 1.5 s of drawing in. At time 0 an animated line is blank
                // anyway and the test would prove nothing.
                return OverlayDrawing::line(p, g, {}, 2);
            default:
                return OverlayDrawing::space(p, g, {}, 0);
            }
        });
        EXPECT_EQ(image, blankCanvas()) << static_cast<int>(kind);
    }
    Graphic spot = material(GraphicKind::spotlight, {{NAN, 0.5}});
    EXPECT_EQ(render([&](QPainter& p) { OverlayDrawing::spotlight(p, spot, {}); }), blankCanvas());
    // A size that is not a number has no width or extent to draw with.
    const std::vector<Point> fine{{0.2, 0.3}, {0.6, 0.4}};
    // The points are good here, so a blank canvas has to come from the size being refused. The
    // line again gets a time at which it would be complete.
    const std::vector<std::function<void(QPainter&)>> sizeless{
        [&](QPainter& p) {
            OverlayDrawing::simpleArrow(p, material(GraphicKind::simpleArrow, fine, NAN), {});
        },
        [&](QPainter& p) { OverlayDrawing::line(p, material(GraphicKind::line, fine, NAN), {}, 2); },
        [&](QPainter& p) { OverlayDrawing::space(p, material(GraphicKind::space, fine, NAN), {}, 0); },
        [&](QPainter& p) { OverlayDrawing::spotlight(p, material(GraphicKind::spotlight, fine, NAN), {}); },
        [&](QPainter& p) {
            OverlayDrawing::lightCone(p, material(GraphicKind::qvrSpotlight, fine, NAN), {});
        },
    };
    // The lambdas carry no names, so a failure reports the index in the list above.
    for (std::size_t i = 0; i < sizeless.size(); ++i)
        EXPECT_EQ(render(sizeless[i]), blankCanvas()) << "branch " << i;
}

// ---------------------------------------------------------------------------------------------
// Space perimeter and its glow

using SpacePerimeterGlow::Perimeter;

TEST(SpacePerimeterGlow, OutlineFollowsTheShape) {
    Graphic g = material(GraphicKind::space, {{0.25, 0.25}, {0.75, 0.75}});
    // The corners start at the top left and run clockwise on screen. The glow tests depend on this
    // order, because it sets where the head starts and which way it travels.
    EXPECT_EQ(SpacePerimeterGlow::outline(g, Segment{}),
              (std::vector<QPointF>{{320, 180}, {960, 180}, {960, 540}, {320, 540}}));
    g.spaceShape = SpaceShape::ellipse;
    const std::vector<QPointF> ellipse = SpacePerimeterGlow::outline(g, Segment{});
    // 72 points are one for each 5 degrees, so index 18 is at 90 degrees; with y pointing down
    // that is the bottom of the ellipse, at 540.
    ASSERT_EQ(ellipse.size(), 72u);
    EXPECT_NEAR(ellipse[0].x(), 960, 1e-9) << "starts at the right end";
    EXPECT_NEAR(ellipse[0].y(), 360, 1e-9);
    EXPECT_NEAR(ellipse[18].y(), 540, 1e-9) << "turning towards increasing y";
    g.spaceShape = SpaceShape::polygon;
    g.points = {{0.1, 0.1}, {0.2, 0.1}, {0.2, 0.3}};
    EXPECT_EQ(SpacePerimeterGlow::outline(g, Segment{}).size(), 3u);
    g.points = {{0.1, 0.1}};
    EXPECT_TRUE(SpacePerimeterGlow::outline(g, Segment{}).empty());

    // On a perspective clip every point is projected before scaling.
    Segment clip;
    clip.perspective = true;
    // The unit square's corners are projected onto the corners of the pitch. Outline index 0 is
    // its top left and must land on pitch[0]; index 2 is the bottom right and must land on
    // pitch[2].
    g.points = {{0, 0}, {1, 1}};
    // Back to no shape, so the two points are again read as a rectangle and give four corners.
    g.spaceShape = std::nullopt;
    const std::vector<QPointF> projected = SpacePerimeterGlow::outline(g, clip);
    ASSERT_EQ(projected.size(), 4u);
    EXPECT_NEAR(projected[0].x(), clip.pitch[0].x * 1280, 1e-6);
    EXPECT_NEAR(projected[2].y(), clip.pitch[2].y * 720, 1e-6);
}

TEST(SpacePerimeterGlow, PerimeterCleansAndMeasures) {
    // Holds three kinds of point to be dropped: a repeat of its predecessor, one with a coordinate
    // that is not a number, and a last point so close to the first that the closing edge would
    // have almost no length.
    const std::vector<QPointF> square{{0, 0}, {0, 0}, {25, 0}, {25, 25}, {NAN, 3}, {0, 25}, {0, 0.00001}};
    const Perimeter perimeter(square);
    EXPECT_EQ(perimeter.points, (std::vector<QPointF>{{0, 0}, {25, 0}, {25, 25}, {0, 25}}));
    // There is one more distance than there are points: the last entry is the closing edge back to
    // the start and equals the length.
    EXPECT_EQ(perimeter.distances, (std::vector<double>{0, 25, 50, 75, 100}));
    EXPECT_EQ(perimeter.length, 100);

    struct Case {
        double distance;
        QPointF expected;
    };
    // Distances wrap around the length of 100. So −10 becomes 90, which is 15 along the last edge
    // from (0, 25) and gives (0, 10); 125 becomes 25, the second corner; 100 is the start again. A
    // distance that is not a number gives the first point.
    const Case cases[] = {{-10, {0, 10}}, {90, {0, 10}},      {NAN, {0, 0}},
                          {125, {25, 0}}, {37.5, {25, 12.5}}, {100, {0, 0}}};
    for (const Case& c : cases) {
        const QPointF p = perimeter.point(c.distance);
        EXPECT_NEAR(p.x(), c.expected.x(), 1e-9) << c.distance;
        EXPECT_NEAR(p.y(), c.expected.y(), 1e-9) << c.distance;
    }
    // From 90 to 110 the section consists of its two ends with the corner it passes in between,
    // here the start point.
    EXPECT_EQ(perimeter.section(90, 110), (std::vector<QPointF>{{0, 10}, {0, 0}, {10, 0}}))
        << "wraps past the start";
    // A negative start wraps in the same way. Both corners passed, at 0 and 25, are kept in order.
    EXPECT_EQ(perimeter.section(-10, 30), (std::vector<QPointF>{{0, 10}, {0, 0}, {25, 0}, {25, 5}}));
    EXPECT_TRUE(perimeter.section(10, 10).empty());
    // A section longer than the perimeter is refused rather than overlapping itself.
    EXPECT_TRUE(perimeter.section(0, 150).empty());
    EXPECT_TRUE(perimeter.section(0, NAN).empty());
    // One point has no length to wrap by, so point() has to return it for whatever distance; with
    // no points at all the origin is returned.
    EXPECT_EQ(Perimeter(std::vector<QPointF>{{3, 3}}).length, 0);
    EXPECT_EQ(Perimeter(std::vector<QPointF>{{3, 3}}).point(5), QPointF(3, 3));
    EXPECT_EQ(Perimeter().point(5), QPointF(0, 0));
}

Graphic glowingSpace() {
    // 2 × (640 + 360) = 2000, which keeps the head's position easy to work out from the time.
    Graphic g = material(GraphicKind::space, {{0.25, 0.25}, {0.75, 0.75}}); // perimeter 2000
    g.spaceGlowEnabled = true;
    g.spaceGlowRGB = RGB{1, 0, 0};
    return g;
}

TEST(SpacePerimeterGlow, HeadTravelsOnceAroundPerPeriod) {
    const Graphic g = glowingSpace();
    const std::vector<QPointF> outline = SpacePerimeterGlow::outline(g, Segment{});
    // Period 2.4 s: at 1.2 s the head is half-way, at the opposite corner (960, 540).
    const QImage image = render([&](QPainter& p) { SpacePerimeterGlow::draw(p, g, outline, 1.2, 1); });
    const QColor head = image.pixelColor(960, 540);
    EXPECT_EQ(head.alpha(), 255);
    // The glow colour is pure red, so a high green value can only come from a white head.
    EXPECT_GT(head.green(), 200) << "white head";
    EXPECT_GT(alphaAt(image, 960, 540 - 200), 30) << "trail behind the head, up the right side";
    EXPECT_EQ(alphaAt(image, 960 - 200, 540), 0) << "nothing ahead of the head";
    // The trail of 280 ends at y = 260 on the right side. The probe 200 behind the head is within
    // it and this one, 300 behind, is past its end.
    EXPECT_EQ(alphaAt(image, 960, 540 - 300), 0) << "the trail is 280 long";

    Graphic fast = g;
    // The speed field acts as the period in seconds, so a larger value makes the head slower: 1.2
    // / 4.8 × 2000 = 500, which is x = 320 + 500 = 820 on the top edge.
    fast.spaceGlowSpeed = 4.8;
    const QImage quarter = render([&](QPainter& p) { SpacePerimeterGlow::draw(p, fast, outline, 1.2, 1); });
    EXPECT_EQ(alphaAt(quarter, 960, 540), 0);
    EXPECT_EQ(quarter.pixelColor(820, 180).alpha(), 255) << "a quarter of the way (500) at 1.2 s of 4.8";
}

// The soft halo lies along the whole trail, not only near one corner of the space.
TEST(SpacePerimeterGlow, TheHaloRunsAlongTheTrail) {
    const Graphic g = glowingSpace();
    const std::vector<QPointF> outline = SpacePerimeterGlow::outline(g, Segment{});
    // At 1.2 s the trail runs up the right side from (960, 540); its core is at most 3.2 wide.
    const QImage image = render([&](QPainter& p) { SpacePerimeterGlow::draw(p, g, outline, 1.2, 1); });
    // These heights are 20, 90 and 160 behind the head, well inside the trail of 280. At 6 px to
    // the side the core, at most 1.6 to either side, cannot reach, so what is found there is the
    // halo.
    for (const double y : {520.0, 450.0, 380.0})
        for (const double beside : {-6.0, 6.0})
            EXPECT_GT(alphaAt(image, 960 + beside, y), 0) << "halo beside the trail at y " << y;
}

// The glow's strokes are written straight into a premultiplied image; into any other image Qt
// strokes them. The two differ only in how the antialiased rim of each stroke is shaded: Qt
// covers a pixel by the area of its polygonised round caps, the direct pass by the pixel's width
// across the line. Fully covered and untouched pixels agree, so the pictures differ little and
// only at the rims.
TEST(SpacePerimeterGlow, DirectStrokesMatchQtsStrokes) {
    const Graphic g = glowingSpace();
    const std::vector<QPointF> outline = SpacePerimeterGlow::outline(g, Segment{});
    // At 1.2 s the trail lies along one side. At 0.3 s the head is 250 units from the start, so
    // the trail of 280 wraps past it and bends round the top left corner.
    for (const double scale : {1.0, 1.5})
        for (const double time : {0.3, 1.2}) {
            const QSize size(static_cast<int>(1280 * scale), static_cast<int>(720 * scale));
            const auto drawn = [&](QImage::Format format) {
                QImage image = test::patternPicture(size, format);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(scale, scale);
                SpacePerimeterGlow::draw(p, g, outline, time, 0.9);
                p.end();
                return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            };
            const QImage direct = drawn(QImage::Format_ARGB32_Premultiplied);
            const QImage byQt = drawn(QImage::Format_ARGB32);
            const QImage base = test::patternPicture(size, QImage::Format_ARGB32_Premultiplied);
            // Makes sure the glow was drawn, which also guarantees that pixels is not 0 in the
            // divisions below.
            ASSERT_GT(test::largestDifference(direct, base), 100) << "drawn at all";
            long long total = 0, pixels = 0, apart = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb a = direct.pixel(x, y), b = byQt.pixel(x, y);
                    // The distance between two pixels is that of their most different channel.
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                    // Pixels that neither route touched are left out. They agree trivially and,
                    // being most of the frame, would pull the averages towards 0.
                    if (a == base.pixel(x, y) && b == base.pixel(x, y)) continue;
                    ++pixels;
                    total += d;
                    if (d > 8) ++apart;
                }
            const std::string what = "scale " + std::to_string(scale) + ", time " + std::to_string(time);
            // Three limits together: no single pixel may be far off, the touched pixels must be
            // close on average, and fewer than a tenth of them may differ by more than 8 levels.
            EXPECT_LE(test::largestDifference(direct, byQt), 40) << what;
            EXPECT_LT(double(total) / double(pixels), 2.0) << what << ": on average";
            EXPECT_LT(double(apart) / double(pixels), 0.1) << what << ": pixels apart by more than 8";
        }
}

TEST(SpacePerimeterGlow, DrawsNothingWhenOffOrMalformed) {
    const std::vector<QPointF> outline = SpacePerimeterGlow::outline(glowingSpace(), Segment{});
    struct Case {
        const char* what;
        std::function<void(Graphic&)> change;
        std::vector<QPointF> outline;
        double alpha;
    };
    // Each row breaks one thing in a space that would otherwise glow. The two-point outline runs
    // 0.5 there and 0.5 back, so its perimeter is 1, too short for a glow.
    const Case cases[] = {
        {"glow absent", [](Graphic& g) { g.spaceGlowEnabled.reset(); }, outline, 1},
        {"glow off", [](Graphic& g) { g.spaceGlowEnabled = false; }, outline, 1},
        {"zero opacity", [](Graphic&) {}, outline, 0},
        {"two-component colour",
         [](Graphic& g) {
             g.spaceGlowRGB = RGB{1, 0};
         },
         outline, 1},
        {"non-finite colour",
         [](Graphic& g) {
             g.spaceGlowRGB = RGB{1, NAN, 0};
         },
         outline, 1},
        {"perimeter of one unit", [](Graphic&) {}, {{10, 10}, {10.5, 10}}, 1},
        {"one point", [](Graphic&) {}, {{10, 10}}, 1},
    };
    for (const Case& c : cases) {
        // A fresh graphic for each row, so that a change does not carry over to the next.
        Graphic g = glowingSpace();
        c.change(g);
        EXPECT_EQ(render([&](QPainter& p) { SpacePerimeterGlow::draw(p, g, c.outline, 1.2, c.alpha); }),
                  blankCanvas())
            << c.what;
    }
    // A missing glow colour falls back to the space colour.
    Graphic g = glowingSpace();
    // Without a glow colour the blue set on the next line has to show up in the trail.
    g.spaceGlowRGB.reset();
    g.colorRGB = RGB{0, 0, 1};
    const QImage image = render([&](QPainter& p) { SpacePerimeterGlow::draw(p, g, outline, 1.2, 1.5); });
    // 100 units behind the head, where the trail has its own colour; at the head white would hide
    // which colour was used.
    const QColor trail = image.pixelColor(960, 540 - 100);
    EXPECT_GT(trail.blue(), trail.red());
    EXPECT_EQ(image.pixelColor(960, 540).alpha(), 255) << "an opacity of 1.5 counts as 1";
}

TEST(OverlayDrawing, SpaceGlowScalesWithStrokeOpacity) {
    Graphic g = glowingSpace();
    // With stroke and fill opacity both at 0 the glow is still enabled, so a blank canvas shows
    // that the glow follows the stroke opacity and the hatch follows the fill's.
    g.spaceStrokeOpacity = 0;
    g.spaceFillOpacity = 0;
    const QImage image = render([&](QPainter& p) { OverlayDrawing::space(p, g, Segment{}, 1.2); });
    EXPECT_EQ(image, blankCanvas());
    g.spaceStrokeOpacity = 1;
    const QImage shown = render([&](QPainter& p) { OverlayDrawing::space(p, g, Segment{}, 1.2); });
    EXPECT_GT(shown.pixelColor(960, 540).green(), 200) << "the white head over the outline";
}

} // namespace overlay_drawing_test
} // namespace zb
