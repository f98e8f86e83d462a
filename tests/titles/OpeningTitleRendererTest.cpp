// The title renderer's frame: timing, colours, the outline walk, text fitting and regions,
// anchor and size clamps, alpha, and the style card picture.

#include "titles/OpeningTitleRenderer.h"

#include "model/EnumStrings.h"
#include "render/Fonts.h"
#include "titles/TitleTextFit.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace zb {
namespace opening_title_renderer_test {

using OpeningTitleRenderer::Phase;
using OpeningTitleRenderer::TextRegion;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

OpeningTitleSettings timed(double duration, bool animated = true) {
    OpeningTitleSettings s;
    s.duration = duration;
    s.animationEnabled = animated;
    return s;
}

Graphic titleOf(OpeningTitleStyle style, std::string text = "MATCH DAY", std::string subtitle = "SUB LINE") {
    Graphic g;
    g.kind = GraphicKind::openingTitle;
    g.text = std::move(text);
    g.size = 1;
    OpeningTitleSettings s;
    s.style = style;
    s.subtitle = std::move(subtitle);
    s.animationEnabled = false;
    g.openingTitle = s;
    return g;
}

QImage drawn(const Graphic& g, double time, double alpha = 1) {
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    OpeningTitleRenderer::draw(p, g, time, alpha);
    p.end();
    return image;
}

bool anyDrawn(const QImage& image) {
    for (int y = 0; y < image.height(); y += 2) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2)
            if (qRed(row[x]) + qGreen(row[x]) + qBlue(row[x]) > 0) return true;
    }
    return false;
}

QRectF unite(const std::vector<TextRegion>& regions) {
    QRectF all;
    for (const TextRegion& r : regions) all |= r.rect;
    return all;
}

TEST(OpeningTitlePhase, EntersFadesAndLeavesOnItsClock) {
    struct Case {
        double time, duration;
        bool animated;
        std::optional<Phase> expected;
    } cases[] = {
        {0, 5, true, Phase{0, 0, 0}},                    // the start: nothing shows yet
        {0.85 / 6, 5, true, Phase{1.0 / 6, 0.5, 0}},      // half of the first third of the entrance
        {0.85, 5, true, Phase{1, 1, 0}},                 // a 5-s title's entrance is capped at 0.85 s
        {4.5, 5, true, Phase{1, 1, 0}},                  // its exit starts at 4.5 s
        {4.75, 5, true, Phase{1, 0.5, 0.5}},             // half way out
        {0.16, 1, true, Phase{0.5, 1, 0}},               // a 1-s title enters over 0.32 s
        {0.89, 1, true, Phase{1, 0.5, 0.5}},             // and leaves over 0.22 s from 0.78 s
        {2, 5, false, Phase{1, 1, 0}},                   // animation off: fully shown throughout
        {5, 5, true, std::nullopt},                      // the end
        {-0.01, 5, true, std::nullopt},
        {nan, 5, true, std::nullopt},
        {std::numeric_limits<double>::infinity(), 5, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto p = OpeningTitleRenderer::phase(c.time, timed(c.duration, c.animated));
        ASSERT_EQ(p.has_value(), c.expected.has_value()) << c.time;
        if (!p) continue;
        EXPECT_NEAR(p->enter, c.expected->enter, 1e-9) << c.time;
        EXPECT_NEAR(p->opacity, c.expected->opacity, 1e-9) << c.time;
        EXPECT_NEAR(p->exit, c.expected->exit, 1e-9) << c.time;
    }
    // Fully opaque from a third of the entrance on.
    EXPECT_NEAR(OpeningTitleRenderer::phase(0.85 / 3 + 1e-9, timed(5))->opacity, 1, 1e-6);
    // Invalid settings never show.
    EXPECT_FALSE(OpeningTitleRenderer::phase(1, timed(0)));
}

TEST(OpeningTitleColours, ClampFallBackToWhiteAndPickAReadableInk) {
    const QColor white = QColor::fromRgbF(1, 1, 1);
    const QColor dark = OpeningTitleRenderer::darkInk;
    struct Case {
        RGB rgb;
        QColor colour, ink;
    } cases[] = {
        {{1, 1, 1}, white, dark},
        {{0.2, 0.2, 0.2}, QColor::fromRgbF(0.2f, 0.2f, 0.2f), white},
        {{1.5, 0.5, -1}, QColor::fromRgbF(1, 0.5f, 0), dark}, // luma of the unclamped components
        {{-2, 1, 0}, QColor::fromRgbF(0, 1, 0), white},        // 0.72 clamped, 0.29 as given
        {{0.5, 0.5}, white, dark},                            // wrong count: white fill, dark ink
        {{nan, 0, 0}, white, white},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpeningTitleRenderer::color(c.rgb).rgba(), c.colour.rgba());
        EXPECT_EQ(OpeningTitleRenderer::contrastingInk(c.rgb).rgba(), c.ink.rgba());
    }
    EXPECT_EQ(qAlpha(OpeningTitleRenderer::color({0, 0, 0}, 2).rgba()), 255);
    EXPECT_EQ(qAlpha(OpeningTitleRenderer::color({0, 0, 0}, -1).rgba()), 0);
}

