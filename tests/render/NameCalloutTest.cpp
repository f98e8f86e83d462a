/*
 * Checks how a player's name is laid out and painted in its four styles, and how portrait pictures
 * are decoded and cached. The layout tests compare rectangles with numbers worked out in canvas
 * units, from the player's anchor through the offset to the box, its parts and the leader line.
 * The drawing tests take positions from that same layout, paint offscreen and sample pixels there,
 * so a moved box does not break them. Portraits come from PNG data encoded in memory, and since
 * their cache is shared, tests that count its entries or bytes empty it first.
 */
#include "render/NameCallout.h"
#include "support/TestPictures.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "render/Renderer.h"
#include "render/RendererGeometry.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace zb {
namespace name_callout_test {

// The anchor sits in the middle of the picture, so at ordinary sizes the default places have room
// and no edge correction interferes. Tests about edges replace the point afterwards.
Graphic nameGraphic(NameStyle style, std::string text = "Kai", double size = 1) {
    Graphic g = Graphic::make(GraphicKind::name, size);
    g.points = {{0.5, 0.5}}; // anchor (640, 360)
    g.text = std::move(text);
    g.nameStyle = style;
    return g;
}

// Perspective is switched off explicitly, so an anchor of {0.5, 0.5} lands on (640, 360) whatever
// the segment's default pitch is.
Segment plainSegment() {
    Segment segment;
    segment.perspective = false;
    return segment;
}

// A new QImage holds uninitialised pixels, so without the fill the checks for untouched areas
// would read random alpha.
QImage blankCanvas() {
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Runs the whole path from graphic to pixels. The painter is ended before the image is handed
// back, so no painting is pending when the tests read it.
QImage drawn(const Graphic& graphic, const Segment& segment = plainSegment()) {
    QImage image = blankCanvas();
    QPainter painter(&image);
    NameCalloutRenderer::draw(painter, graphic, segment);
    painter.end();
    return image;
}

// Looks at alpha alone, since a premultiplied pixel with alpha 0 carries no colour. Reading rows
// as QRgb requires a 32-bit ARGB image, which blankCanvas provides.
bool isBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0) return false;
    }
    return true;
}

::testing::AssertionResult near(const QImage& image, QPointF at, QColor expected, int tolerance = 8) {
    // The position is cut to whole pixels, so 591.5 reads column 591. pixelColor undoes the
    // premultiplication, so expected colours here are plain ones with their alpha beside them; the
    // tolerance takes up the rounding this causes.
    const QColor got = image.pixelColor(static_cast<int>(at.x()), static_cast<int>(at.y()));
    const int d =
        std::max({std::abs(got.red() - expected.red()), std::abs(got.green() - expected.green()),
                  std::abs(got.blue() - expected.blue()), std::abs(got.alpha() - expected.alpha())});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << at.x() << ", " << at.y() << ") is " << got.name(QColor::HexArgb).toStdString()
           << ", expected " << expected.name(QColor::HexArgb).toStdString();
}

// Channels run from 0 to 1. The casts make the narrowing from double to float explicit.
QColor rgba(double r, double g, double b, double a) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(a));
}

void expectRect(const QRectF& got, const QRectF& want, const char* what) {
    EXPECT_NEAR(got.x(), want.x(), 1e-9) << what;
    EXPECT_NEAR(got.y(), want.y(), 1e-9) << what;
    EXPECT_NEAR(got.width(), want.width(), 1e-9) << what;
    EXPECT_NEAR(got.height(), want.height(), 1e-9) << what;
}

// Encodes in memory, so the tests need no picture files. The bytes are copied into the Blob, which
// does not depend on the buffer afterwards.
Blob png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// One flat colour keeps the encoded data small even for large pictures, which lets the cache tests
// build many portraits cheaply.
Blob solidPNG(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return png(image);
}

// ---------------------------------------------------------------------------------------------
// Metadata and offsets

