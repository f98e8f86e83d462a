// Materials under players: where a material says it draws, and the run of such materials cut by
// the players and laid on the frame, whichever way the frame is painted; where a frame's
// materials drew, as the composition tells its callers.
#include "render/Renderer.h"

#include "model/Model.h"
#include "render/PixelRows.h"
#include "support/TestPictures.h"
#include "titles/OpeningTitleRenderer.h"
#include "titles/OpeningTitleStyle.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace zb {
namespace under_players_test {

// The points replace those the graphic was made with. They are fractions of the canvas, not
// pixels: on the 1280 × 720 canvas {0.3, 0.6} lies at 384, 432.
Graphic material(GraphicKind kind, std::vector<Point> points, double size = 1) {
    Graphic g = Graphic::make(kind, size);
    g.points = std::move(points);
    return g;
}

// A freeze spans a single source frame, a video frames 0 to 299, just the frames for which
// stillTrack has samples. Give the two the same length if either changes.
Segment clipOf(Segment::Kind kind) {
    Segment s;
    s.id = Uuid::random();
    s.kind = kind;
    s.startFrame = 0;
    s.endFrame = kind == Segment::Kind::freeze ? 1 : 300;
    s.hold = 3;
    return s;
}

// The same point at each of 300 frames, so a material following the track stays where its own
// points put it and a test can tell its place without regard to the source frame. The requested
// end is the last sample's frame, not the count.
RingTrack stillTrack(Point at) {
    RingTrack track;
    for (std::int64_t f = 0; f < 300; ++f)
        track.samples.push_back({f, at, std::nullopt});
    track.requestedEnd = 299;
    return track;
}

// The smallest rectangle around the pixels whose alpha is not zero, grown one pixel at a time;
// even an alpha of 1 counts. An image with nothing painted gives an empty rectangle, which callers
// check for first.
QRect paintedBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        // Rows are read as QRgb, so the image must have 32 bits a pixel and a meaningful alpha; an
        // opaque format would count as painted all over.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x])) bounds |= QRect(x, y, 1, 1);
    }
    return bounds;
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b) {
    // Both go to one premultiplied format first, so that RGB32 and non-premultiplied images can be
    // compared channel by channel. An RGB32 pixel counts as alpha 255.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    // The walk follows the first image's size, so the second must be at least as large.
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i)
            largest = std::max({largest, std::abs(qRed(p[i]) - qRed(q[i])), std::abs(qGreen(p[i]) - qGreen(q[i])),
                                std::abs(qBlue(p[i]) - qBlue(q[i])), std::abs(qAlpha(p[i]) - qAlpha(q[i]))});
    }
    return largest;
}