TEST(OpeningTitleOutline, WalksThePerimeterClockwiseFromTheTopLeft) {
    // A 100 × 50 rectangle; the stroke is 2 wide. Probes on each edge's middle.
    struct Case {
        double progress;
        bool top, right, bottom, left;
    } cases[] = {
        {0, false, false, false, false},
        {0.5, true, true, false, false}, // 150 of 300 units: the top and the right edge
        {0.75, true, true, true, false},
        {1, true, true, true, true},
    };
    for (const Case& c : cases) {
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        OpeningTitleRenderer::outline(p, QRectF(20, 20, 100, 50), c.progress, Qt::white, 2);
        p.end();
        EXPECT_EQ(qAlpha(image.pixel(70, 20)) > 0, c.top) << c.progress;
        EXPECT_EQ(qAlpha(image.pixel(120, 45)) > 0, c.right) << c.progress;
        EXPECT_EQ(qAlpha(image.pixel(70, 70)) > 0, c.bottom) << c.progress;
        EXPECT_EQ(qAlpha(image.pixel(20, 45)) > 0, c.left) << c.progress;
    }
    // Half of the top edge only at progress 1/6 (50 units).
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    OpeningTitleRenderer::outline(p, QRectF(20, 20, 100, 50), 1.0 / 6, Qt::white, 2);
    p.end();
    EXPECT_GT(qAlpha(image.pixel(60, 20)), 0);
    EXPECT_EQ(qAlpha(image.pixel(80, 20)), 0);
}

TEST(OpeningTitleDrawing, AlphaAnchorSizeAndTimeDecideWhetherAndWhereItShows) {
    const Graphic g = titleOf(OpeningTitleStyle::impact);
    EXPECT_TRUE(anyDrawn(drawn(g, 1)));
    EXPECT_FALSE(anyDrawn(drawn(g, 1, 0)));
    EXPECT_FALSE(anyDrawn(drawn(g, 1, nan)));
    EXPECT_FALSE(anyDrawn(drawn(g, 5)));
    EXPECT_EQ(drawn(g, 1, 1.7), drawn(g, 1, 1)); // alpha above 1 draws as 1
    Graphic animated = g;
    animated.openingTitle->animationEnabled = true;
    EXPECT_FALSE(anyDrawn(drawn(animated, 0))); // opacity 0 at the start

    Graphic badAnchor = g;
    badAnchor.points = {{nan, 0.5}};
    Graphic badSize = g;
    badSize.size = nan;
    EXPECT_FALSE(anyDrawn(drawn(badAnchor, 1)));
    EXPECT_FALSE(anyDrawn(drawn(badSize, 1)));

    // Without a point the style's default anchor applies.
    for (const OpeningTitleStyle style :
         {OpeningTitleStyle::impact, OpeningTitleStyle::bottomCaption, OpeningTitleStyle::cornerGlass}) {
        Graphic unanchored = titleOf(style);
        unanchored.points.clear();
        Graphic anchored = titleOf(style);
        anchored.points = {OpeningTitleRenderer::defaultAnchor(style)};
        EXPECT_EQ(drawn(unanchored, 1), drawn(anchored, 1)) << static_cast<int>(style);
    }
    EXPECT_EQ(OpeningTitleRenderer::defaultAnchor(OpeningTitleStyle::impact), (Point{0.5, 0.5}));
    EXPECT_EQ(OpeningTitleRenderer::defaultAnchor(OpeningTitleStyle::bottomCaption), (Point{0.5, 0.91}));
    EXPECT_EQ(OpeningTitleRenderer::defaultAnchor(OpeningTitleStyle::cornerGlass), (Point{0.8, 0.09}));

    const auto width = [&](double size) {
        Graphic sized = g;
        sized.points = {{0.5, 0.5}};
        sized.size = size;
        return unite(OpeningTitleRenderer::textRegions(sized, 1)).width();
    };
    EXPECT_DOUBLE_EQ(width(0.05), width(0.1));
    EXPECT_DOUBLE_EQ(width(9), width(4));
    EXPECT_NEAR(width(4) / width(1), 4, 0.2);
}

