/*
 * Paints small scenes into in-memory images and checks the Renderer by the pixels that come out,
 * plus a few pure time functions checked by number. Small factories build clips, materials and
 * tracks. A scene then goes either through render, which hands a whole clip to Renderer::draw, or
 * through drawn, which lets a test call a single entry point on a bare painter. FrameInputs refers
 * to the previous clip, the images and the repair map by pointer, so these must outlive the
 * render, and a test that edits one of them changes what the next render shows. Results are read
 * at hand-computed pixels or compared image against image with channelDifference.
 */
#include "render/Renderer.h"

#include "export/ExportFrames.h"
#include "model/DemoProject.h"
#include "render/DrawingToolkit.h"
#include "render/RendererGeometry.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zb {
namespace renderer_test {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A new QImage holds uninitialised memory, so the fill is needed before anything is painted or
// compared. The format stores one 32-bit value per pixel, which channelDifference relies on when
// it reads scan lines as QRgb.
QImage canvas(QColor fill = Qt::black, int w = 1280, int h = 720) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

QImage solid(QColor color, int w = 1280, int h = 720) {
    return canvas(color, w, h);
}

// Each call draws a new random id, so two calls give two distinct steps, as the cross-fade tests
// need. The person mask starts off; a test that supplies a cut-out has to turn it on.
Segment freezeClip() {
    Segment s;
    s.id = Uuid::random();
    s.kind = Segment::Kind::freeze;
    s.startFrame = 150;
    s.endFrame = 151;
    s.hold = 3;
    s.playerMask = false;
    return s;
}

Segment videoClip() {
    Segment s;
    s.id = Uuid::random();
    s.kind = Segment::Kind::video;
    s.startFrame = 0;
    s.endFrame = 300;
    s.playerMask = false;
    return s;
}

// Points are fractions of the frame, not pixels: {0.5, 0.5} lands at (640, 360) on the default
// canvas.
Graphic material(GraphicKind kind, std::vector<Point> points) {
    Graphic g = Graphic::make(kind, 1);
    g.points = std::move(points);
    return g;
}

// A rectangle space with an opaque fill: a material that passes under players and whose
// inside is one flat colour.
Graphic solidSpace(Point a, Point b) {
    // The two points are opposite corners: {0.3, 0.3} and {0.7, 0.7} cover x 384 to 896 and y 216
    // to 504. Tests pick their probe pixels from such ranges, so moving a corner means checking
    // the probes again.
    Graphic g = material(GraphicKind::space, {a, b});
    g.spaceShape = SpaceShape::rectangle;
    g.spaceSolid = true;
    g.spaceFillOpacity = 1;
    g.spaceFillRGB = RGB{1, 0, 0};
    return g;
}

// Puts one sample at the same point on each frame, both ends included: 0 to 40 gives 41 samples.
// If first is greater than last there are no samples, yet the requested end is still set.
RingTrack stillTrack(Point at, std::int64_t first, std::int64_t last) {
    RingTrack track;
    for (std::int64_t f = first; f <= last; ++f)
        track.samples.push_back({f, at, std::nullopt});
    track.requestedEnd = last;
    return track;
}

// Passes the image's own size as the target size, so on the 1280 × 720 canvas one canvas unit is
// one pixel and expected positions can be written directly as pixels.
QImage render(const Segment& segment, Renderer::FrameInputs inputs, QColor fill = Qt::black) {
    QImage image = canvas(fill);
    QPainter painter(&image);
    Renderer::draw(painter, QSizeF(image.size()), segment, inputs);
    return image;
}

// Gives the callback a fresh painter without the set-up done by Renderer::draw. The callback runs
// before this returns, so lambdas may capture the caller's locals by reference.
QImage drawn(const std::function<void(QPainter&)>& paint, QColor fill = Qt::black) {
    QImage image = canvas(fill);
    QPainter painter(&image);
    paint(painter);
    return image;
}

// Returns the largest gap in any one channel at any pixel, not an average, so a single wrong pixel
// counts in full and 0 means identical images. The loops take their bounds from a, so b must be at
// least as large and both must hold 32-bit pixels.
int channelDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst =
                std::max({worst, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                          std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
        }
    }
    return worst;
}

// ---------------------------------------------------------------------------------------------
// Freeze cross-fade

TEST(FreezeCrossFade, ProgressEasesOutOverAThirdOfASecond) {
    // The values fit a cubic ease-out over 0.35 s: halfway, 1 − 0.5³ = 0.875. Times before the
    // start and NaN count as not started, while infinity counts as finished.
    const struct {
        double time;
        double progress;
    } cases[] = {{0, 0}, {0.175, 0.875}, {0.35, 1}, {2, 1}, {-0.1, 0}, {nan, 0}, {inf, 1}};
    for (const auto& c : cases)
        EXPECT_NEAR(Renderer::freezeCrossFadeProgress(c.time), c.progress, 1e-12) << c.time;
}