// Every pixel a material paints lies within the extent it tells, at the canvas's own size and
// scaled up for a 1080p export, whatever its style, size, direction, time and reveal.
TEST(MaterialExtent, HoldsEveryPaintedPixel) {
    // Each material carries a label, which is what tells a failing one apart, as all of them run
    // through the same loop below.
    std::vector<std::pair<std::string, Graphic>> materials;
    const auto add = [&](std::string what, Graphic g) { materials.emplace_back(std::move(what), std::move(g)); };

    Graphic ellipse = material(GraphicKind::space, {{0.55, 0.4}, {0.85, 0.7}}, 2);
    ellipse.spaceShape = SpaceShape::ellipse;
    ellipse.opacity = 0.8;
    add("ellipse space", ellipse);
    add("polygon space", material(GraphicKind::space, {{0.1, 0.1}, {0.3, 0.15}, {0.2, 0.4}}));
    Graphic line = material(GraphicKind::line, {{0.1, 0.8}, {0.4, 0.7}, {0.6, 0.75}}, 1.5);
    line.linePattern = LinePattern::shortDash;
    line.arrowEnd = ArrowEnd::triangle;
    line.headSize = 30;
    add("dashed line with a head", line);
    // One size below 1 and one well above it, with heads set at both ends of the range, since an
    // extent computed for size 1 alone would fail at 3.
    for (const double size : {0.5, 3.0}) {
        Graphic arrow = material(GraphicKind::simpleArrow, {{0.45, 0.45}, {0.2, 0.3}}, size);
        arrow.arrowStart = ArrowEnd::circle;
        arrow.headSize = 40;
        add("simple arrow " + std::to_string(size), arrow);
    }
    for (const double size : {0.5, 1.0, 2.5})
        add("rotating ring " + std::to_string(size), material(GraphicKind::ring, {{0.5, 0.6}}, size));
    Graphic plain = material(GraphicKind::ring, {{0.3, 0.3}}, 1.7);
    plain.ringStyle = RingStyle::plain;
    plain.rotation = 37;
    add("plain ring", plain);
    // Three styles, two sizes and three directions make 18 arrows: one nearly level to the right,
    // one steeply down and one straight to the left. An extent that assumes the start lies left of
    // or above the end fails on one of them.
    for (const ArrowStyle style : {ArrowStyle::passing, ArrowStyle::flowing, ArrowStyle::drawPass})
        for (const double size : {0.5, 2.0})
            for (const auto& [from, to] : {std::pair<Point, Point>{{0.3, 0.6}, {0.5, 0.55}},
                                          std::pair<Point, Point>{{0.7, 0.2}, {0.62, 0.8}},
                                          std::pair<Point, Point>{{0.8, 0.5}, {0.2, 0.5}}}) {
                Graphic arrow = material(GraphicKind::arrow, {from, to}, size);
                arrow.arrowStyle = style;
                // The label gives only the start's x, which is enough while the three starts
                // differ in it (0.3, 0.7 and 0.8).
                add("moving arrow " + std::to_string(static_cast<int>(style)) + " " + std::to_string(size) +
                        " from " + std::to_string(from.x),
                    arrow);
            }

    for (const NameStyle style : {NameStyle::tag, NameStyle::callout, NameStyle::portrait, NameStyle::card})
        for (const double size : {0.6, 1.8}) {
            Graphic name = material(GraphicKind::name, {{0.45, 0.5}}, size);
            name.text = "No. 10 Press high, a name longer than its panel";
            name.nameStyle = style;
            add("name callout " + std::to_string(static_cast<int>(style)) + " " + std::to_string(size), name);
        }

    // One freeze serves all the materials; the time is handed to the calls separately, so it does
    // not depend on the clip's length.
    const Segment clip = clipOf(Segment::Kind::freeze);
    for (const auto& [what, g] : materials)
        for (const double time : {0.3, 2.7})
            for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
                // Asked in canvas units and with the same time and final argument as the painting
                // below. If the two calls differed, the extent would belong to another moment than
                // the pixels.
                const auto extent = Renderer::extent(g, clip, time, 10.0);
                // Fatal, because the value is dereferenced below; a material without an extent
                // stops the whole test.
                ASSERT_TRUE(extent) << what;
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                // Painting goes on in canvas units; at 1920 × 1080 both axes scale by 1.5, and the
                // painter's transform then also serves to map the extent.
                painter.scale(size.width() / Renderer::canvasWidth, size.height() / Renderer::canvasHeight);
                // toAlignedRect rounds outwards, so pixels the extent covers only in part are
                // allowed. An edge at 100.5 on the canvas falls at 150.75 in the 1080p image, and
                // pixel 150 counts as inside.
                const QRect allowed = painter.deviceTransform().mapRect(*extent).toAlignedRect();
                Renderer::graphic(g, clip, painter, 1, 1, time, nullptr, 10.0);
                // The painting is finished before the pixels are read.
                painter.end();
                const QRect painted = paintedBounds(image);
                // A material that painted nothing could not show that its extent is right, so an
                // empty picture is a failure in itself.
                ASSERT_FALSE(painted.isEmpty()) << what;
                EXPECT_TRUE(allowed.contains(painted))
                    << what << " at " << size.width() << " t=" << time << ": painted " << painted.x() << ","
                    << painted.y() << " " << painted.width() << "x" << painted.height() << " outside "
                    << allowed.x() << "," << allowed.y() << " " << allowed.width() << "x" << allowed.height();
            }

    // A ring popping in grows past its size; kinds drawn by their own effects say nothing.
    Graphic popping = material(GraphicKind::ring, {{0.5, 0.5}});
    popping.entranceEnabled = true;
    // No value means that the extent is not told, which a caller must not take for empty: the
    // eraser further down has an extent, an empty one, and so draws nothing of its own.
    EXPECT_FALSE(Renderer::extent(popping, clip, 0.1, 0.1));
    EXPECT_TRUE(Renderer::extent(popping, clip, 5, 5));
    EXPECT_FALSE(Renderer::extent(material(GraphicKind::laserWall, {{0.2, 0.2}, {0.4, 0.4}}), clip, 1));
    EXPECT_TRUE(Renderer::extent(material(GraphicKind::playerErase, {{0.2, 0.2}}), clip, 1)->isEmpty());
}