TEST(OpeningTitleRegions, ReportTheTitleAndSubtitleLinesOnly) {
    struct Case {
        OpeningTitleStyle style;
        std::string title, subtitle;
        int titles, subtitles;
    } cases[] = {
        {OpeningTitleStyle::impact, "MATCH DAY", "SUB LINE", 1, 1},
        {OpeningTitleStyle::impact, "  \n ", "SUB LINE", 0, 1}, // blank title: no main line
        {OpeningTitleStyle::impact, "MATCH DAY", " \n", 1, 0},
        {OpeningTitleStyle::bottomCaption, "MATCH DAY", "SUB LINE", 1, 0},
    };
    for (const Case& c : cases) {
        int titles = 0, subtitles = 0;
        for (const TextRegion& r : OpeningTitleRenderer::textRegions(titleOf(c.style, c.title, c.subtitle), 1))
            (r.subtitle ? subtitles : titles)++;
        EXPECT_EQ(titles, c.titles) << c.title;
        EXPECT_EQ(subtitles, c.subtitles) << c.subtitle;
    }
    // Every style reports its title in the title's colour; decorative strings ("01" and the
    // like) only when they equal the title.
    for (const auto& [style, name] : EnumStrings<OpeningTitleStyle>::table) {
        Graphic g = titleOf(style, "QQQ", "ZZZ");
        g.colorRGB = RGB{0.0, 1.0, 0.0};
        const auto regions = OpeningTitleRenderer::textRegions(g, 1);
        ASSERT_FALSE(regions.empty()) << name;
        bool title = false;
        for (const TextRegion& r : regions) {
            EXPECT_TRUE(QRectF(-50, -50, 1380, 820).contains(r.rect)) << name;
            if (!r.subtitle && r.rgb == RGB{0.0, 1.0, 0.0}) title = true;
        }
        EXPECT_TRUE(title) << name;
    }
    // Glitch reports each of the four strips of its title, and its two coloured copies during
    // the entrance.
    Graphic glitch = titleOf(OpeningTitleStyle::glitch, "QQQ", "");
    int shown = 0;
    for (const TextRegion& r : OpeningTitleRenderer::textRegions(glitch, 1)) shown += !r.subtitle;
    glitch.openingTitle->animationEnabled = true;
    int entering = 0;
    for (const TextRegion& r : OpeningTitleRenderer::textRegions(glitch, 0.3)) entering += !r.subtitle;
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(entering, 6);
}

// The main text rectangles of the full-frame styles, around the anchor.
const std::pair<OpeningTitleStyle, QRectF> fullFrameTextBoxes[] = {
    {OpeningTitleStyle::bottomCaption, {-570, -50, 1140, 100}}, {OpeningTitleStyle::impact, {-430, -80, 850, 130}},
    {OpeningTitleStyle::split, {-452, -90, 904, 134}},          {OpeningTitleStyle::cinema, {-470, -73, 940, 132}},
    {OpeningTitleStyle::broadcast, {-449, -78, 865, 128}},      {OpeningTitleStyle::neon, {-425, -91, 850, 131}},
    {OpeningTitleStyle::tactical, {-425, -88, 850, 135}},       {OpeningTitleStyle::glitch, {-458, -92, 916, 136}},
    {OpeningTitleStyle::outline, {-480, -115, 960, 152}},       {OpeningTitleStyle::scoreline, {-375, -88, 825, 130}},
    {OpeningTitleStyle::minimal, {-480, -75, 960, 129}},
};