// A spotlight darkens a white frame outside its hole by 0.55 × its alpha; the darkening at a
// corner therefore measures the alpha each material is drawn at.
double spotlightAlpha(const QImage& image) {
    // White drawn under a full-strength spotlight becomes 255 × 0.45 ≈ 115, and (255 − 115) /
    // 140.25 ≈ 1. One grey level is worth about 0.007, so the tolerance of 0.02 used below allows
    // for rounding. The probe at (20, 20) must lie outside the hole.
    return (255 - qRed(image.pixel(20, 20))) / (255 * 0.55);
}

TEST(FreezeCrossFade, NewMaterialsFadeInAndOldOnesFadeOut) {
    const QImage white = solid(Qt::white);
    Segment previous = freezeClip();
    Segment current = freezeClip();
    current.graphics = {material(GraphicKind::spotlight, {{0.5, 0.5}})};
    Renderer::FrameInputs in;
    // The pointer stays set for the whole test, so the later edits to previous.graphics take
    // effect without assigning it again.
    in.previous = &previous;
    in.base = &white;

    for (const double t : {0.0, 0.175, 0.35}) {
        in.localTime = t;
        EXPECT_NEAR(spotlightAlpha(render(current, in)), Renderer::freezeCrossFadeProgress(t), 0.02) << t;
    }
    // Leaving: the previous step's spotlight fades out while nothing replaces it.
    previous.graphics = current.graphics;
    // The copy into the previous step has to come before this clear. With the spotlight only in
    // the step before, its strength is one minus the progress: 1 − 0.875 = 0.125 at 0.175 s.
    current.graphics.clear();
    in.localTime = 0.175;
    EXPECT_NEAR(spotlightAlpha(render(current, in)), 0.125, 0.02);
    // Shared by both steps: drawn at full strength from the first frame.
    current.graphics = previous.graphics;
    // Time 0 is the telling moment: a material treated as new would have strength 0 here, and the
    // shared one must already have 1. The copied graphic is what makes both steps hold the same
    // material.
    in.localTime = 0;
    EXPECT_NEAR(spotlightAlpha(render(current, in)), 1, 0.02);
    // A title card takes nothing over from the step before.
    current.graphics.clear();
    // The base is white and the step before still holds its spotlight, which at time 0 would leave
    // about 115 here. Reading 0 shows that neither reaches the title card.
    current.titleCard = true;
    EXPECT_EQ(qRed(render(current, in).pixel(20, 20)), 0) << "a title card shows black";
}

TEST(FreezeCrossFade, LeavingMaterialStaysUnderTheKeptOneAboveIt) {
    // The step before holds X (red) under B (blue); this step keeps B and drops X. While X fades
    // out it keeps its depth below B, in the viewer's drawing and in the exported frame alike.
    const QImage black = solid(Qt::black);
    // X covers x 256 to 768 and B covers 512 to 1024, both over y 144 to 576. So x = 640 lies in
    // both and x = 380 in X alone.
    Graphic x = solidSpace({0.2, 0.2}, {0.6, 0.8});
    Graphic b = solidSpace({0.4, 0.2}, {0.8, 0.8});
    b.spaceFillRGB = RGB{0, 0, 1};
    Segment previous = freezeClip();
    // List order is depth order, with the first material lowest. The current step no longer lists
    // X, so its depth can only come from this list.
    previous.graphics = {x, b};
    Segment current = freezeClip();
    current.graphics = {b};
    Renderer::FrameInputs in;
    in.previous = &previous;
    in.base = &black;
    // Early in the fade, X is still strong: 1 − (1 − 0.05 / 0.35)³ ≈ 0.37 has passed, so about
    // 0.63 remains, or a red of 160.
    in.localTime = 0.05;
    // The export path gets the same clips, base and time as the viewer, so one set of limits can
    // judge both frames.
    ExportFrameInputs exported;
    exported.segment = &current;
    exported.previous = &previous;
    exported.localTime = in.localTime;
    exported.animationTime = in.localTime;
    exported.base = black;
    const QImage viewer = render(current, in);
    const QImage movie = composeExportFrame(exported, QSize(1280, 720));
    for (const QImage* frame : {&viewer, &movie}) {
        // B is opaque, so correct depth gives nearly pure blue. If the leaving X were painted
        // last, at 0.63 strength, the pixel would be about 160 red and 94 blue and fail both
        // limits.
        const QRgb overlap = frame->pixel(640, 360); // both lie here
        EXPECT_GT(qBlue(overlap), 200);
        EXPECT_LT(qRed(overlap), 40);
        const QRgb leaving = frame->pixel(380, 360); // X alone, still mostly shown
        EXPECT_GT(qRed(leaving), 100);
        EXPECT_LT(qBlue(leaving), 40);
    }
}

// ---------------------------------------------------------------------------------------------
// Entrance pop