TEST(NameCalloutGeometry, MetadataLineDropsBlankPartsAndTrims) {
    // Absent, empty and blank are separate inputs, yet all three must drop their part. The
    // separator appears only between two parts that remain, and a blank number must not leave a
    // lone "#".
    struct Case {
        std::optional<std::string> number, team;
        std::string expected;
    };
    const Case cases[] = {
        {"10", "Blue", "#10  ·  Blue"},   {"7", "  Red \n", "#7  ·  Red"},
        {"  ", std::nullopt, ""},         {"", "", ""},
        {std::nullopt, "Blue", "Blue"},   {"9", std::nullopt, "#9"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        Graphic g = nameGraphic(NameStyle::callout);
        g.playerNumber = c.number;
        g.playerTeam = c.team;
        EXPECT_EQ(NameCalloutGeometry::metadata(g), c.expected)
            << c.number.value_or("-") << " / " << c.team.value_or("-");
    }
}

// An attached tag sits above the player by half its plate height plus a lift. At size 2 that is 17
// · 2 + 70 = 104 units; the lift is not scaled by the size. The result is a fraction of the
// picture's height, negative because y grows downwards.
TEST(NameCalloutGeometry, OffsetAndDetachment) {
    Graphic tag = nameGraphic(NameStyle::tag, "Kai", 2);
    tag.nameStyle.reset(); // absent means tag
    EXPECT_FALSE(NameCalloutGeometry::isDetached(tag));
    EXPECT_DOUBLE_EQ(NameCalloutGeometry::offset(tag).y, -(34.0 + 70) / 720);
    tag.nameLift = 10;
    EXPECT_DOUBLE_EQ(NameCalloutGeometry::offset(tag).y, -(34.0 + 10) / 720);
    // A stored offset detaches the tag and replaces the computed place altogether, so the lift of
    // 10 no longer counts.
    tag.nameOffset = Point{0.1, 0.05};
    EXPECT_TRUE(NameCalloutGeometry::isDetached(tag));
    EXPECT_EQ(NameCalloutGeometry::offset(tag), (Point{0.1, 0.05}));

    // The other styles are detached even without a stored offset and then use this default, up and
    // to the right of the player.
    for (const NameStyle style : {NameStyle::callout, NameStyle::portrait, NameStyle::card}) {
        const Graphic g = nameGraphic(style);
        EXPECT_TRUE(NameCalloutGeometry::isDetached(g));
        EXPECT_EQ(NameCalloutGeometry::offset(g), (Point{0.16, -0.16}));
    }
}

// ---------------------------------------------------------------------------------------------
// Layout rectangles

TEST(NameCalloutGeometry, LayoutRectanglesPerStyle) {
    // Works through one case per style. The detached ones share the centre c, which is the anchor
    // plus the default offset, and each rectangle is written relative to it so that the insets can
    // be read off.
    const Segment segment = plainSegment();
    const QPointF a(640, 360);
    const QPointF c(640 + 0.16 * 1280, 360 - 0.16 * 720); // (844.8, 244.8)

    { // tag: 3 characters give 14·3 + 28 = 70, clamped up to 100
        const auto l = NameCalloutGeometry::layout(nameGraphic(NameStyle::tag), segment);
        ASSERT_TRUE(l);
        // At size 1 the offset is 17 + 70 = 87 units up. The plate is 34 high, so it runs from 273
        // − 17 = 256 to 290.
        EXPECT_EQ(l->center, QPointF(640, 360 - 87));
        expectRect(l->body, QRectF(590, 256, 100, 34), "tag body");
        expectRect(l->name, l->body, "tag name");
        EXPECT_FALSE(l->portrait);
        EXPECT_FALSE(l->metadata);
        EXPECT_TRUE(l->leader.empty());
    }
    { // callout with metadata: 66 high, name under the metadata line
        Graphic g = nameGraphic(NameStyle::callout);
        g.playerNumber = "4";
        const auto l = NameCalloutGeometry::layout(g, segment);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->anchor, a);
        // The height adds up from the top as 10 above, 15 for the metadata, a gap of 2, 28 for the
        // name and 11 below. The text is inset by 15 on both sides, which leaves 160 of the 190.
        expectRect(l->body, QRectF(c.x() - 95, c.y() - 33, 190, 66), "callout body");
        expectRect(l->name, QRectF(c.x() - 80, c.y() - 6, 160, 28), "callout name");
        ASSERT_TRUE(l->metadata);
        expectRect(*l->metadata, QRectF(c.x() - 80, c.y() - 23, 160, 15), "callout metadata");
        // The leader is the anchor, an elbow level with the box's centre and an end 4 units short
        // of the box. The elbow lies 30 units further out, so the last leg is horizontal.
        ASSERT_EQ(l->leader.size(), 3u);
        EXPECT_EQ(l->leader[0], a);
        EXPECT_NEAR(l->leader[1].x(), c.x() - 95 - 34, 1e-9);
        EXPECT_NEAR(l->leader[2].x(), c.x() - 95 - 4, 1e-9);
        EXPECT_NEAR(l->leader[2].y(), c.y(), 1e-9);
    }
    { // portrait at size 2 with a long name: the width clamps at 420·s
        Graphic g = nameGraphic(NameStyle::portrait, std::string(40, 'x'), 2);
        g.playerTeam = "Blue";
        const auto l = NameCalloutGeometry::layout(g, segment);
        ASSERT_TRUE(l);
        ASSERT_TRUE(l->portrait);
        // At size 2 the square's side is 88 · 2 = 176, and it is the square, not the whole body,
        // that is centred on the offset point. The name hangs 9 · 2 = 18 below it and the metadata
        // 3 · 2 = 6 below the name.
        expectRect(*l->portrait, QRectF(c.x() - 88, c.y() - 88, 176, 176), "portrait square");
        expectRect(l->name, QRectF(c.x() - 420, c.y() + 88 + 18, 840, 56), "portrait name");
        ASSERT_TRUE(l->metadata);
        expectRect(*l->metadata, QRectF(c.x() - 420, c.y() + 88 + 18 + 56 + 6, 840, 34), "portrait metadata");
        // The body is the box round all parts, as wide as the name and 176 + 18 + 56 + 6 + 34 =
        // 290 high.
        expectRect(l->body, QRectF(c.x() - 420, c.y() - 88, 840, 176 + 18 + 56 + 6 + 34), "portrait body");
        // The leader enters the portrait circle's square, not the wide name box.
        EXPECT_NEAR(l->leader[2].x(), c.x() - 88 - 8, 1e-9);
        EXPECT_NEAR(l->leader[1].x(), c.x() - 88 - 8 - 60, 1e-9);
    }
    { // card with a narrow stored text width: at least 250 wide; no metadata
        Graphic g = nameGraphic(NameStyle::card);
        g.textWidth = 100;
        const auto l = NameCalloutGeometry::layout(g, segment);
        ASSERT_TRUE(l);
        // The stored width of 100 is raised to 250. Inside, the portrait is inset by 14 and is 58
        // wide; the name starts 15 after it, at 87, and ends 15 before the right edge, which
        // leaves 148.
        expectRect(l->body, QRectF(c.x() - 125, c.y() - 43, 250, 86), "card body");
        expectRect(*l->portrait, QRectF(c.x() - 111, c.y() - 29, 58, 58), "card portrait");
        expectRect(l->name, QRectF(c.x() - 38, c.y() - 14, 148, 29), "card name");
        EXPECT_FALSE(l->metadata);
    }
}