QRectF aboutCentre(const QRectF& r, double s, QPointF at) {
    const QSizeF size = r.size() * s;
    return QRectF(r.center() + at - QPointF(size.width() / 2, size.height() / 2), size);
}

TEST(OpeningTitleRegions, LieInsideTheirStyleBoxesAlsoScaledAboutTheirCentres) {
    for (const double scale : {1.0, 2.0}) {
        for (const auto& [style, box] : fullFrameTextBoxes) {
            Graphic g = titleOf(style, "MATCH DAY", "");
            g.points = {{0.5, 0.5}};
            g.openingTitle->mainTextScale = scale;
            const auto regions = OpeningTitleRenderer::textRegions(g, 1);
            ASSERT_FALSE(regions.empty()) << static_cast<int>(style);
            const QRectF allowed = aboutCentre(box, scale, {640, 360}).adjusted(-0.5, -0.5, 0.5, 0.5);
            for (const TextRegion& r : regions) EXPECT_TRUE(allowed.contains(r.rect)) << static_cast<int>(style);
        }
    }
    // The corner titles stay inside their box around the anchor (0.8, 0.09), at 1 and at 2.
    for (const auto& [style, name] : EnumStrings<OpeningTitleStyle>::table) {
        if (!isCornerTitle(style)) continue;
        for (const double size : {1.0, 2.0}) {
            Graphic g = titleOf(style, "BEAT THE PRESS", "FOCUS");
            g.points = {{0.8, 0.09}};
            g.size = size;
            for (const TextRegion& r : OpeningTitleRenderer::textRegions(g, 1))
                EXPECT_TRUE(aboutCentre(QRectF(-215, -50, 430, 100), size, {1024, 64.8}).contains(r.rect))
                    << name << " " << size;
        }
    }
}

TEST(OpeningTitleRegions, ScaleAboutTheirCentresAndFollowTheMotion) {
    for (const auto& [style, name] : EnumStrings<OpeningTitleStyle>::table) {
        if (isCornerTitle(style)) continue; // their tight boxes shrink a doubled text again
        Graphic g = titleOf(style, "AB", "CD");
        g.points = {{0.5, 0.5}};
        const auto plain = OpeningTitleRenderer::textRegions(g, 1);
        g.openingTitle->mainTextScale = 2;
        const auto doubled = OpeningTitleRenderer::textRegions(g, 1);
        ASSERT_EQ(plain.size(), doubled.size()) << name;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            if (plain[i].subtitle) continue;
            // A short text grows with its font, about the same centre.
            EXPECT_NEAR(doubled[i].font, 2 * plain[i].font, 1e-6) << name;
            EXPECT_NEAR(doubled[i].rect.center().y(), plain[i].rect.center().y(), 3) << name;
        }
    }
    // The impact title slides in from the left: its line moves with the motion.
    Graphic g = titleOf(OpeningTitleStyle::impact, "AB", "");
    g.points = {{0.5, 0.5}};
    g.openingTitle->animationEnabled = true;
    const double entering = OpeningTitleRenderer::textRegions(g, 0.2).at(0).rect.left();
    const double shown = OpeningTitleRenderer::textRegions(g, 2).at(0).rect.left();
    EXPECT_LT(entering, shown - 10);
}