// A material drawn as its movie frame: a flat red square of 160 × 160 canvas units around its
// point, whatever its kind.
struct MovieMaterial {
    Graphic graphic = material(GraphicKind::text, {{0.5, 0.5}});
    QImage sprite = solid(Qt::red, 16, 16);
    // The member initialisers have already built graphic and sprite when this body runs. The
    // sprite is only 16 × 16 because its one colour survives being stretched to the drawn square.
    MovieMaterial() {
        MotionAsset movie;
        movie.id = Uuid::random();
        movie.name = "red";
        movie.fps = 30;
        movie.frameCount = 1;
        graphic.movie = movie;
        // This field is optional, and absent means no entrance; the tests reset it to check that
        // case.
        graphic.entranceEnabled = true;
    }
};

TEST(EntrancePop, OtherKindsAreOpaqueAfterAQuarterOfTheirEntrance) {
    MovieMaterial m;
    const Segment clip = freezeClip();
    const auto at = [&](double t) {
        return drawn([&](QPainter& p) { Renderer::graphic(m.graphic, clip, p, 1, 1, 5, &m.sprite, t); });
    };
    // drawGraphic takes no entrance time, so it supplies the finished look that Renderer::graphic
    // must reach once the entrance is over.
    const QImage plain =
        drawn([&](QPainter& p) { Renderer::drawGraphic(m.graphic, clip, p, 1, 1, 5, &m.sprite); });
    // This stops the test at once if the sprite is not drawn, since the comparisons below would
    // then mean nothing.
    ASSERT_EQ(qRed(plain.pixel(640, 360)), 255);

    // Red minus green at the centre is the material's own strength; the white glow under it adds
    // equally to both.
    const struct {
        double time;
        double strength;
    } cases[] = {{0, 0}, {-1, 0}, {0.05, 4 * 0.05 / 0.45}, {0.1125, 1}, {0.3, 1}};
    for (const auto& c : cases) {
        const QRgb centre = at(c.time).pixel(640, 360);
        EXPECT_NEAR(qRed(centre) - qGreen(centre), 255 * c.strength, 4) << c.time;
    }
    EXPECT_EQ(channelDifference(at(0), canvas()), 0) << "nothing at entrance time 0";
    // The resting square reaches 80 to the right of the centre, so 83 is just outside it. Canvas
    // and sprite both have no green, so green here can only come from the glow.
    EXPECT_GT(qGreen(at(0.1).pixel(640 + 83, 360)), 20) << "a white glow shines around it while it enters";
    EXPECT_LE(channelDifference(at(0.45), plain), 1) << "drawn plainly once the entrance is over";
    EXPECT_LE(channelDifference(at(10), plain), 1);

    m.graphic.entranceEnabled.reset();
    EXPECT_LE(channelDifference(at(0), plain), 1) << "no entrance without entranceEnabled";
}

TEST(EntrancePop, RingsPopInOverSevenTenthsOfASecond) {
    Graphic ring = material(GraphicKind::ring, {{0.5, 0.5}});
    ring.ringStyle = RingStyle::plain;
    ring.entranceEnabled = true;
    const Segment clip = freezeClip();
    const auto at = [&](double t) {
        return drawn([&](QPainter& p) { Renderer::graphic(ring, clip, p, 1, 1, 5, nullptr, t); });
    };
    const QImage plain = drawn([&](QPainter& p) { Renderer::drawGraphic(ring, clip, p, 1, 1, 5, nullptr); });
    EXPECT_EQ(channelDifference(at(0), canvas()), 0) << "factor 0 and no halo at time 0";
    EXPECT_GT(channelDifference(at(0.2), canvas()), 100);
    // A ring takes 0.7 s where the movie material takes 0.45 s. One level of difference is allowed
    // for rounding.
    EXPECT_LE(channelDifference(at(0.7), plain), 1);
    ring.entranceEnabled.reset();
    EXPECT_LE(channelDifference(at(0), plain), 1) << "a ring whose entrance is absent gets no pop";
}

// ---------------------------------------------------------------------------------------------
// Opacity, painter state and bad values

TEST(MaterialOpacity, AppliedOnceToTheWholeMaterial) {
    // Fill, hatching and outline of a space overlap; at half opacity every pixel must be half as
    // strong as at full opacity, overlaps included.
    Graphic space = material(GraphicKind::space, {{0.3, 0.3}, {0.6, 0.7}});
    space.spaceShape = SpaceShape::ellipse;
    const Segment clip = freezeClip();
    // On a transparent canvas the alpha channel holds the material's own strength, with no
    // background mixed in.
    const QImage full =
        drawn([&](QPainter& p) { Renderer::graphic(space, clip, p, 1, 1, 1, nullptr); }, Qt::transparent);
    // If opacity went to each part separately, two opaque parts lying over each other would give 1
    // − 0.5 × 0.5 = 0.75, an alpha of 191 instead of about 128.
    space.opacity = 0.5;
    const QImage half =
        drawn([&](QPainter& p) { Renderer::graphic(space, clip, p, 1, 1, 1, nullptr); }, Qt::transparent);
    int checked = 0;
    for (int y = 0; y < full.height(); y += 3) {
        for (int x = 0; x < full.width(); x += 3) {
            const int a = qAlpha(full.pixel(x, y));
            if (a == 0) continue;
            ++checked;
            // ASSERT ends the test at the first bad pixel; EXPECT could report thousands.
            ASSERT_NEAR(qAlpha(half.pixel(x, y)), a / 2.0, 1.5) << x << ", " << y;
        }
    }
    // Empty pixels are skipped above, so without this count an undrawn space would pass.
    EXPECT_GT(checked, 100);
}