// Titles and image materials, drawn by the frame composition itself, likewise: every title
// style through its entrance, hold and exit, at any size and anchor, with long texts; images
// turned and keyed.
TEST(MaterialExtent, TitlesAndImagesHoldEveryPaintedPixel) {
    std::vector<std::pair<std::string, Graphic>> materials;
    OpeningTitleSettings settings;
    // The times drawn below, 0.1 to 9.8, lie within these 10 seconds, and 10.5 in the last checks
    // lies past them. They must move together.
    settings.duration = 10;
    // The styles come from the enum's own table, so a style added there is tested without a change
    // here.
    for (const auto& [style, name] : EnumStrings<OpeningTitleStyle>::table)
        for (const double size : {0.6, 1.8}) {
            settings.style = style;
            settings.subtitle = "守備から攻撃へ、速い切り替えで相手の背後を突く長い副題";
            settings.accentRGB = defaultAccent(style);
            Graphic title = material(GraphicKind::openingTitle, {}, size);
            // The small title takes the long text and the large one the short: 0.6 gets the text
            // too long for its box, 1.8 gets "MATCH DAY".
            title.text = size < 1 ? "MATCH DAY 守備→攻撃 A VERY LONG TITLE FOR ITS BOX" : "MATCH DAY";
            title.openingTitle = settings;
            materials.emplace_back(std::string(name) + " " + std::to_string(size), title);
        }
    // From here on the settings stay neon without a subtitle; the anchored titles, the small ones
    // and the images below all use them.
    settings.style = OpeningTitleStyle::neon;
    settings.subtitle.clear();
    // The titles above have no point at all; these two are given one, at the centre and low on the
    // left, so the extent has to follow the anchor.
    for (const Point anchor : {Point{0.5, 0.5}, Point{0.2, 0.85}}) {
        Graphic title = material(GraphicKind::openingTitle, {anchor});
        title.text = "MATCH DAY 守備→攻撃";
        title.openingTitle = settings;
        materials.emplace_back("neon at " + std::to_string(anchor.x), title);
    }
    // Small: the frame's glow spreads as far in pixels whatever the title's size.
    for (const double size : {0.1, 0.25}) {
        Graphic title = material(GraphicKind::openingTitle, {{0.5, 0.5}}, size);
        title.text = "MATCH DAY";
        title.openingTitle = settings;
        materials.emplace_back("small neon " + std::to_string(size), title);
    }
    const QByteArray png = test::pngBytes(test::markedPicture({400, 260}));
    for (const ImageComposite blend : {ImageComposite::normal, ImageComposite::multiply})
        for (const double rotation : {0.0, 33.0, -100.0}) {
            // An image travels as a title graphic with an image material set on it, so it goes
            // through the same extent and draw calls as the titles.
            Graphic image = material(GraphicKind::openingTitle, {{0.5, 0.5}});
            image.text = "crest.png";
            image.openingTitle = settings;
            image.openingTitle->animationEnabled = false;
            ImageMaterial picture;
            picture.png = Blob(std::vector<std::uint8_t>(png.begin(), png.end()));
            picture.width = 400;
            picture.height = 260;
            picture.blend = blend;
            // The second key differs in place, in its third value and by 40 in rotation (33
            // becomes 73, -100 becomes -60), so an extent taken from the first key alone would not
            // hold at the later times.
            picture.keys = {{0, {0.75, 0.3}, 0.3, rotation}, {10, {0.2, 0.7}, 0.8, rotation + 40}};
            image.imageMaterial = picture;
            materials.emplace_back("image " + std::to_string(static_cast<int>(blend)) + " turned " +
                                       std::to_string(rotation),
                                   image);
        }

    for (const auto& [what, g] : materials)
        for (const double time : {0.1, 0.4, 5.0, 9.8})
            for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
                // Unlike Renderer::extent this takes no clip: the graphic's own settings and the
                // time are enough.
                const auto extent = OpeningTitleRenderer::extent(g, time);
                ASSERT_TRUE(extent) << what;
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.scale(size.width() / Renderer::canvasWidth, size.height() / Renderer::canvasHeight);
                const QRect allowed = painter.deviceTransform().mapRect(*extent).toAlignedRect();
                // Drawn itself: a held title's kept layer holds only what lies within its box.
                const OpeningTitleRenderer::TextRegionCallback drawnItself =
                    [](const QRectF&, bool, const QFont&, const QColor&) {};
                OpeningTitleRenderer::draw(painter, g, time, 1, &drawnItself);
                painter.end();
                const QRect painted = paintedBounds(image);
                // This holds at each of the four times, so even at 0.1 and at 9.8, early in the
                // entrance and near the end, at least one pixel must have some alpha.
                ASSERT_FALSE(painted.isEmpty()) << what << " t=" << time;
                EXPECT_TRUE(allowed.contains(painted))
                    << what << " at " << size.width() << " t=" << time << ": painted " << painted.x() << ","
                    << painted.y() << " " << painted.width() << "x" << painted.height() << " outside "
                    << allowed.x() << "," << allowed.y() << " " << allowed.width() << "x" << allowed.height();
            }

    // Nothing drawn past the title's end; a timeline text does not tell its reach.
    EXPECT_TRUE(OpeningTitleRenderer::extent(materials.front().second, 10.5)->isEmpty());
    // The last material is an image with its animation off; it ends with the duration all the
    // same.
    EXPECT_TRUE(OpeningTitleRenderer::extent(materials.back().second, 10.5)->isEmpty());
    // At 5 seconds this very title told its extent in the loop above; only the timeline text set
    // on the copy makes the difference.
    Graphic text = materials.front().second;
    text.timelineText = OverlayMotion{};
    EXPECT_FALSE(OpeningTitleRenderer::extent(text, 5));
}