TEST(OpeningTitleFit, ShrinksInTwoPointStepsToFourteenAndCutsLongTexts) {
    std::string longText;
    for (int i = 0; i < 200; ++i) longText += "WWWW ";
    struct Case {
        std::string text;
        double font;
    } cases[] = {
        {"MATCH DAY", 82},                                // fits at the base size
        {longText, 14},                                   // never fits: the floor
    };
    for (const Case& c : cases) {
        const auto regions = OpeningTitleRenderer::textRegions(titleOf(OpeningTitleStyle::impact, c.text, ""), 1);
        ASSERT_FALSE(regions.empty());
        EXPECT_DOUBLE_EQ(regions[0].font, c.font) << c.text;
    }
    // A text that needs a few steps lands on an even step below the base.
    const auto middling = OpeningTitleRenderer::textRegions(
        titleOf(OpeningTitleStyle::impact, "MATCH DAY MATCH DAY MATCH DAY", ""), 1);
    const double size = middling.at(0).font;
    EXPECT_LT(size, 82);
    EXPECT_GE(size, 14);
    EXPECT_DOUBLE_EQ(std::fmod(82 - size, 2), 0);

    // Past 1000 graphemes the text is cut: a longer text lays out exactly like its first 1000.
    std::string thousand;
    for (int i = 0; i < 1000; ++i) thousand += "e\u0301"; // one grapheme of two code points
    const auto cut = OpeningTitleRenderer::textRegions(titleOf(OpeningTitleStyle::minimal, thousand, ""), 1);
    Graphic longer = titleOf(OpeningTitleStyle::minimal, thousand + std::string(500, 'x'), "");
    // The longer text's region is reported (it is the title), with the fit of its first 1000.
    const auto regions = OpeningTitleRenderer::textRegions(longer, 1);
    ASSERT_EQ(cut.size(), regions.size());
    EXPECT_EQ(cut.at(0).rect, regions.at(0).rect);
    EXPECT_DOUBLE_EQ(cut.at(0).font, regions.at(0).font);
}

TEST(OpeningTitleFit, AHeldTitleLaysNothingOutAgain) {
    const Graphic g = titleOf(OpeningTitleStyle::cinema, "HELD TITLE", "HELD SUB");
    drawn(g, 1);
    const std::size_t before = OpeningTitleRenderer::textFitLayoutCount();
    for (double t = 1; t < 2; t += 0.1) drawn(g, t);
    EXPECT_EQ(OpeningTitleRenderer::textFitLayoutCount(), before);
}