// A translucent space or line is composed in a layer the size of the material; it must show
// exactly what a layer over the whole frame shows, wide strokes, heads and clip zoom included.
TEST(MaterialOpacity, LayerAroundTheMaterialShowsWhatAFullFrameLayerShows) {
    Graphic space = material(GraphicKind::space, {{0.05, 0.1}, {0.45, 0.8}});
    space.spaceShape = SpaceShape::ellipse;
    space.size = 3;
    Graphic hexagon = material(GraphicKind::space, {{0.6, 0.1}, {0.9, 0.2}, {0.95, 0.5}, {0.7, 0.9}});
    hexagon.spaceShape = SpaceShape::polygon;
    Graphic line = material(GraphicKind::line, {{0.1, 0.9}, {0.5, 0.6}, {0.98, 0.97}});
    line.linePattern = LinePattern::shortDash;
    line.lineWidth = 14;
    line.arrowEnd = ArrowEnd::triangle;
    line.headSize = 60;
    Segment zoomed = freezeClip();
    zoomed.clipTransform = ClipTransform{1.4, 0.05, -0.03};
    for (const Segment& clip : {freezeClip(), zoomed})
        for (Graphic g : {space, hexagon, line}) {
            SCOPED_TRACE(std::string(g.kind == GraphicKind::line ? "line" : "space") +
                         (clip.clipTransform ? " zoomed" : ""));
            g.opacity = 0.7;
            g.entranceEnabled = false;
            // Both images use this same placement, so the extent of the layer is what sets them
            // apart. Passing true combines the zoom with the 1.5 scale instead of replacing it;
            // the zoom therefore applies first, in canvas units.
            const auto place = [&](QPainter& p) {
                p.scale(1.5, 1.5);
                if (clip.clipTransform) p.setTransform(QTransform(1.4, 0, 0, 1.4, -192, -129.6), true);
            };
            const QImage bounded = drawn(
                [&](QPainter& p) {
                    place(p);
                    Renderer::graphic(g, clip, p, 1, 1, 2, nullptr);
                },
                Qt::darkGray);
            const QImage whole = drawn(
                [&](QPainter& p) {
                    place(p);
                    // The reference layer applies the 0.7 itself, and drawGraphic has to leave the
                    // opacity to its caller. Applied in both places it would come to 0.49, and the
                    // exact comparison would fail.
                    TransparencyLayer layer(p, 0.7);
                    Renderer::drawGraphic(g, clip, layer.painter(), 1, 1, 2, nullptr);
                },
                Qt::darkGray);
            EXPECT_EQ(channelDifference(bounded, whole), 0);
        }
}

// Writes the painter's state as text, so a failed comparison prints both states and shows which
// value changed. Only what is listed here is compared; the clip counts by its presence and its
// width.
QString stateOf(const QPainter& p) {
    const QTransform t = p.transform();
    return QStringLiteral(
               "%1 %2 %3 %4 %5 %6 | op %7 | pen %8 %9 | brush %10 | mode %11 | clip %12 %13 | hints %14")
        .arg(t.m11())
        .arg(t.m12())
        .arg(t.m21())
        .arg(t.m22())
        .arg(t.dx())
        .arg(t.dy())
        .arg(p.opacity())
        .arg(p.pen().color().name(QColor::HexArgb))
        .arg(p.pen().widthF())
        .arg(p.brush().color().name(QColor::HexArgb))
        .arg(int(p.compositionMode()))
        .arg(p.hasClipping())
        .arg(p.clipBoundingRect().width())
        .arg(int(p.renderHints()));
}