// Where a video frame's materials drew, as the composition tells it: every pixel outside shows
// the picture as laid, darkened by the frame's darkness where that falls, exactly. With players in
// front (the spotlight's darkness laid with the picture) and without (laid in its turn), at the
// canvas's size and at 1080p.
TEST(DrawnArea, EveryPixelOutsideShowsThePictureAsLaid) {
    const QByteArray png = test::pngBytes(test::markedPicture({400, 260}));
    // Seven materials of different kinds, identical for both cases; only the player mask differs.
    // The tracks stand still at the materials' own points, so the drawing is the same at any
    // source frame from 0 to 299.
    const auto videoClip = [&](bool players) {
        Segment video = clipOf(Segment::Kind::video);
        video.playerMask = players;
        Graphic ring = material(GraphicKind::ring, {{0.3, 0.6}});
        ring.ringTrack = stillTrack({0.3, 0.6});
        Graphic arrow = material(GraphicKind::arrow, {{0.3, 0.6}, {0.5, 0.55}});
        arrow.ringTrack = stillTrack({0.3, 0.6});
        // The arrow's start follows its ring track and its end this one, so both ends are tracked
        // and both keep to the points given.
        arrow.teamTracks = std::vector<RingTrack>{stillTrack({0.5, 0.55})};
        Graphic space = material(GraphicKind::space, {{0.55, 0.4}, {0.85, 0.7}});
        space.opacity = 0.8;
        Graphic spotlight = material(GraphicKind::spotlight, {{0.7, 0.65}});
        spotlight.ringTrack = stillTrack({0.7, 0.65});
        Graphic name = material(GraphicKind::name, {{0.45, 0.3}});
        name.text = "No. 10 Press high";
        name.ringTrack = stillTrack({0.45, 0.3});
        OpeningTitleSettings settings;
        settings.style = OpeningTitleStyle::neon;
        settings.duration = 10;
        Graphic title = material(GraphicKind::openingTitle, {{0.5, 0.5}}, 0.5);
        title.text = "MATCH DAY";
        title.openingTitle = settings;
        Graphic crest = material(GraphicKind::openingTitle, {{0.5, 0.5}});
        crest.openingTitle = settings;
        crest.openingTitle->animationEnabled = false;
        ImageMaterial picture;
        picture.png = Blob(std::vector<std::uint8_t>(png.begin(), png.end()));
        picture.width = 400;
        picture.height = 260;
        // Multiplying mixes the crest with the picture under it, so its pixels differ from the
        // picture as laid and have to be in the told area like any others.
        picture.blend = ImageComposite::multiply;
        picture.keys = {{0, {0.8, 0.2}, 0.3, 10}, {10, {0.8, 0.25}, 0.4, 40}};
        crest.imageMaterial = picture;
        video.graphics = {ring, arrow, space, spotlight, name, title, crest};
        return video;
    };
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)})
        for (const bool players : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width()) + (players ? " players in front" : " no players"));
            QImage base(size, QImage::Format_ARGB32_Premultiplied);
            // The lowest bit of x ^ y flips with each step sideways or down, so adjacent pixels in
            // a row or column never share a colour and a picture laid one pixel off is noticed.
            for (int y = 0; y < base.height(); ++y)
                for (int x = 0; x < base.width(); ++x)
                    base.setPixel(x, y, qRgb(x * 255 / base.width(), y * 255 / base.height(), (x ^ y) & 255));
            QImage foreground(size, QImage::Format_ARGB32_Premultiplied);
            foreground.fill(Qt::transparent);
            {
                // The inner block ends the painter before the image is handed to the composition.
                QPainter p(&foreground);
                p.scale(size.width() / Renderer::canvasWidth, size.height() / Renderer::canvasHeight);
                p.setBrush(QColor(20, 40, 200));
                p.setPen(Qt::NoPen);
                p.drawEllipse(QRectF(370, 380, 40, 90)); // over the ring
            }
            const Segment video = videoClip(players);
            // Not filled beforehand, so its pixels are undefined until drawn; comparing the pixels
            // outside the area also shows that the composition wrote them.
            QImage frame(size, QImage::Format_ARGB32_Premultiplied);
            // The composition writes these two through the pointers set below. They have to
            // outlive each draw with these inputs, including the ones at the end of this loop.
            std::optional<PixelRows::Darkness> darkness;
            std::optional<QRegion> area;
            Renderer::FrameInputs inputs;
            inputs.localTime = 2;
            inputs.sourceFrame = 60;
            inputs.base = &base;
            if (players) inputs.foreground = &foreground;
            inputs.frameDarkness = &darkness;
            inputs.drawnArea = &area;
            {
                QPainter painter(&frame);
                Renderer::draw(painter, QSizeF(size), video, inputs);
            }
            // Both are dereferenced below, so a missing one ends the test here.
            ASSERT_TRUE(darkness);
            ASSERT_TRUE(area);
            // The materials drew, but over well under the whole frame.
            EXPECT_FALSE(area->isEmpty());
            // A region's rectangles do not overlap, so their clipped sizes add up to the covered
            // area. At 1280 × 720 the bound is 737,280 of 921,600 pixels; an area of the whole
            // frame would be true but useless.
            double covered = 0;
            for (const QRect& r : *area)
                covered += double((r & frame.rect()).width()) * (r & frame.rect()).height();
            EXPECT_LT(covered, 0.8 * size.width() * size.height());
            std::vector<QRgb> laid(std::size_t(size.width()));
            int outside = 0, wrong = 0;
            for (int y = 0; y < size.height(); ++y) {
                // The expected row is the base laid over black with the darkness the composition
                // reported. The comparison has no tolerance, so the composition must round exactly
                // as this function does.
                PixelRows::layOverBlack(reinterpret_cast<const QRgb*>(base.constScanLine(y)), laid.data(), 0,
                                        size.width(), y, &*darkness);
                const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
                for (int x = 0; x < size.width(); ++x) {
                    // Inside the area a material may have changed the pixel or left it alone;
                    // either is allowed, so nothing is checked there.
                    if (area->contains(QPoint(x, y))) continue;
                    ++outside;
                    if (row[x] != laid[std::size_t(x)]) ++wrong;
                }
            }
            // Without this the next check would pass with no pixel compared.
            EXPECT_GT(outside, 0);
            EXPECT_EQ(wrong, 0);

            // A trail lies anywhere along its track, a colour spot on the picture itself.
            for (const GraphicKind kind : {GraphicKind::ring, GraphicKind::colorSpot}) {
                // A copy of the clip with one more material on top: that one alone must turn a
                // known area into an unknown one.
                Segment other = video;
                Graphic g = material(kind, {{0.4, 0.4}});
                g.ringTrack = stillTrack({0.4, 0.4});
                if (kind == GraphicKind::ring) g.trailEnabled = true;
                other.graphics.push_back(g);
                QPainter painter(&frame);
                // The area still holds the first draw's value when this runs for the ring, so the
                // composition has to clear it, not merely leave it unset.
                Renderer::draw(painter, QSizeF(size), other, inputs);
                EXPECT_FALSE(area) << static_cast<int>(kind);
            }
        }
}