// Every line of every style shows in every face the font picker offers: a face sets the
// characters it lacks in the fallback face, character by character (a symbol face such as
// Standard Symbols PS dropped all Japanese), and a face with a generous leading keeps its one
// line in a box cut to its size (C059 lost the subtitle of the SLASH corner title). A line shows
// when blanking it (the same number of spaces, so the layout stays) changes the pixels where it
// is reported.
TEST(OpeningTitleFit, EveryLineOfEveryStyleShowsInEveryFace) {
    const char* faces[] = {"C059-Bold",       "C059-Roman",      "StandardSymbolsPS",
                           "DejaVuSans-Bold", "LiberationSerif", "Inter-Bold"};
    const std::pair<std::string, std::string> samples[] = {{"MATCH DAY", "MATCH ANALYSIS"},
                                                           {"ハイプレス攻略", "試合分析"}};
    constexpr double scale = 0.5; // half size: the same lines, a quarter of the pixels
    const auto draw = [](const Graphic& g) {
        QImage image(640, 360, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.scale(scale, scale);
        OpeningTitleRenderer::draw(p, g, 1, 1);
        p.end();
        return image;
    };
    const auto blanked = [](const std::string& text) {
        return std::string(static_cast<std::size_t>(QString::fromStdString(text).size()), ' ');
    };
    for (const char* face : faces) {
        ASSERT_TRUE(Fonts::postScriptNamed(face, 12))
            << face << " is not installed (C059 and Standard Symbols PS come with fonts-urw-base35, which "
            << "scripts/setup installs)";
        for (const auto& [title, subtitle] : samples)
            for (const auto& [style, name] : EnumStrings<OpeningTitleStyle>::table) {
                Graphic g = titleOf(style, title, subtitle);
                g.openingTitle->fontName = face;
                const QImage shown = draw(g);
                Graphic noTitle = g, noSubtitle = g;
                noTitle.text = blanked(title);
                noSubtitle.openingTitle->subtitle = blanked(subtitle);
                const QImage withoutTitle = draw(noTitle), withoutSubtitle = draw(noSubtitle);
                for (const TextRegion& region : OpeningTitleRenderer::textRegions(g, 1)) {
                    const QImage& without = region.subtitle ? withoutSubtitle : withoutTitle;
                    const QRect r = QRectF(region.rect.topLeft() * scale, region.rect.size() * scale)
                                        .toAlignedRect()
                                        .intersected(shown.rect());
                    int inked = 0;
                    for (int y = r.top(); y <= r.bottom(); ++y)
                        for (int x = r.left(); x <= r.right(); ++x)
                            inked += std::abs(qGray(shown.pixel(x, y)) - qGray(without.pixel(x, y))) > 40;
                    EXPECT_GE(inked, 20)
                        << face << " " << name << " loses its "
                        << (region.subtitle ? "subtitle \"" + subtitle : "title \"" + title) << "\"";
                }
            }
    }
}

// A face whose line is taller than its box even at the smallest size (a MathJax face's line is
// several times its size) still shows that line, set smaller, instead of nothing.
TEST(OpeningTitleFit, ALineTallerThanItsBoxAtTheSmallestSizeIsSetSmaller) {
    using OpeningTitleRenderer::TextFitRequest;
    TextFitRequest request;
    request.text = "MATCH ANALYSIS";
    request.faceKey = "short box";
    request.font = [](double size) { return Fonts::titleSystem(size, QFont::DemiBold); };
    request.startSize = 14;
    request.box = {360, 8}; // lower than a 14-point line
    const auto fit = OpeningTitleRenderer::fitText(request);
    EXPECT_LT(fit->fontSize, 14);
    EXPECT_GT(fit->fontSize, 4);
    EXPECT_FALSE(fit->glyphs.isEmpty());
    EXPECT_LE(fit->glyphBounds.height(), 8 + 2);
}

TEST(OpeningTitleDispatch, TimelineTextWinsOverAnImageAndAFontNameThatIsNotThereFallsBack) {
    Graphic g = titleOf(OpeningTitleStyle::impact);
    g.openingTitle->fontName = "NoSuchFont-Bold";
    Graphic plain = titleOf(OpeningTitleStyle::impact);
    EXPECT_EQ(drawn(g, 1), drawn(plain, 1));
}

TEST(OpeningTitlePreview, IsTheFullyShownCardWithinItsSizeLimits) {
    EXPECT_TRUE(OpeningTitleRenderer::preview(OpeningTitleStyle::impact, 4097, 100).isNull());
    EXPECT_TRUE(OpeningTitleRenderer::preview(OpeningTitleStyle::impact, 0, 100).isNull());
    const QImage small = OpeningTitleRenderer::preview(OpeningTitleStyle::impact, 320, 180);
    const QImage full = OpeningTitleRenderer::preview(OpeningTitleStyle::impact, 1280, 720);
    ASSERT_EQ(small.size(), QSize(320, 180));
    // The background colour in a corner; at a quarter of the size the picture is the full one
    // scaled down (compared coarsely).
    EXPECT_EQ(small.pixelColor(2, 2).name(), QColor::fromRgbF(0.025f, 0.035f, 0.045f).name());
    const QImage reduced = full.scaled(320, 180, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    long long difference = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            difference += std::abs(qGray(small.pixel(x, y)) - qGray(reduced.pixel(x, y)));
    EXPECT_LT(static_cast<double>(difference) / (320 * 180), 12);
}

// Held titles are laid from a layer kept between frames (render/KeptLayer). Asking for text
// regions draws the title itself, which gives the drawing to compare the laid layer with.
namespace held {

// Something to lay the title on: a gradient with stripes, so a wrong blend or offset shows.
QImage backdrop(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] =
                qRgb((x * 255) / size.width(), (y * 255) / size.height(), (x / 7 + y / 5) % 2 ? 200 : 40);
    }
    return image;
}

struct Target {
    QSize size{1280, 720};
    QTransform transform;
    double opacity = 1;
    QRect clip;
};

// The frame with the title drawn on it, laid from its layer where it is held, or drawn itself
// with `direct`.
QImage onFrame(const Target& target, const Graphic& g, double time, double alpha, bool direct) {
    QImage image = backdrop(target.size);
    QPainter p(&image);
    p.setTransform(target.transform);
    p.setOpacity(target.opacity);
    if (!target.clip.isNull()) p.setClipRect(target.clip);
    const OpeningTitleRenderer::TextRegionCallback ignore = [](const QRectF&, bool, const QFont&,
                                                               const QColor&) {};
    OpeningTitleRenderer::draw(p, g, time, alpha, direct ? &ignore : nullptr);
    p.end();
    return image;
}

// How far two frames of one size differ: the largest difference of a component, and the PSNR.
struct Difference {
    int largest = 0;
    double psnr = 0;
};
Difference difference(const QImage& a, const QImage& b) {
    Difference d;
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            for (const int e :
                 {qRed(p[x]) - qRed(q[x]), qGreen(p[x]) - qGreen(q[x]), qBlue(p[x]) - qBlue(q[x])}) {
                d.largest = std::max(d.largest, std::abs(e));
                squares += double(e) * e;
            }
    }
    const double mse = squares / (3.0 * a.width() * a.height());
    d.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 1000;
    return d;
}