TEST(PainterState, EveryEntryPointLeavesThePainterAsItFoundIt) {
    const QImage white = solid(Qt::white);
    const QImage sprite = solid(Qt::red, 8, 8);
    // Perspective and a clip transform are switched on so that drawing has transforms to set and
    // undo.
    Segment clip = freezeClip();
    clip.perspective = true;
    clip.clipTransform = ClipTransform{1.5, 0.1, 0};
    for (GraphicKind kind :
         {GraphicKind::ring, GraphicKind::teamRing, GraphicKind::arrow, GraphicKind::simpleArrow,
          GraphicKind::line, GraphicKind::space, GraphicKind::spotlight, GraphicKind::text, GraphicKind::name,
          GraphicKind::zoom, GraphicKind::playerGlow, GraphicKind::laserWall, GraphicKind::lineAndSpace,
          GraphicKind::qvrSpotlight, GraphicKind::openingTitle}) {
        Graphic g = material(kind, {{0.4, 0.4}, {0.6, 0.6}, {0.5, 0.5}});
        g.entranceEnabled = true;
        g.opacity = 0.7;
        clip.graphics = {g};
        QImage image = canvas();
        QPainter p(&image);
        // The painter gets values that differ from its defaults. Otherwise code that reset the
        // painter to defaults, instead of restoring it, would pass.
        p.translate(3, 4);
        p.setOpacity(0.9);
        p.setPen(QPen(Qt::blue, 2));
        p.setBrush(Qt::green);
        p.setClipRect(QRect(0, 0, 1000, 600));
        const QString before = stateOf(p);
        // Entrance time 0.1 lies inside both the 0.45 s and the 0.7 s entrance, so the state is
        // checked while a material is still popping in.
        Renderer::graphic(g, clip, p, 0.8, 0.5, 0.1, &sprite, 0.1);
        EXPECT_EQ(stateOf(p).toStdString(), before.toStdString()) << "graphic: " << rawValue(kind);
        Renderer::drawGraphic(g, clip, p, 0.8, 0.5, 0.1, &sprite);
        EXPECT_EQ(stateOf(p).toStdString(), before.toStdString()) << "drawGraphic: " << rawValue(kind);
        Renderer::FrameInputs in;
        in.base = &white;
        in.foreground = &sprite;
        in.localTime = 0.1;
        clip.playerMask = true;
        // The target is half the canvas size, so any scaling to fit it has to be undone as well.
        Renderer::draw(p, QSizeF(640, 360), clip, in);
        EXPECT_EQ(stateOf(p).toStdString(), before.toStdString()) << "draw: " << rawValue(kind);
    }
}

TEST(BadValues, NonFiniteMaterialsDrawNothingAcrossTheFrame) {
    const Segment clip = freezeClip();
    std::vector<Graphic> bad;
    for (GraphicKind kind : {GraphicKind::ring, GraphicKind::arrow, GraphicKind::space, GraphicKind::line,
                             GraphicKind::spotlight, GraphicKind::text, GraphicKind::simpleArrow}) {
        // Each material carries one kind of bad value, so a failure points at size, opacity or
        // points.
        Graphic nanSize = material(kind, {{0.4, 0.4}, {0.6, 0.6}});
        nanSize.size = nan;
        bad.push_back(nanSize);
        Graphic nanOpacity = material(kind, {{0.4, 0.4}, {0.6, 0.6}});
        nanOpacity.opacity = nan;
        bad.push_back(nanOpacity);
        Graphic infPoint = material(kind, {{inf, 0.4}, {0.6, nan}});
        bad.push_back(infPoint);
    }
    for (const Graphic& g : bad) {
        const QImage image = drawn([&](QPainter& p) {
            // The first call adds a NaN entrance time; the second gives NaN for the three plain
            // numbers.
            Renderer::graphic(g, clip, p, 1, 1, 1, nullptr, nan);
            Renderer::graphic(g, clip, p, nan, nan, nan, nullptr);
        });
        // Whatever is drawn stays local: the corners of the frame are untouched.
        for (const QPoint corner : {QPoint(2, 2), QPoint(1277, 2), QPoint(2, 717), QPoint(1277, 717)})
            EXPECT_EQ(image.pixel(corner), qRgb(0, 0, 0)) << rawValue(g.kind) << " " << g.size;
    }

    Segment broken = freezeClip();
    broken.clipTransform = ClipTransform{nan, inf, 0};
    broken.graphics = {material(GraphicKind::ring, {{0.5, 0.5}})};
    // No base image is set, so the demo pitch supplies the picture. The probe at (640, 700) is far
    // below the ring at (640, 360), so any colour there comes from the pitch.
    Renderer::FrameInputs in;
    in.localTime = nan;
    in.sourceFPS = nan;
    in.animationTime = inf;
    const QImage frame = render(broken, in);
    EXPECT_NE(frame.pixel(640, 700), qRgb(0, 0, 0)) << "the demo pitch is still drawn, untransformed";
}

// ---------------------------------------------------------------------------------------------
// Composition