// A frame with materials under a soft-edged player, painted on the usual premultiplied image
// (where the cut run is laid on the pixels directly), on an opaque RGB32 image (likewise) and
// on a non-premultiplied image (through the painter): the same picture.
TEST(UnderPlayers, LaidDirectlyAsThroughThePainter) {
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        QImage base(size, QImage::Format_ARGB32_Premultiplied);
        // Opaque, with red rising to the right and green downwards, so the colour expected at a
        // point can be read from the base itself.
        for (int y = 0; y < base.height(); ++y)
            for (int x = 0; x < base.width(); ++x)
                base.setPixel(x, y, qRgb(x * 255 / base.width(), y * 255 / base.height(), 90));
        QImage player(size, QImage::Format_ARGB32_Premultiplied);
        player.fill(Qt::transparent);
        {
            QPainter p(&player);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(size.width() / Renderer::canvasWidth, size.height() / Renderer::canvasHeight);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(20, 40, 200));
            p.drawEllipse(QRectF(590, 330, 70, 150)); // over the ring and the arrow's start
            // The second player is half transparent and stands over the arrow's end at 384, 396,
            // so the cut is tested with partial coverage across a whole shape and not only along a
            // soft edge.
            p.setBrush(QColor(200, 40, 20, 128));
            p.drawEllipse(QRectF(360, 380, 60, 90));
        }

        Segment video = clipOf(Segment::Kind::video);
        video.playerMask = true;
        Graphic ring = material(GraphicKind::ring, {{0.5, 0.6}});
        ring.ringTrack = stillTrack({0.5, 0.6});
        Graphic arrow = material(GraphicKind::arrow, {{0.5, 0.6}, {0.3, 0.55}});
        arrow.ringTrack = stillTrack({0.5, 0.6});
        arrow.teamTracks = std::vector<RingTrack>{stillTrack({0.3, 0.55})};
        Graphic space = material(GraphicKind::space, {{0.25, 0.5}, {0.55, 0.75}});
        space.spaceShape = SpaceShape::ellipse;
        // The spotlight's darkness is laid with the picture, the run before it shaded to match;
        // a callout before it (drawn on the frame, not under players) keeps the darkness over all.
        Graphic spotlight = material(GraphicKind::spotlight, {{0.5, 0.6}});
        spotlight.ringTrack = stillTrack({0.5, 0.6});
        // The same ring comes before and after the spotlight, so there are materials under players
        // on both sides of the darkness.
        video.graphics = {ring, arrow, space, spotlight, ring};
        Segment calledOut = video;
        Graphic name = material(GraphicKind::name, {{0.3, 0.55}});
        name.ringTrack = stillTrack({0.3, 0.55});
        name.text = "No. 7";
        // The callout lands second, between the ring and the arrow, and so breaks the run of
        // materials that precedes the spotlight.
        calledOut.graphics.insert(calledOut.graphics.begin() + 1, name);

        // No spotlight here, so nothing darkens the freeze; its materials need no tracks either.
        Segment freeze = clipOf(Segment::Kind::freeze);
        freeze.playerMask = true;
        Graphic line = material(GraphicKind::line, {{0.2, 0.6}, {0.6, 0.6}});
        line.opacity = 0.7;
        freeze.graphics = {space, material(GraphicKind::ring, {{0.5, 0.6}}), line};

        for (const Segment& clip : {video, calledOut, freeze}) {
            Renderer::FrameInputs in;
            in.base = &base;
            in.foreground = &player;
            in.sourceFrame = 12;
            in.localTime = 2;
            in.animationTime = 2;
            const auto render = [&](QImage::Format format) {
                QImage image(size, format);
                // All three images start as opaque black, so what they show in the end differs
                // only by the way of painting.
                image.fill(Qt::black);
                QPainter painter(&image);
                Renderer::draw(painter, QSizeF(size), clip, in);
                return image;
            };
            const QImage direct = render(QImage::Format_ARGB32_Premultiplied);
            const QImage opaque = render(QImage::Format_RGB32);
            const QImage throughPainter = render(QImage::Format_ARGB32);
            const std::string what = std::string(clip.kind == Segment::Kind::video ? "video" : "freeze") + " at " +
                                     std::to_string(size.width());
            // The ways round at different steps, and the non-premultiplied image is converted once
            // more for the comparison; 2 levels allow for that.
            EXPECT_LE(largestDifference(direct, throughPainter), 2) << what;
            EXPECT_LE(largestDifference(opaque, throughPainter), 2) << what;
            // The ring is hidden where the opaque player stands: the picture shows there (on
            // a freeze, with the player's cut-out laid over it).
            const double k = size.width() / Renderer::canvasWidth;
            // The canvas point 625, 433 lies well inside the opaque ellipse, away from its soft
            // edge, and close to the ring's centre at 640, 432. At 1080p it becomes pixel 937,
            // 649.
            const QPoint onPlayer(static_cast<int>(625 * k), static_cast<int>(433 * k));
            if (clip.kind == Segment::Kind::freeze) {
                EXPECT_EQ(direct.pixel(onPlayer), player.pixel(onPlayer) | 0xff000000u) << what;
                // The remaining checks concern the spotlight, which only the two video clips have.
                continue;
            }
            // On video the ring is hidden there too, and the player stands in the spotlight's
            // hole; away from it the picture is darkened once, by 0.55.
            EXPECT_EQ(direct.pixel(onPlayer), base.pixel(onPlayer)) << what;
            // Up on the right, far from the materials and both players, so only the darkness can
            // have changed this pixel.
            const QPoint away(static_cast<int>(1100 * k), static_cast<int>(100 * k));
            // 115 of 255 is the 0.45 that a darkness of 0.55 leaves, rounded to the nearest level.
            // Red here is 219 at 1280 × 720, which gives 99; darkened twice it would be 45, far
            // outside the 1 level allowed.
            const auto darkened = [](int v) { return (v * 115 + 127) / 255; };
            const QRgb under = base.pixel(away), shown = direct.pixel(away);
            EXPECT_LE(std::abs(qRed(shown) - darkened(qRed(under))), 1) << what;
            EXPECT_LE(std::abs(qGreen(shown) - darkened(qGreen(under))), 1) << what;
        }
    }
}