// The largest difference of a colour component between two frames of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            largest =
                std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                          std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
    }
    return largest;
}

Graphic animatedTitle(OpeningTitleStyle style) {
    Graphic g = titleOf(style, "MATCH DAY 守備→攻撃", "HELD SUBTITLE");
    g.points = {OpeningTitleRenderer::defaultAnchor(style)};
    g.openingTitle->animationEnabled = true;
    g.openingTitle->duration = 10;
    g.openingTitle->accentRGB = defaultAccent(style);
    return g;
}

} // namespace held

// Every style, held, at the canvas size, at 1080p, at an odd scale off whole pixels, as a
// thumbnail (where glows spread far past the title in canvas units), faded, and clipped to the
// frame: laid from its layer it looks as drawn, within three levels where
// translucent shapes blended with each other in the layer round differently than blended onto
// the frame one by one, and above 60 dB; the layer is kept and serves the next frame. A clip that
// cuts into the title changes how Qt draws some shapes (a dashed line's dashes start at the
// clip): such a title is drawn itself.
TEST(OpeningTitleLayers, AHeldTitleLaidFromItsLayerLooksAsDrawn) {
    using held::Target;
    struct Row {
        std::string what;
        Target target;
        bool kept = true;
    };
    const std::vector<Row> rows{
        {"canvas", Target{}},
        {"1080p", Target{{1920, 1080}, QTransform::fromScale(1.5, 1.5)}},
        {"odd scale", Target{{1000, 600}, QTransform::fromTranslate(3.37, -2.6).scale(0.77, 0.81)}},
        {"thumbnail", Target{{320, 180}, QTransform::fromScale(0.25, 0.25)}},
        {"faded painter", Target{{1280, 720}, {}, 0.55}},
        {"clipped to the frame", Target{{1280, 720}, {}, 1, QRect(0, 0, 1280, 720)}},
        {"clipped inside", Target{{1280, 720}, {}, 1, QRect(300, 200, 500, 260)}, false},
    };
    for (const auto& [style, name] : EnumStrings<OpeningTitleStyle>::table)
        for (const Row& row : rows)
            for (const double alpha : {1.0, 0.7}) {
                const std::string what =
                    std::string(name) + " " + row.what + " alpha " + std::to_string(alpha);
                const Graphic g = held::animatedTitle(style);
                const QImage direct = held::onFrame(row.target, g, 5, alpha, true);
                const std::size_t before = OpeningTitleRenderer::keptTitleLayerCount();
                const QImage first = held::onFrame(row.target, g, 5, alpha, false);
                const std::size_t after = OpeningTitleRenderer::keptTitleLayerCount();
                const QImage later = held::onFrame(row.target, g, 6.5, alpha, false);
                EXPECT_EQ(later, first) << what;
                if (!row.kept) {
                    EXPECT_EQ(first, direct) << what;
                    EXPECT_EQ(after, before) << what;
                    continue;
                }
                const held::Difference d = held::difference(first, direct);
                EXPECT_LE(d.largest, 3) << what;
                EXPECT_GE(d.psnr, 60) << what;
                EXPECT_EQ(after, std::min<std::size_t>(before + 1, 12)) << what;
            }
}

