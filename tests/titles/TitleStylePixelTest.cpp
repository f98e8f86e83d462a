// Pixels of every style at fixed coordinates: fully shown and at the first visible moment of its
// entrance (wipes, slides and growing rules), with empty texts so no probe depends on a glyph.
// The accent is pure red on a black canvas; the title is anchored at the canvas centre (the
// corner titles at their own corner).

#include "titles/OpeningTitleRenderer.h"

#include "model/EnumStrings.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zb {
namespace title_style_pixel_test {

// 0.02 s into a 5-s title: the entrance is 2.4 % through (E ≈ 0.069), the opacity 7 %.
constexpr double firstVisible = 0.02;

Graphic bare(OpeningTitleStyle style, bool animated) {
    Graphic g;
    g.kind = GraphicKind::openingTitle;
    g.points = {OpeningTitleRenderer::defaultAnchor(style)};
    if (!isCornerTitle(style) && style != OpeningTitleStyle::bottomCaption) g.points = {{0.5, 0.5}};
    g.size = 1;
    g.text = "";
    OpeningTitleSettings s;
    s.style = style;
    s.subtitle = "";
    s.accentRGB = {1, 0, 0};
    s.animationEnabled = animated;
    g.openingTitle = s;
    return g;
}

QImage drawn(const Graphic& g, double time, QSize size = {1280, 720}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.scale(size.width() / 1280.0, size.height() / 720.0);
    OpeningTitleRenderer::draw(p, g, time, 1);
    p.end();
    return image;
}

// Red where the accent lies: strongly when fully shown, faintly at 7 % opacity.
bool accentAt(const QImage& image, QPointF canvas, bool faint) {
    const QRgb c = image.pixel(int(640 + canvas.x()), int(360 + canvas.y()));
    return faint ? qRed(c) >= 8 && qGreen(c) * 2 <= qRed(c) : qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}
bool dark(const QImage& image, QPointF canvas) {
    return qRed(image.pixel(int(640 + canvas.x()), int(360 + canvas.y()))) < 3;
}

TEST(TitleStylePixels, FullFrameDecorationsFullyShownAndAtTheirFirstVisibleMoment) {
    struct Probe {
        OpeningTitleStyle style;
        QPointF at; // canvas units from the anchor
        bool shown, first;
    } probes[] = {
        // impact: underline, slanted bar, and the bar 112 units further left while it slides in
        {OpeningTitleStyle::impact, {-338, 108}, true, false},
        {OpeningTitleStyle::impact, {-496, 0}, true, false},
        {OpeningTitleStyle::impact, {-605, 0}, false, true},
        // split: both rules grow from opposite ends
        {OpeningTitleStyle::split, {0, -118}, true, false},
        {OpeningTitleStyle::split, {-430, -118}, true, true},
        {OpeningTitleStyle::split, {0, 75}, true, false},
        {OpeningTitleStyle::split, {430, 75}, true, true},
        // cinema: the diamond rises 20 units into place
        {OpeningTitleStyle::cinema, {0, -114}, true, false},
        {OpeningTitleStyle::cinema, {0, -96}, false, true},
        // broadcast: the bar slides in from 150 left, the strip grows
        {OpeningTitleStyle::broadcast, {-486, 0}, true, false},
        {OpeningTitleStyle::broadcast, {-626, 0}, false, true},
        {OpeningTitleStyle::broadcast, {200, 100}, true, false},
        // neon: the frame is traced clockwise from its top-left corner
        {OpeningTitleStyle::neon, {-400, -145}, true, true},
        {OpeningTitleStyle::neon, {0, -145}, true, false},
        {OpeningTitleStyle::neon, {470, 0}, true, false},
        // tactical: bracket arms grow from the corners; the ticks stand still
        {OpeningTitleStyle::tactical, {-455, -147}, true, false},
        {OpeningTitleStyle::tactical, {-425, -108}, true, true},
        // glitch: two bars grow rightwards
        {OpeningTitleStyle::glitch, {-400, 73}, true, true},
        {OpeningTitleStyle::glitch, {100, 73}, true, false},
        {OpeningTitleStyle::glitch, {295, -114}, true, true},
        {OpeningTitleStyle::glitch, {400, -114}, true, false},
        // outline: the box grows from the centre while rising 24 units
        {OpeningTitleStyle::outline, {300, 95}, true, false},
        {OpeningTitleStyle::outline, {0, 100}, true, true},
        // scoreline: rules grow from opposite ends while rising 24 units
        {OpeningTitleStyle::scoreline, {400, -133}, true, false},
        {OpeningTitleStyle::scoreline, {-450, -110}, false, true},
        {OpeningTitleStyle::scoreline, {-400, 68}, true, false},
        // minimal: the line grows from the centre while rising 32 units
        {OpeningTitleStyle::minimal, {60, 69}, true, false},
        {OpeningTitleStyle::minimal, {0, 99}, false, true},
    };
    for (const Probe& p : probes) {
        const char* name = rawValue(p.style).data();
        const QImage shown = drawn(bare(p.style, false), 1);
        const QImage first = drawn(bare(p.style, true), firstVisible);
        EXPECT_EQ(accentAt(shown, p.at, false), p.shown) << name << " shown " << p.at.x() << "," << p.at.y();
        if (p.first)
            EXPECT_TRUE(accentAt(first, p.at, true)) << name << " first " << p.at.x() << "," << p.at.y();
        else
            EXPECT_TRUE(dark(first, p.at)) << name << " first " << p.at.x() << "," << p.at.y();
    }
    // The scan line of tactical: dashes of 3 on and 9 off (in line widths) along y = 59.
    const QImage tactical = drawn(bare(OpeningTitleStyle::tactical, false), 1);
    int lit = 0;
    for (int x = -400; x < 400; ++x) lit += qRed(tactical.pixel(640 + x, 360 + 59)) > 40;
    EXPECT_NEAR(lit / 800.0, 0.25, 0.1);
    // The bottom caption has no shapes of its own.
    const QImage caption = drawn(bare(OpeningTitleStyle::bottomCaption, false), 1);
    for (int y = 0; y < 720; y += 4)
        for (int x = 0; x < 1280; x += 4) ASSERT_EQ(caption.pixel(x, y), qRgb(0, 0, 0));
}

// The drawn pixels of a picture (scaled to the canvas): their bounding box in canvas units.
QRectF drawnBox(const QImage& image, int threshold) {
    const double sx = 1280.0 / image.width(), sy = 720.0 / image.height();
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (std::max({qRed(c), qGreen(c), qBlue(c)}) < threshold) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right < 0) return {};
    return QRectF(left * sx, top * sy, (right - left + 1) * sx, (bottom - top + 1) * sy);
}