// A freeze keeps its protection mask, and its picture with the players over it, from frame to
// frame; an edit of what protects the players, or new pixels of the cut-out, must still show on
// the next frame.
TEST(UnderPlayers, FreezeMaskFollowsItsMakings) {
    QImage base(1280, 720, QImage::Format_ARGB32_Premultiplied);
    base.fill(Qt::white);
    QImage player(1280, 720, QImage::Format_ARGB32_Premultiplied);
    // Fully transparent at first, so the cut-out protects nothing and the space shows whole until
    // the edits below.
    player.fill(Qt::transparent);
    Segment clip = clipOf(Segment::Kind::freeze);
    clip.playerMask = true;
    // Solid, fully opaque red over the middle of a white picture: the middle is pure red when
    // unprotected, and any protection there shows at once.
    Graphic space = material(GraphicKind::space, {{0.3, 0.3}, {0.7, 0.7}});
    space.spaceShape = SpaceShape::rectangle;
    space.spaceSolid = true;
    space.spaceFillOpacity = 1;
    space.spaceFillRGB = RGB{1, 0, 0};
    clip.graphics = {space};
    Renderer::FrameInputs in;
    in.base = &base;
    in.foreground = &player;
    in.localTime = 2;
    // Renders with the clip and inputs as they stand at the call, into a new image each time.
    // Whatever carries over from one call to the next is therefore kept by the renderer, not by
    // this test.
    const auto frame = [&] {
        QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        Renderer::draw(painter, QSizeF(1280, 720), clip, in);
        painter.end();
        return image;
    };
    // Each call renders a frame, so the order of the checks matters: each one follows the state
    // the one before has left behind.
    const auto red = [&](QPoint at) { return frame().pixel(at) == qRgb(255, 0, 0); };
    const QPoint middle(640, 360);
    EXPECT_TRUE(red(middle));
    EXPECT_TRUE(red(middle)) << "the kept mask";

    // The stroke runs from 512 to 768 at height 360, straight through the middle point.
    clip.protectionStrokes = std::vector<ProtectionStroke>{
        {{{0.4, 0.5}, {0.6, 0.5}}, 40, ProtectionStroke::Mode::restore}};
    EXPECT_FALSE(red(middle)) << "a stroke protects the middle";
    // Taking the stroke away has to bring the red back; a mask kept from the frame before would
    // still hide it.
    clip.protectionStrokes.reset();
    EXPECT_TRUE(red(middle));

    // The two points span 576 to 704 by 324 to 396, around the middle.
    clip.protectedPlayers = std::vector<std::vector<Point>>{{{0.45, 0.45}, {0.55, 0.55}}};
    EXPECT_FALSE(red(middle)) << "a protected player";
    clip.protectedPlayers.reset();

    // The pixels change while the inputs keep pointing to the same image, so the address alone
    // cannot tell the renderer that its kept mask and picture are out of date. The temporary
    // painter ends with this statement, before the next frame is drawn.
    QPainter(&player).fillRect(QRect(600, 320, 80, 80), Qt::blue);
    EXPECT_EQ(frame().pixel(middle), qRgb(0, 0, 255)) << "the cut-out's new pixels, over the space";
    // A copy with equal pixels but its own storage: changing to it must not change the picture.
    const QImage other = player.copy();
    in.foreground = &other;
    EXPECT_EQ(frame().pixel(middle), qRgb(0, 0, 255)) << "another cut-out alike";
    // With the cut-out gone, neither its blue nor the protection it gave may remain from the
    // frames before.
    in.foreground = nullptr;
    EXPECT_TRUE(red(middle)) << "no cut-out";
}

} // namespace under_players_test
} // namespace zb