TEST(Composition, MaterialsUnderPlayersAreCutWhereThePersonMaskIsOpaque) {
    const QImage white = solid(Qt::white);
    // The cut-out: one opaque blue player in the middle of the frame.
    QImage person = canvas(Qt::transparent);
    // The temporary painter ends with this statement, so the image is no longer being painted on
    // when the renderer reads it.
    QPainter(&person).fillRect(QRect(600, 300, 80, 120), Qt::blue);
    Segment clip = freezeClip();
    clip.playerMask = true;
    // The space covers the player completely, while the spotlight's hole is far away around (128,
    // 72). Both probes below are therefore darkened, and only the space is cut.
    clip.graphics = {solidSpace({0.3, 0.3}, {0.7, 0.7}), material(GraphicKind::spotlight, {{0.1, 0.1}})};
    Renderer::FrameInputs in;
    in.base = &white;
    in.foreground = &person;
    // One second is past the cross-fade and both entrance lengths, so materials stand at their
    // final strength.
    in.localTime = 1;
    const QImage frame = render(clip, in);
    // Spotlight darkens everything outside its hole by 0.55, the player included.
    const QColor player = frame.pixelColor(640, 360);
    // The base is white under the player, so red near 0 shows that on a freeze the cut-out itself
    // is painted there, not merely a hole cut in the space.
    EXPECT_NEAR(player.blue(), 255 * 0.45, 4) << "the space is hidden on the player, the spotlight is not";
    EXPECT_NEAR(player.red(), 0, 4);
    const QColor space = frame.pixelColor(450, 360);
    EXPECT_NEAR(space.red(), 255 * 0.45, 6);
    EXPECT_NEAR(space.blue(), 0, 6);

    clip.playerMask = false;
    EXPECT_NEAR(render(clip, in).pixelColor(640, 360).red(), 255 * 0.45, 6)
        << "no person mask: the space shows";
}

TEST(Composition, VideoClipsShowTrackedMaterialsOnlyAndCutThemUnderPlayers) {
    const QImage white = solid(Qt::white);
    QImage person = canvas(Qt::transparent);
    QPainter(&person).fillRect(QRect(600, 300, 80, 120), Qt::blue);
    Segment clip = videoClip();
    clip.playerMask = true;
    Graphic tracked = solidSpace({0.3, 0.3}, {0.7, 0.7});
    clip.graphics = {tracked};
    Renderer::FrameInputs in;
    in.base = &white;
    in.foreground = &person;
    // Frame 20 and 20 / 30 s name the same moment at 30 frames per second; the source frame is
    // what selects the ring's track sample further down.
    in.sourceFrame = 20;
    in.localTime = 20 / 30.0;
    EXPECT_EQ(render(clip, in).pixel(450, 360), qRgb(255, 0, 0)) << "an untracked space shows on video";

    // The ring's own point lies at y = 374.4, but its track will put it at y = 360. The probes
    // below are placed by the track, which must win.
    Graphic ring = material(GraphicKind::ring, {{0.5, 0.52}});
    ring.ringStyle = RingStyle::plain;
    clip.graphics = {ring};
    const QImage untracked = render(clip, in);
    EXPECT_EQ(channelDifference(untracked, white), 0) << "an untracked ring does not show on video";

    ring.ringTrack = stillTrack({0.5, 0.5}, 0, 40);
    clip.graphics = {ring};
    const QImage withRing = render(clip, in);
    // The plain ring is an ellipse 160 × 54 around the foot at (640, 360): its left and right
    // ends lie beside the player, its front and back over him.
    EXPECT_LT(qBlue(withRing.pixel(560, 360)), 200) << "the ring shows beside the player";
    // The base is white and the cut-out blue, so white here shows that on video the cut-out serves
    // only as a mask and the video picture itself stays visible.
    EXPECT_EQ(withRing.pixel(640, 360 + 27), qRgb(255, 255, 255)) << "cut where the player is";

    in.sourceFrame = 60; // past the track's end
    EXPECT_EQ(channelDifference(render(clip, in), white), 0);
}

TEST(Composition, ClipTransformZoomsThePictureButNotScreenMaterials) {
    // A green square at the centre of a black frame.
    QImage base = canvas(Qt::black);
    QPainter(&base).fillRect(QRect(620, 340, 40, 40), Qt::green);
    Segment clip = freezeClip();
    Renderer::FrameInputs in;
    in.base = &base;
    in.localTime = 1;
    // The square spans x 620 to 659, so x = 670 starts outside it. At scale 2 that pixel shows the
    // picture at 640 + 30 / 2 = 655, which is inside.
    EXPECT_EQ(render(clip, in).pixel(670, 360), qRgb(0, 0, 0));
    clip.clipTransform = ClipTransform{2, 0, 0};
    EXPECT_EQ(render(clip, in).pixel(670, 360), qRgb(0, 255, 0)) << "scale 2 magnifies about the centre";
    clip.clipTransform = ClipTransform{1, 0.25, 0};
    // The offset is a fraction of the frame: 0.25 × 1280 = 320 pixels to the right.
    EXPECT_EQ(render(clip, in).pixel(640 + 320, 360), qRgb(0, 255, 0)) << "x moves by a quarter of the width";

    // A text keeps its size and place; a ring moves with the picture.
    const QImage black = canvas(Qt::black);
    in.base = &black;
    Graphic text = material(GraphicKind::text, {{0.2, 0.2}});
    // Scale 2 moves this ring from (896, 504) to (1152, 648), still inside the frame, so the
    // difference comes from its move and not from its loss.
    Graphic ring = material(GraphicKind::ring, {{0.7, 0.7}});
    ring.ringStyle = RingStyle::plain;
    for (const Graphic& g : {text, ring}) {
        clip.graphics = {g};
        clip.clipTransform.reset();
        const QImage plain = render(clip, in);
        clip.clipTransform = ClipTransform{2, 0, 0};
        const QImage zoomed = render(clip, in);
        if (g.kind == GraphicKind::text)
            EXPECT_EQ(channelDifference(plain, zoomed), 0);
        else
            EXPECT_GT(channelDifference(plain, zoomed), 100);
    }
}