TEST(TitleStylePixels, CornerTitlesStayInTheirBoxAtEverySizeAndEnterAsTheyShould) {
    // The corner box (−210, −44, 420, 88) about the anchor (1024, 64.8), with room for shadows.
    const QRectF box = QRectF(1024 - 210, 64.8 - 44, 420, 88).adjusted(-16, -16, 16, 16);
    for (const auto& [style, name] : EnumStrings<OpeningTitleStyle>::table) {
        if (!isCornerTitle(style)) continue;
        for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
            const QRectF shown = drawnBox(drawn(bare(style, false), 1, size), 12);
            ASSERT_FALSE(shown.isEmpty()) << name;
            EXPECT_TRUE(box.contains(shown)) << name << " " << size.width();
            // Every corner style draws a box of its own when shown.
            EXPECT_GT(shown.width(), 60) << name << " " << size.width();
        }
    }
    // First visible moments: the wipes show nothing or a sliver of their edge, the slides lie
    // to the right of their resting place.
    struct Entry {
        OpeningTitleStyle style;
        double maxWidth;  // of what shows
        double minRight;  // where its right edge lies at least
    } entries[] = {
        {OpeningTitleStyle::cornerMinimalLine, 40, 1024 + 200},
        {OpeningTitleStyle::cornerTactical, 0, 0},   // nothing before the first of its 12 steps
        {OpeningTitleStyle::cornerScan, 60, 0},      // from the left edge
        {OpeningTitleStyle::cornerSlash, 1000, 1024 + 210 + 40},
    };
    for (const Entry& e : entries) {
        const QRectF first = drawnBox(drawn(bare(e.style, true), firstVisible), 1);
        if (e.maxWidth == 0) {
            EXPECT_TRUE(first.isEmpty()) << rawValue(e.style);
            continue;
        }
        ASSERT_FALSE(first.isEmpty()) << rawValue(e.style);
        EXPECT_LE(first.width(), e.maxWidth) << rawValue(e.style);
        EXPECT_GE(first.right(), e.minRight) << rawValue(e.style);
    }
}

} // namespace title_style_pixel_test
} // namespace zb