TEST(NameCalloutGeometry, EmptyNameWidths) {
    const Segment segment = plainSegment();
    struct Case {
        NameStyle style;
        double size;
        double width; // of the body, or the name box for portraits
    };
    for (const Case& c :
         {Case{NameStyle::tag, 1, 100}, Case{NameStyle::callout, 1, 190}, Case{NameStyle::portrait, 1, 190},
          Case{NameStyle::card, 1, 250}, Case{NameStyle::tag, 2.5, 250}, Case{NameStyle::card, 0.5, 125}}) {
        const auto l = NameCalloutGeometry::layout(nameGraphic(c.style, "", c.size), segment);
        ASSERT_TRUE(l);
        // A portrait's minimum applies to its name box, so that is what gets measured; the other
        // styles are measured by their body.
        const QRectF box = c.style == NameStyle::portrait ? l->name : l->body;
        EXPECT_NEAR(box.width(), c.width, 1e-9) << rawValue(c.style) << " at size " << c.size;
    }
}

TEST(NameCalloutGeometry, TagIgnoresMetadataPortraitAndLeader) {
    Graphic g = nameGraphic(NameStyle::tag);
    g.playerNumber = "10";
    g.playerTeam = "Blue";
    g.portraitPNG = solidPNG(8, 8, Qt::red);
    // The offset detaches the tag, which would give any other style a leader. A tag must go
    // without one even then.
    g.nameOffset = Point{0.2, -0.1};
    const auto l = NameCalloutGeometry::layout(g, plainSegment());
    ASSERT_TRUE(l);
    EXPECT_FALSE(l->metadata);
    EXPECT_FALSE(l->portrait);
    EXPECT_TRUE(l->leader.empty());
    EXPECT_NEAR(l->body.height(), 34, 1e-9);
}

// A number of spaces counts as none, so the callout shrinks to its short form: 10 + 28 + 10 = 48
// high, with the name 10 below the top.
TEST(NameCalloutGeometry, BlankNumberGivesNoMetadataLine) {
    Graphic g = nameGraphic(NameStyle::callout);
    g.playerNumber = "  ";
    const auto l = NameCalloutGeometry::layout(g, plainSegment());
    ASSERT_TRUE(l);
    EXPECT_FALSE(l->metadata);
    EXPECT_NEAR(l->body.height(), 48, 1e-9);
    EXPECT_NEAR(l->name.y(), l->body.y() + 10, 1e-9);
}

// The leader meets the side that faces the player: the box's left side when it stands to his
// right, and the other way round. An offset of exactly 0 in x counts as standing to the right.
TEST(NameCalloutGeometry, LeaderSide) {
    struct Case {
        Point offset;
        bool fromLeft;
    };
    for (const Case& c : {Case{{0.1, -0.1}, true}, Case{{0, -0.2}, true}, Case{{-0.1, -0.1}, false}}) {
        Graphic g = nameGraphic(NameStyle::callout);
        g.nameOffset = c.offset;
        const auto l = NameCalloutGeometry::layout(g, plainSegment());
        ASSERT_TRUE(l);
        ASSERT_EQ(l->leader.size(), 3u);
        if (c.fromLeft) {
            EXPECT_NEAR(l->leader[2].x(), l->body.left() - 4, 1e-9);
            EXPECT_NEAR(l->leader[1].x(), l->body.left() - 34, 1e-9);
        } else {
            EXPECT_NEAR(l->leader[2].x(), l->body.right() + 4, 1e-9);
            EXPECT_NEAR(l->leader[1].x(), l->body.right() + 34, 1e-9);
        }
        EXPECT_NEAR(l->leader[1].y(), l->body.center().y(), 1e-9);
    }
}

TEST(NameCalloutGeometry, PerspectiveMapsTheAnchorThroughThePitch) {
    Segment segment = plainSegment();
    segment.perspective = true;
    Graphic g = nameGraphic(NameStyle::callout);
    g.points = {{0.25, 0.75}};
    const Point projected = Renderer::project(g.points[0], segment.pitch);
    const auto l = NameCalloutGeometry::layout(g, segment);
    ASSERT_TRUE(l);
    EXPECT_NEAR(l->anchor.x(), projected.x * 1280, 1e-9);
    EXPECT_NEAR(l->anchor.y(), projected.y * 720, 1e-9);
    // The segment's own pitch must actually move the point. Without this check the test would also
    // pass if the projection were left out and the pitch mapped points to themselves.
    EXPECT_NE(l->anchor, QPointF(320, 540));
}

// Layout gives nothing when there is no anchor or when a number is not finite. The handles and the
// drawing must follow it and show nothing, rather than work with a half-valid rectangle.
TEST(NameCalloutGeometry, NoPointsOrBadNumbersGiveNoLayout) {
    Graphic g = nameGraphic(NameStyle::card);
    g.points.clear();
    EXPECT_FALSE(NameCalloutGeometry::layout(g, plainSegment()));
    EXPECT_TRUE(NameCalloutGeometry::screenHandles(g, plainSegment()).empty());
    EXPECT_TRUE(isBlank(drawn(g)));

    Graphic nan = nameGraphic(NameStyle::callout);
    nan.size = std::nan("");
    EXPECT_FALSE(NameCalloutGeometry::layout(nan, plainSegment()));
    EXPECT_TRUE(isBlank(drawn(nan)));
    Graphic offset = nameGraphic(NameStyle::callout);
    offset.nameOffset = Point{INFINITY, 0};
    EXPECT_FALSE(NameCalloutGeometry::layout(offset, plainSegment()));
}

// An attached tag has one handle, the player's point. Once it is detached a second one appears at
// anchor plus offset, here 0.5 + 0.1 and 0.5 − 0.2; styles that are always detached have both from
// the start.
TEST(NameCalloutGeometry, ScreenHandles) {
    const Segment segment = plainSegment();
    Graphic tag = nameGraphic(NameStyle::tag);
    EXPECT_EQ(NameCalloutGeometry::screenHandles(tag, segment), (std::vector<Point>{{0.5, 0.5}}));
    tag.nameOffset = Point{0.1, -0.2};
    const auto dragged = NameCalloutGeometry::screenHandles(tag, segment);
    ASSERT_EQ(dragged.size(), 2u);
    EXPECT_NEAR(dragged[1].x, 0.6, 1e-12);
    EXPECT_NEAR(dragged[1].y, 0.3, 1e-12);
    EXPECT_EQ(NameCalloutGeometry::screenHandles(nameGraphic(NameStyle::portrait), segment).size(), 2u);
}