TEST(Composition, HiddenShowsOnlyThePicture) {
    Segment clip = freezeClip();
    clip.clipTransform = ClipTransform{1.5, 0, 0};
    Renderer::FrameInputs in;
    in.localTime = 1;
    in.sourceFrame = 150;
    // One reference serves both kinds of clip, because the source frame and the zoom stay the same
    // when the kind changes below.
    const QImage empty = render(clip, in);
    clip.graphics = {material(GraphicKind::spotlight, {{0.5, 0.5}}), solidSpace({0.1, 0.1}, {0.9, 0.9})};
    in.hidden = true;
    EXPECT_EQ(channelDifference(render(clip, in), empty), 0);
    clip.kind = Segment::Kind::video;
    EXPECT_EQ(channelDifference(render(clip, in), empty), 0);
    // The counter-check: with the same materials no longer hidden the frame must change, or the
    // two zero differences above would prove nothing.
    in.hidden = false;
    clip.kind = Segment::Kind::freeze;
    EXPECT_GT(channelDifference(render(clip, in), empty), 100);
}

TEST(Composition, ErasedPlayersStayErasedOverTheirCutOut) {
    const QImage white = solid(Qt::white);
    QImage person = canvas(Qt::transparent);
    QPainter(&person).fillRect(QRect(600, 300, 80, 120), Qt::blue);
    Segment clip = freezeClip();
    clip.playerMask = true;
    Graphic erase = material(GraphicKind::playerErase, {{0.46, 0.41}, {0.54, 0.59}, {0.5, 0.59}});
    erase.eraseOriginal = true;
    clip.graphics = {erase};
    PlayerGroundRepair::Patch patch;
    patch.image = solid(Qt::green, 100, 140);
    patch.mask = solid(Qt::white, 100, 140);
    // The patch is placed in canvas units and reaches 10 beyond the player's box on each side, so
    // the cut-out is covered completely.
    patch.rect = QRectF(590, 290, 100, 140);
    // Patches are found by the id of the erasing material. The inputs point at this map, so
    // clearing it below is enough to take the patch away.
    Renderer::RepairMap repairs{{erase.id, patch}};
    Renderer::FrameInputs in;
    in.base = &white;
    in.foreground = &person;
    in.repairs = &repairs;
    in.localTime = 1;
    // Green shows that the patch lies above the blue cut-out; painted beneath it, the player would
    // come back.
    EXPECT_EQ(render(clip, in).pixel(640, 360), qRgb(0, 255, 0));
    repairs.clear();
    EXPECT_EQ(render(clip, in).pixel(640, 360), qRgb(0, 0, 255)) << "without its patch the player shows";
}

// ---------------------------------------------------------------------------------------------
// The demo project