// A layer is laid only for the title, phase and target it was drawn for: each change that shows
// draws the title again.
TEST(OpeningTitleLayers, EveryChangeThatShowsIsDrawnAgain) {
    using held::Target;
    const Graphic base = held::animatedTitle(OpeningTitleStyle::neon);
    struct Case {
        std::string what;
        Graphic g;
        double time = 5;
        double alpha = 1;
        Target target;
    };
    std::vector<Case> cases;
    const auto changed = [&](std::string what, const std::function<void(Graphic&)>& change) {
        Graphic g = base;
        change(g);
        cases.push_back({std::move(what), g});
    };
    changed("title", [](Graphic& g) { g.text = "CHANGED"; });
    changed("subtitle", [](Graphic& g) { g.openingTitle->subtitle = "OTHER LINE"; });
    changed("accent", [](Graphic& g) { g.openingTitle->accentRGB = {0.1, 0.9, 0.2}; });
    changed("ink", [](Graphic& g) { g.colorRGB = RGB{1, 0.8, 0}; });
    changed("anchor", [](Graphic& g) { g.points = {{0.45, 0.55}}; });
    changed("size", [](Graphic& g) { g.size = 0.8; });
    changed("text scale", [](Graphic& g) { g.openingTitle->textScale = 0.7; });
    changed("subtitle colour", [](Graphic& g) { g.openingTitle->subtitleRGB = RGB{0, 0, 1}; });
    changed("style", [](Graphic& g) { g.openingTitle->style = OpeningTitleStyle::impact; });
    cases.push_back({"opacity", base, 5, 0.5});
    cases.push_back({"in its entrance", base, 0.3});
    cases.push_back({"in its exit", base, 9.8});
    cases.push_back(
        {"a quarter pixel over", base, 5, 1, Target{{1280, 720}, QTransform::fromTranslate(0.25, 0)}});
    cases.push_back({"a larger frame", base, 5, 1, Target{{1920, 1080}, QTransform::fromScale(1.5, 1.5)}});
    cases.push_back({"a faded painter", base, 5, 1, Target{{1280, 720}, {}, 0.4}});
    cases.push_back({"a clip", base, 5, 1, Target{{1280, 720}, {}, 1, QRect(0, 0, 640, 360)}});

    const QImage unchanged = held::onFrame(Target{}, base, 5, 1, false);
    for (const Case& c : cases) {
        // The unchanged title's layer is kept when the changed one is asked for.
        EXPECT_EQ(held::onFrame(Target{}, base, 5, 1, false), unchanged) << c.what;
        const QImage laid = held::onFrame(c.target, c.g, c.time, c.alpha, false);
        const QImage direct = held::onFrame(c.target, c.g, c.time, c.alpha, true);
        EXPECT_LE(held::largestDifference(laid, direct), 2) << c.what;
        if (laid.size() == unchanged.size()) {
            EXPECT_GT(held::largestDifference(laid, unchanged), 8) << c.what;
        }
    }
}

// The export composes frames on several threads at once: each gets the title as drawn, whether
// it draws the layer, finds it kept or finds it pushed out by other titles meanwhile.
TEST(OpeningTitleLayers, ThreadsDrawingAtOnceGetTheSameFrames) {
    std::vector<Graphic> titles;
    for (int i = 0; i < 16; ++i) {
        Graphic g = held::animatedTitle(i % 2 ? OpeningTitleStyle::neon : OpeningTitleStyle::broadcast);
        g.text = "TITLE " + std::to_string(i);
        titles.push_back(g);
    }
    std::vector<QImage> expected;
    for (const Graphic& g : titles)
        expected.push_back(held::onFrame(held::Target{}, g, 5, 1, true));
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < titles.size(); ++i) {
                    const std::size_t k = (i * 5 + std::size_t(t)) % titles.size();
                    const QImage frame = held::onFrame(held::Target{}, titles[k], 4 + 0.1 * round, 1, false);
                    if (held::largestDifference(frame, expected[k]) > 2) ++wrong;
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Sixteen titles held at once: the layers kept stay within their bound.
    EXPECT_LE(OpeningTitleRenderer::keptTitleLayerCount(), 12u);
}

} // namespace opening_title_renderer_test
} // namespace zb