// A name at its default place near an edge of the picture stays inside it. Where there is room
// the callout sits at its default place; a detached one near the right (or top) edge turns to the
// other side of the player, and what still reaches out moves in. The player's point never moves.
TEST(NameCalloutGeometry, NamesStayInsideThePicture) {
    // All cases leave the offset empty, which is what allows the layout to correct the place. The
    // tag's flags are placeholders, since a tag has no side to choose.
    struct Case {
        const char* what;
        NameStyle style;
        Point anchor;
        std::optional<Point> offset;
        bool leftOfPlayer; // the callout's centre, as shown
        bool belowPlayer;
    };
    const Case cases[] = {
        {"tag at the right edge", NameStyle::tag, {0.98, 0.5}, {}, false, false},
        {"tag at the top", NameStyle::tag, {0.5, 0.05}, {}, false, false},
        {"callout at the right edge", NameStyle::callout, {0.95, 0.5}, {}, true, false},
        {"portrait in the top right corner", NameStyle::portrait, {0.95, 0.1}, {}, true, true},
        {"card at the right edge", NameStyle::card, {0.9, 0.8}, {}, true, false},
        {"card with room", NameStyle::card, {0.05, 0.5}, {}, false, false},
    };
    // The longer name makes the edges matter. The tag is 14 · 12 + 28 = 196 wide, so at x = 0.98
    // its plate would reach 1352 and has to move left by at least 72 units.
    for (const Case& c : cases) {
        Graphic g = nameGraphic(c.style, "Kaito Yamada");
        g.playerNumber = "10";
        g.points = {c.anchor};
        g.nameOffset = c.offset;
        const auto l = NameCalloutGeometry::layout(g, plainSegment());
        ASSERT_TRUE(l) << c.what;
        EXPECT_EQ(l->anchor, QPointF(c.anchor.x * 1280, c.anchor.y * 720)) << c.what;
        EXPECT_GE(l->body.left(), 0) << c.what;
        EXPECT_LE(l->body.right(), 1280) << c.what;
        EXPECT_GE(l->body.top(), 0) << c.what;
        EXPECT_LE(l->body.bottom(), 720) << c.what;
        // The rest is about sides and leaders, and a tag has neither.
        if (c.style == NameStyle::tag) continue;
        // With the anchor at 0.95 the default centre would be 1216 + 204.8 = 1420.8, outside the
        // picture. Turned to the left it becomes 1011.2.
        EXPECT_EQ(l->center.x() < l->anchor.x(), c.leftOfPlayer) << c.what;
        EXPECT_EQ(l->center.y() > l->anchor.y(), c.belowPlayer) << c.what;
        // The leader runs from the player to the near side of the callout.
        const QRectF target = c.style == NameStyle::portrait ? *l->portrait : l->body;
        EXPECT_NEAR(l->leader[2].x(), c.leftOfPlayer ? target.right() + 4 : target.left() - 4, 1e-9)
            << c.what;
        // shownOffset reports the place after correction, so it must agree with the layout's
        // centre and not with the default of 0.16.
        const Point shown = NameCalloutGeometry::shownOffset(g, plainSegment());
        EXPECT_NEAR(shown.x, (l->center.x() - l->anchor.x()) / 1280, 1e-12) << c.what;
        EXPECT_NEAR(shown.y, (l->center.y() - l->anchor.y()) / 720, 1e-12) << c.what;
    }
    // With room the default place is kept.
    const Point roomy = NameCalloutGeometry::shownOffset(nameGraphic(NameStyle::card), plainSegment());
    EXPECT_NEAR(roomy.x, 0.16, 1e-12);
    EXPECT_NEAR(roomy.y, -0.16, 1e-12);
}

// A name the user dragged to an offset is drawn exactly there, even where part of it leaves the
// picture: what is drawn and exported matches what is stored.
TEST(NameCalloutGeometry, UserPlacedNamesStayWhereTheyWerePut) {
    // A stored offset switches all edge correction off, whatever its value. One case stores
    // exactly the default {0.16, −0.16} near the right edge: it must stay at 1420.8, where an
    // absent offset would turn to the left.
    struct Case {
        const char* what;
        NameStyle style;
        Point anchor, offset;
    };
    const Case cases[] = {
        {"card dragged out of the picture", NameStyle::card, {0.8, 0.5}, {0.3, 0}},
        {"callout dragged out at the left", NameStyle::callout, {0.1, 0.5}, {-0.2, 0}},
        {"callout at the right edge kept to the right", NameStyle::callout, {0.95, 0.5}, {0.16, -0.16}},
        {"portrait dragged above the top", NameStyle::portrait, {0.5, 0.1}, {0.05, -0.2}},
        {"tag dragged off the right edge", NameStyle::tag, {0.97, 0.5}, {0.05, -0.1}},
    };
    for (const Case& c : cases) {
        Graphic g = nameGraphic(c.style, "Kaito Yamada");
        g.points = {c.anchor};
        g.nameOffset = c.offset;
        const auto l = NameCalloutGeometry::layout(g, plainSegment());
        ASSERT_TRUE(l) << c.what;
        // The centre is the plain sum of anchor and offset, even when it falls outside the
        // picture, as for the card at 0.8 + 0.3 = 1.1.
        EXPECT_NEAR(l->center.x(), (c.anchor.x + c.offset.x) * 1280, 1e-9) << c.what;
        EXPECT_NEAR(l->center.y(), (c.anchor.y + c.offset.y) * 720, 1e-9) << c.what;
        const Point shown = NameCalloutGeometry::shownOffset(g, plainSegment());
        EXPECT_NEAR(shown.x, c.offset.x, 1e-12) << c.what;
        EXPECT_NEAR(shown.y, c.offset.y, 1e-12) << c.what;
    }
}