TEST(DemoFrame, TheFreezeStoryAddsAnArrowAndTwoSpacesToTheRing) {
    const Project demo = demoProject();
    // Builds the inputs for one story step at a local time, deriving the source frame and the
    // story-wide animation time from the demo project itself.
    const auto frameOf = [&](std::size_t index, double time) {
        const Segment& clip = demo.segments[index];
        Renderer::FrameInputs in;
        in.previous = demo.previousFreeze(index);
        in.localTime = time;
        in.sourceFrame = clip.sourceFrame(time, 30);
        in.sourceFPS = 30;
        in.animationTime = demo.storyTime(index, time);
        return render(clip, in);
    };
    const auto pitchAt = [](std::int64_t frame) {
        QImage image = canvas();
        QPainter p(&image);
        // Antialiasing is set by hand because this calls the pitch directly, and the result must
        // match a frame from Renderer::draw with a difference of 0.
        p.setRenderHint(QPainter::Antialiasing, true);
        Renderer::pitch(p, frame, true);
        return image;
    };
    const QImage pitchOnly = pitchAt(150);
    const auto differs = [](QRgb a, QRgb b) {
        return std::max(
            {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    const auto mostDifferentIn = [&](const QImage& image, QRect area) {
        int most = 0;
        // QRect's bottom and right are the last row and column inside it, hence the <= in both
        // loops.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                most = std::max(most, differs(image.pixel(x, y), pitchOnly.pixel(x, y)));
        return most;
    };
    // A point inside the rectangle space G4 (0.47…0.7 × 0.7…0.83) away from every player, and the
    // ring around player 3 at (0.42, 0.59).
    const QPoint inSpace(0.52 * 1280, 0.8 * 720);
    const QRect aroundRing(0.42 * 1280 - 80, 0.59 * 720 - 30, 160, 60);

    EXPECT_EQ(channelDifference(frameOf(0, 1), pitchAt(30)), 0) << "the opening video clip has no materials";
    const QImage ringStep = frameOf(1, 1);
    EXPECT_GT(mostDifferentIn(ringStep, aroundRing), 60) << "step 1 shows the ring";
    EXPECT_EQ(differs(ringStep.pixel(inSpace), pitchOnly.pixel(inSpace)), 0);
    // At time 0 the cross-fade progress is 0, so the additions are invisible and the probe must
    // equal the bare pitch.
    const QImage entering = frameOf(2, 0);
    EXPECT_EQ(differs(entering.pixel(inSpace), pitchOnly.pixel(inSpace)), 0)
        << "step 2 starts without its additions";
    const QImage full = frameOf(2, 1);
    EXPECT_GT(differs(full.pixel(inSpace), pitchOnly.pixel(inSpace)), 20) << "then the spaces are in";
    EXPECT_GT(mostDifferentIn(full, aroundRing), 60) << "the ring carries on";
    // The ring passes under player 3: his shirt stays as the pitch shows it.
    const QPoint shirt(0.42 * 1280 + 10 * std::sin(2 + 150 / 50.0), 0.59 * 720 - 12);
    EXPECT_EQ(differs(full.pixel(shirt), pitchOnly.pixel(shirt)), 0);
}

// ---------------------------------------------------------------------------------------------
// Titles' display times

TEST(TitleDisplayTime, FollowsTheTitleStartAndShowsAnEditedTitleAtItsFirstFrame) {
    Graphic title = material(GraphicKind::openingTitle, {{0.5, 0.5}});
    title.openingTitle = OpeningTitleSettings{};
    title.openingTitle->duration = 1.2;
    title.openingTitle->startFrame = 60;
    Segment video = videoClip();
    video.startFrame = 30;
    video.speed = 2;
    Segment freeze = freezeClip();
    freeze.hold = 1;
    // These stand for no title being edited and for this title being edited; only the second
    // brings in the first-frame rule.
    const std::optional<Uuid> none;
    const std::optional<Uuid> editing = title.id;

    // Video: starts (60 − 30) frames ÷ 30 fps ÷ speed 2 = 0.5 s into the clip.
    EXPECT_DOUBLE_EQ(Renderer::titleDisplayTime(title, video, 1.5, 30, none), 1.0);
    EXPECT_DOUBLE_EQ(Renderer::titleDisplayTime(title, video, 0.5, 30, none), 0.0);
    EXPECT_DOUBLE_EQ(Renderer::titleDisplayTime(title, video, 0.5, 30, editing), 0.6) << "min(1.2 ÷ 2, 0.9)";
    // Two frames after the start the first-frame rule no longer applies, so even the edited title
    // shows its real time.
    EXPECT_NEAR(Renderer::titleDisplayTime(title, video, 0.5 + 2 / 30.0, 30, editing), 2 / 30.0, 1e-12);
    EXPECT_DOUBLE_EQ(Renderer::titleDisplayTime(title, video, 0.5, 0, none), 0.5)
        << "no frame rate, no offset";

    // Freeze: from its local start time; on a title card without one, half the hold.
    title.openingTitle->localStartTime = 0.25;
    EXPECT_DOUBLE_EQ(Renderer::titleDisplayTime(title, freeze, 1, 30, none), 0.75);
    title.openingTitle->localStartTime.reset();
    // Half of 5 is 2.5, so from here on the 0.9 limit decides the edited title's time.
    title.openingTitle->duration = 5;
    EXPECT_DOUBLE_EQ(Renderer::titleDisplayTime(title, freeze, 0, 30, editing), 0.9);
    freeze.titleCard = true;
    // The title card's start at half the hold, 0.5 for a hold of 1, takes the place of 0.9.
    EXPECT_DOUBLE_EQ(Renderer::titleDisplayTime(title, freeze, 0, 30, editing), 0.5);

    // Spanning titles: their own time, with the same first-frame rule.
    RenderedTimelineTitle spanning{title, video.id, 0.01};
    EXPECT_DOUBLE_EQ(Renderer::timelineTitleDisplayTime(spanning, 30, none), 0.01);
    EXPECT_DOUBLE_EQ(Renderer::timelineTitleDisplayTime(spanning, 30, editing), 0.9);
    spanning.time = 0.5;
    EXPECT_DOUBLE_EQ(Renderer::timelineTitleDisplayTime(spanning, 30, editing), 0.5);
}

} // namespace renderer_test
} // namespace zb