// A tracked callout at its default place keeps one side of the player for the whole clip, chosen
// from where his track runs: it does not leap across him when he nears the edge.
TEST(NameCalloutGeometry, ATrackedCalloutKeepsItsSideWhileThePlayerRuns) {
    // The side belongs to the whole run, not to the current frame. A callout that starts in the
    // middle, where the right side has room, must already stand on the left if the track later
    // comes near the right edge.
    struct Case {
        const char* what;
        NameStyle style;
        double fromX, toX;
        bool leftOfPlayer;
    };
    const Case cases[] = {
        {"callout running to the right edge", NameStyle::callout, 0.5, 0.97, true},
        {"card running to the right edge", NameStyle::card, 0.6, 0.95, true},
        {"callout staying in the middle", NameStyle::callout, 0.3, 0.6, false},
        {"portrait running from the right edge", NameStyle::portrait, 0.96, 0.4, true},
    };
    for (const Case& c : cases) {
        Graphic g = nameGraphic(c.style, "Kaito Yamada");
        RingTrack track;
        // A straight run with one sample per frame, so the position is known at each frame asked
        // for below, and the player moves at an even 4 to 7 units per frame.
        for (std::int64_t f = 0; f <= 100; ++f)
            track.samples.push_back({f, {c.fromX + (c.toX - c.fromX) * double(f) / 100, 0.6}, std::nullopt});
        track.requestedEnd = 100;
        g.ringTrack = track;
        std::optional<QPointF> previous;
        for (std::int64_t f = 0; f <= 100; ++f) {
            Graphic shown = g;
            // Layout takes the anchor from the graphic's point and the choice of side from its
            // track. So the copy gets the point for this frame while the full track stays
            // attached.
            shown.points = {*track.position(f)};
            const auto l = NameCalloutGeometry::layout(shown, plainSegment());
            ASSERT_TRUE(l) << c.what;
            EXPECT_EQ(l->center.x() < l->anchor.x(), c.leftOfPlayer) << c.what << " at frame " << f;
            EXPECT_GE(l->body.left(), 0) << c.what << " at frame " << f;
            EXPECT_LE(l->body.right(), 1280) << c.what << " at frame " << f;
            // From one frame to the next the callout moves about as far as the player does.
            if (previous) {
                // A change of side would move the centre by about 2 · 204.8 = 410 units in one
                // frame. The limit of 12 lets the player's own movement through and catches any
                // such leap.
                EXPECT_LT(std::abs(l->center.x() - previous->x()), 12) << c.what << " at frame " << f;
            }
            previous = l->center;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

// A card at the picture's right edge is drawn whole: its panel shows at both ends.
TEST(NameCalloutRenderer, ACardAtTheRightEdgeIsDrawnWhole) {
    // At the default offset the card's centre would lie at (0.97 + 0.16) · 1280 = 1446, beyond the
    // picture, so it has to be turned or moved to be visible at all.
    Graphic g = nameGraphic(NameStyle::card, "Kaito Yamada");
    g.points = {{0.97, 0.5}};
    const auto l = NameCalloutGeometry::layout(g, plainSegment());
    ASSERT_TRUE(l);
    const QImage image = drawn(g);
    const QColor panel = rgba(0.035, 0.045, 0.065, 0.94);
    // Both samples are taken low in the panel and close to its ends, where neither the name nor
    // the portrait is drawn.
    EXPECT_TRUE(near(image, QPointF(l->body.left() + 6, l->body.bottom() - 12), panel)) << "left end";
    EXPECT_TRUE(near(image, QPointF(l->body.right() - 6, l->body.bottom() - 12), panel)) << "right end";
    EXPECT_LT(l->body.right(), 1280);
}

// The plate spans 590 to 690 by 256 to 290. The samples sit in its upper right corner, on the bar
// at its left end and just outside it at 585.
TEST(NameCalloutRenderer, TagPlateBarAndText) {
    Graphic g = nameGraphic(NameStyle::tag, "Kai");
    const QImage image = drawn(g);
    EXPECT_TRUE(near(image, QPointF(686, 259), rgba(0.03, 0.03, 0.03, 0.9))) << "plate";
    EXPECT_TRUE(near(image, QPointF(591.5, 273), Renderer::mint())) << "mint bar";
    int white = 0;
    for (int x = 600; x < 680; ++x)
        for (int y = 262; y < 286; ++y)
            if (image.pixelColor(x, y).lightness() > 200) ++white;
    // Counts bright pixels instead of comparing shapes, because the glyphs depend on the fonts
    // installed. The plate is almost black, so it cannot add to the count.
    EXPECT_GT(white, 30) << "the name is drawn in white";
    EXPECT_EQ(qAlpha(image.pixel(585, 273)), 0) << "nothing outside the plate";

    // Without the background both the plate and its bar go, and the name alone is left on the
    // transparent canvas.
    g.textBackground = false;
    const QImage bare = drawn(g);
    EXPECT_EQ(qAlpha(bare.pixel(686, 259)), 0);
    EXPECT_EQ(qAlpha(bare.pixel(591, 273)), 0);
    EXPECT_FALSE(isBlank(bare));
}

TEST(NameCalloutRenderer, TagTextIsNeverCut) {
    // A long name overflows its (clamped) plate instead of being cut.
    Graphic g = nameGraphic(NameStyle::tag, std::string(60, 'W'));
    const auto l = NameCalloutGeometry::layout(g, plainSegment());
    ASSERT_TRUE(l);
    const QImage image = drawn(g);
    int outside = 0;
    // Searches the strip to the left of the plate, at the plate's height. Stopping two pixels
    // short keeps the plate's own smoothed edge out of the count.
    for (int x = 0; x < static_cast<int>(l->body.left()) - 2; ++x)
        for (int y = static_cast<int>(l->body.top()); y < static_cast<int>(l->body.bottom()); ++y)
            if (qAlpha(image.pixel(x, y)) > 128) ++outside;
    EXPECT_GT(outside, 100);
}

// The number adds the metadata line, so the taller form of the callout is what gets painted. All
// positions come from its layout.
TEST(NameCalloutRenderer, CalloutPanelStripLeaderAndAnchor) {
    Graphic g = nameGraphic(NameStyle::callout);
    g.playerNumber = "10";
    const auto l = NameCalloutGeometry::layout(g, plainSegment());
    ASSERT_TRUE(l);
    const QRectF& body = l->body;
    const QImage image = drawn(g);
    EXPECT_TRUE(near(image, l->anchor, NameCalloutRenderer::accent())) << "anchor dot";
    EXPECT_TRUE(near(image, QPointF(body.left() + 30, body.top() + 1), NameCalloutRenderer::accent()))
        << "strip";
    EXPECT_TRUE(near(image, QPointF(body.right() - 6, body.bottom() - 6), rgba(0.035, 0.045, 0.065, 0.94)))
        << "panel";
    // The middle of the last, horizontal leg lies 15 units clear of both the elbow and the
    // leader's end, so the sample meets the leader and not the panel.
    const QPointF leaderMiddle = (l->leader[1] + l->leader[2]) / 2;
    EXPECT_GT(qAlpha(image.pixel(static_cast<int>(leaderMiddle.x()), static_cast<int>(leaderMiddle.y()))),
              150)
        << "leader";

    g.textBackground = false;
    const QImage bare = drawn(g);
    EXPECT_EQ(qAlpha(bare.pixel(static_cast<int>(body.right() - 6), static_cast<int>(body.bottom() - 6))), 0);
    EXPECT_TRUE(near(bare, QPointF(body.left() + 30, body.top() + 1), NameCalloutRenderer::accent()))
        << "the strip stays without the panel";
}

// The detached styles cut a name that does not fit with "…" and never draw past the box.
TEST(NameCalloutRenderer, LongNamesStayInsideTheirBox) {
    for (const NameStyle style : {NameStyle::callout, NameStyle::card}) {
        Graphic g = nameGraphic(style, std::string(80, 'M'));
        // The narrow width makes sure that 80 letters cannot fit. With the panel off, the pixels
        // found round the name are text, apart from the card's portrait, which is excluded below.
        g.textWidth = 80;
        g.textBackground = false;
        const auto l = NameCalloutGeometry::layout(g, plainSegment());
        ASSERT_TRUE(l);
        const QImage image = drawn(g);
        // The small slack allows for smoothed glyph edges, and pixels below alpha 40 are skipped
        // for the same reason.
        const QRectF allowed = l->name.adjusted(-1.5, -2.5, 1.5, 2.5);
        int inside = 0;
        for (int y = static_cast<int>(l->name.top()) - 4; y < static_cast<int>(l->name.bottom()) + 4; ++y)
            for (int x = static_cast<int>(l->body.left()); x < 1280; ++x) {
                if (qAlpha(image.pixel(x, y)) < 40) continue;
                if (allowed.contains(QPointF(x + 0.5, y + 0.5)))
                    ++inside;
                else if (!l->portrait || !l->portrait->adjusted(-6, -6, 6, 6).contains(QPointF(x, y)))
                    ADD_FAILURE() << rawValue(style) << ": text at " << x << ", " << y
                                  << " outside the name box";
            }
        // An empty box would also pass the search for stray pixels, so some text must really be
        // there.
        EXPECT_GT(inside, 50) << rawValue(style);
    }
}

// Cuts out the portrait's square only, so two graphics with different names can be compared by
// what their circles show. It needs a style with a portrait, as both optionals are used unchecked.
QImage portraitRegion(const Graphic& g) {
    const auto l = NameCalloutGeometry::layout(g, plainSegment());
    return drawn(g).copy(l->portrait->toAlignedRect());
}

TEST(NameCalloutRenderer, PortraitInitials) {
    NamePortraitCache::removeAll();
    // Data that does not decode leaves the portrait without a picture, which is when the initials
    // appear.
    const Blob garbage(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    // Pairs whose portraits must show the same initials, and one that must not.
    struct Case {
        std::string name;
        std::optional<std::string> number;
        std::string sameAs; // a name that shows these initials on its own
        bool same;
    };
    // Two words give the first letter of each, one word its first two letters, in capitals: "North
    // Star" and "NSX" both show NS. A number takes the place of the letters. The pair that must
    // differ proves that the comparison can tell initials apart.
    const Case cases[] = {
        {"North Star", std::nullopt, "NSX", true},
        {"ace", std::nullopt, "ACQ", true},
        {"ace", "10", "10", true},
        {"North Star", std::nullopt, "SNX", false},
        {"North Star", "  ", "", true}, // a number of spaces is still a number: it hides the initials
    };
    for (const auto& c : cases) {
        Graphic a = nameGraphic(NameStyle::portrait, c.name);
        a.portraitPNG = garbage;
        a.playerNumber = c.number;
        a.textBackground = false;
        Graphic b = nameGraphic(NameStyle::portrait, c.sameAs);
        b.portraitPNG = garbage;
        b.textBackground = false;
        EXPECT_EQ(portraitRegion(a) == portraitRegion(b), c.same) << c.name << " vs " << c.sameAs;
    }
    // Remembering the failure spares a second decode of the same bytes on each later draw.
    EXPECT_TRUE(NamePortraitCache::contains(garbage)) << "the failed decode is remembered";
}

TEST(NameCalloutRenderer, PortraitImageFitsTheCircle) {
    NamePortraitCache::removeAll();
    Graphic g = nameGraphic(NameStyle::portrait);
    g.portraitPNG = solidPNG(200, 100, Qt::red); // wide: letterboxed in the circle
    const auto l = NameCalloutGeometry::layout(g, plainSegment());
    ASSERT_TRUE(l && l->portrait);
    const QRectF square = *l->portrait;
    const QImage image = drawn(g);
    // The 200 × 100 picture fits the 88 wide square as 88 × 44, so it reaches 22 units above and
    // below the centre. The next sample, 35 above, is past the picture but still within the radius
    // of 44.
    EXPECT_TRUE(near(image, square.center(), QColor(255, 0, 0))) << "the picture";
    EXPECT_TRUE(near(image, square.center() - QPointF(0, 35), rgba(0.035, 0.045, 0.065, 0.94)))
        << "the panel colour above the letterboxed picture";
    // Two pixels in from the square's corner is about 59 from the centre, well outside the circle
    // and its ring.
    EXPECT_EQ(qAlpha(image.pixel(square.topLeft().toPoint() + QPoint(2, 2))), 0) << "clipped to the circle";
    EXPECT_TRUE(
        near(image, QPointF(square.center().x(), square.top() - 2), NameCalloutRenderer::accent(), 40))
        << "accent ring";
}

TEST(NameCalloutRenderer, PortraitInnerRingScalesWithTheCallout) {
    NamePortraitCache::removeAll();
    Graphic g = nameGraphic(NameStyle::portrait, "Kai", 4);
    g.portraitPNG = solidPNG(100, 100, Qt::red);
    const auto l = NameCalloutGeometry::layout(g, plainSegment());
    ASSERT_TRUE(l && l->portrait);
    const QRectF square = *l->portrait;
    const QImage image = drawn(g);
    // The white ring, 0.7·s wide, sits 0.5·s inside the circle: at size 4 it covers 0.6 … 3.4
    // pixels below the top; further in the picture shows.
    const double x = square.center().x();
    // The square's top lies at 244.8 − 176 = 68.8, so the sample falls in row 71, which is 2.2 to
    // 3.2 below it and wholly within the ring. White at 0.8 over red gives 204 in green and blue.
    EXPECT_TRUE(near(image, QPointF(x, square.top() + 2.5), QColor(255, 204, 204), 30)) << "white ring";
    EXPECT_TRUE(near(image, QPointF(x, square.top() + 6), QColor(255, 0, 0))) << "picture";
}

// With the background off, strong blue can only come from the outline, as the white fill has equal
// red and blue. The large size makes the outline thick enough to leave solid pixels.
TEST(NameCalloutRenderer, OutlinedTextUsesTheOutlineColour) {
    Graphic g = nameGraphic(NameStyle::tag, "WWWW", 4);
    g.textBackground = false;
    g.textOutline = true;
    g.outlineRGB = RGB{0, 0, 1};
    const QImage image = drawn(g);
    int blue = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 150 && c.blue() - c.red() > 120) ++blue;
        }
    EXPECT_GT(blue, 20);
}

// ---------------------------------------------------------------------------------------------
// Portrait cache

TEST(NamePortraitCache, AbsentEmptyAndUndecodableData) {
    NamePortraitCache::removeAll();
    // Absent and empty data are turned away before the cache, so they take no entry. Data that is
    // present but broken does take one.
    EXPECT_FALSE(NamePortraitCache::image(std::nullopt));
    EXPECT_FALSE(NamePortraitCache::image(Blob()));
    EXPECT_EQ(NamePortraitCache::count(), 0u);

    const Blob garbage(std::vector<std::uint8_t>(100, 0x42));
    EXPECT_FALSE(NamePortraitCache::image(garbage));
    EXPECT_TRUE(NamePortraitCache::contains(garbage));
    // A failed entry costs its encoded bytes, as there are no pixels to add. Without that cost
    // many large broken blobs could pile up unseen by the byte bound.
    EXPECT_EQ(NamePortraitCache::bytes(), 100);
}

TEST(NamePortraitCache, DecodesReducedToTheLongSide) {
    NamePortraitCache::removeAll();
    const auto image = NamePortraitCache::image(solidPNG(2048, 1024, Qt::green));
    ASSERT_TRUE(image);
    // The long side is brought down to 1024 and the other follows in proportion, so 2048 × 1024
    // becomes 1024 × 512.
    EXPECT_EQ(image->size(), QSize(1024, 512));
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
    const Blob small = solidPNG(30, 40, Qt::green);
    EXPECT_EQ(NamePortraitCache::image(small)->size(), QSize(30, 40)) << "never enlarged";
    // An entry costs its encoded bytes plus four bytes per decoded pixel: 4,800 for the small
    // picture and 2,097,152 for the reduced one. The large PNG is encoded again just to learn its
    // size.
    EXPECT_EQ(NamePortraitCache::bytes(),
              static_cast<std::int64_t>(small.size()) + 30 * 40 * 4 + 1024 * 512 * 4 +
                  static_cast<std::int64_t>(solidPNG(2048, 1024, Qt::green).size()));
}

TEST(NamePortraitCache, LeastRecentlyUsedGoesFirst) {
    NamePortraitCache::removeAll();
    std::vector<Blob> portraits;
    // Thirteen different colours give thirteen different contents, one more than the twelve
    // entries the cache keeps.
    for (int i = 0; i < 13; ++i)
        portraits.push_back(solidPNG(16, 16, QColor(i * 10, 0, 0)));
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(NamePortraitCache::image(portraits[i]));
    EXPECT_EQ(NamePortraitCache::count(), 12u);

    // A hit with other bytes of the same content counts as the same portrait.
    const Blob copy(portraits[0].bytes());
    // This hit makes portrait 0 the most recent, so the thirteenth insertion has to evict portrait
    // 1.
    ASSERT_TRUE(NamePortraitCache::image(copy));
    ASSERT_TRUE(NamePortraitCache::image(portraits[12]));
    EXPECT_EQ(NamePortraitCache::count(), 12u);
    EXPECT_TRUE(NamePortraitCache::contains(portraits[0]));
    EXPECT_FALSE(NamePortraitCache::contains(portraits[1])) << "the least recently drawn one is evicted";
    EXPECT_TRUE(NamePortraitCache::contains(portraits[2]));
}

TEST(NamePortraitCache, ByteBound) {
    NamePortraitCache::removeAll();
    // Each costs a little over 4 MB decoded: the eighth pushes the total past 32,000,000.
    std::vector<Blob> portraits;
    // Eight is below the limit of twelve entries, so only the byte bound can evict here. Seven
    // decoded pictures take 29,360,128 bytes and eight 33,554,432.
    for (int i = 0; i < 8; ++i)
        portraits.push_back(solidPNG(1024, 1024, QColor(0, i * 20, 0)));
    for (const Blob& p : portraits)
        ASSERT_TRUE(NamePortraitCache::image(p));
    EXPECT_EQ(NamePortraitCache::count(), 7u);
    EXPECT_LE(NamePortraitCache::bytes(), NamePortraitCache::maxBytes);
    EXPECT_FALSE(NamePortraitCache::contains(portraits[0]));
    EXPECT_TRUE(NamePortraitCache::contains(portraits[7]));

    // An entry that alone costs more than the bound is handed out but not kept, and evicts nothing.
    auto bytes = solidPNG(8, 8, Qt::blue).bytes();
    // The encoded bytes alone now exceed the bound of 32,000,000, although the picture is just 8 ×
    // 8.
    bytes.resize(33'000'000, 0); // data after the image's end is ignored by decoders
    const Blob huge(std::move(bytes));
    EXPECT_TRUE(NamePortraitCache::image(huge));
    EXPECT_FALSE(NamePortraitCache::contains(huge));
    // The seven entries must all survive. Evicting first and checking the size afterwards would
    // have emptied the cache for an entry that is not kept.
    EXPECT_EQ(NamePortraitCache::count(), 7u);
}

// The CRC-32 that PNG chunks carry, computed bit by bit: it starts with all ones, works from the
// lowest bit up and is inverted at the end. Slow but short, which is enough for 17 bytes.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied only when a one is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small file that claims to be huge must not make the decoder allocate for the claim.
TEST(NamePortraitCache, RefusesImagesClaimingHugeSizes) {
    NamePortraitCache::removeAll();
    auto bytes = solidPNG(4, 4, Qt::red).bytes();
    // IHDR's width and height follow the 8-byte signature, the chunk length and its type.
    const auto put = [&](std::size_t at, std::uint32_t v) {
        // PNG stores numbers with the highest byte first, so 60000 is written as 00 00 EA 60.
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    // The width is at 8 + 4 + 4 = 16 and the height right after it. Together they claim 3.6
    // billion pixels, about 14 GB at four bytes each, in a file that holds 16 pixels.
    put(16, 60000);
    put(20, 60000);
    // The checksum covers the chunk's type and its 13 data bytes, 17 from offset 12, and is stored
    // at 29. It must come after both sizes are written; with a stale one the file could be refused
    // for its checksum and the size check would go untested.
    put(29, crc32(bytes.data() + 12, 17));
    const Blob bomb(std::move(bytes));
    EXPECT_FALSE(NamePortraitCache::image(bomb));
    EXPECT_TRUE(NamePortraitCache::contains(bomb));
}

// Portraits decode only when a whole decode fits the cache: 8,000,000 pixels at most.
TEST(NamePortraitCache, PixelBound) {
    NamePortraitCache::removeAll();
    // 4000 × 2000 is exactly 8,000,000 pixels, or 32,000,000 bytes at four each, and is still
    // accepted. One more row makes 8,004,000 and is refused, so the limit itself is included.
    const auto largest = NamePortraitCache::image(solidPNG(4000, 2000, Qt::gray));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->size(), QSize(1024, 512));
    EXPECT_FALSE(NamePortraitCache::image(solidPNG(4000, 2001, Qt::gray)));
}

// The bound is the cache's own: decoding a portrait leaves the image reader's process-wide
// allocation limit, which every other reader of pictures works within, as it was.
TEST(NamePortraitCache, LeavesTheReadersAllocationLimitAsItWas) {
    NamePortraitCache::removeAll();
    // The limit is read before the decode and not assumed, so the test holds for whatever value
    // the process runs with.
    const int before = QImageReader::allocationLimit();
    ASSERT_TRUE(NamePortraitCache::image(solidPNG(16, 16, Qt::red)));
    EXPECT_EQ(QImageReader::allocationLimit(), before);
}

// Twenty portraits compete for twelve entries, so the four threads keep evicting each other's
// pictures while they decode. Each call must still return a picture.
TEST(NamePortraitCache, ConcurrentUseKeepsTheBounds) {
    NamePortraitCache::removeAll();
    std::vector<Blob> portraits;
    for (int i = 0; i < 20; ++i)
        portraits.push_back(solidPNG(64, 64, QColor(0, 0, i * 12)));
    // The threads only count here, and the expectations run after they have joined, so no test
    // assertion is made from several threads at once.
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // A step of 7 shares no factor with 20, so each thread passes through all the
            // portraits, and the shift of 3 per thread makes them start at different ones.
            for (int round = 0; round < 50; ++round)
                if (!NamePortraitCache::image(portraits[(round * 7 + t * 3) % portraits.size()])) ++failures;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_LE(NamePortraitCache::count(), NamePortraitCache::maxEntries);
    EXPECT_LE(NamePortraitCache::bytes(), NamePortraitCache::maxBytes);
}

// A portrait is a PNG: the bytes of any other picture format show no portrait. The GIF among them
// once decoded to a picture longer than its header told.
TEST(NamePortraitCache, DecodesPngOnly) {
    NamePortraitCache::removeAll();
    const QImage picture = test::markedPicture(QSize(8, 6));
    // A PNG of the same size decodes first, so the refusals that follow are due to the format and
    // not to the picture's dimensions.
    ASSERT_TRUE(NamePortraitCache::image(solidPNG(8, 6, Qt::green)));
    for (const auto& [format, bytes] : test::nonPngPictures(picture))
        EXPECT_FALSE(NamePortraitCache::image(Blob(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))))
            << format;
}

} // namespace name_callout_test
} // namespace zb
