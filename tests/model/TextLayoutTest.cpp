/*
 * Checks how a text graphic is measured and laid out, and which installed fonts its text is drawn
 * with. A graphic becomes styled text with font, colours and alignment; that is laid out at a
 * wrapping width into lines, while the height is asked of the graphic directly and must agree with
 * such a layout. The font checks cover name lookup, the fallback for Japanese and the canvas
 * resolution. They expect exact families, so those fonts must be installed where the tests run.
 */
#include "model/TextLayout.h"
#include "model/Graphic.h"
#include "render/Fonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace text_layout_test {

Graphic textGraphic(std::string text, double size = 1) {
    Graphic g;
    g.kind = GraphicKind::text;
    g.text = std::move(text);
    g.size = size;
    return g;
}

std::string repeat(const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

TEST(TextLayout, WrapWidthRule) {
    struct Case {
        const char* what;
        std::string text;
        double size;
        std::optional<double> textWidth;
        double width;
    };
    // Without textWidth the width is characters times 30 times size times 0.94, plus 8, kept
    // between 300 and 1100. Twenty characters at size 1 give 20 * 28.2 + 8 = 572, one gives 36.2
    // and is raised, and sixty give 1700 and are cut. The flag and the accented letter are two
    // code points each, yet count once.
    const Case cases[] = {
        {"empty text is raised to 300", "", 1, std::nullopt, 300},
        {"one character is raised to 300", "A", 1, std::nullopt, 300},
        {"20 characters", repeat("a", 20), 1, std::nullopt, 20 * 30 * 0.94 + 8},
        {"size scales the width", repeat("a", 10), 2, std::nullopt, 10 * 60 * 0.94 + 8},
        {"60 characters are limited to 1100", repeat("a", 60), 1, std::nullopt, 1100},
        {"Japanese counts characters, not bytes", repeat("日本", 10), 1, std::nullopt, 20 * 30 * 0.94 + 8},
        {"a flag is one character", repeat("🇯🇵", 15), 1, std::nullopt, 15 * 30 * 0.94 + 8},
        {"a combining accent joins its letter", repeat("e\xCC\x81", 12), 1, std::nullopt, 12 * 30 * 0.94 + 8},
        {"textWidth wins", repeat("a", 60), 1, 80, 80},
        {"textWidth is not clamped", "A", 1, 1100, 1100},
    };
    for (const auto& c : cases) {
        auto g = textGraphic(c.text, c.size);
        g.textWidth = c.textWidth;
        EXPECT_NEAR(TextLayout::wrapWidth(g), c.width, 1e-9) << c.what;
    }
}

TEST(TextLayout, HeightNeverBelowOneLineBlock) {
    // At size 1 the height must be at least 38 and below 68; at 0.2, at least 14 and below 20.
    for (const double size : {0.2, 0.5, 1.0, 2.5, 4.0}) {
        for (const std::string text : {"", "A", "日"}) {
            const auto h = TextLayout::height(textGraphic(text, size));
            EXPECT_GE(h, 30 * size + 8) << "size " << size << " text '" << text << "'";
            // Still one line: well under two line heights.
            EXPECT_LT(h, 2 * 30 * size + 8) << "size " << size << " text '" << text << "'";
            EXPECT_EQ(h, std::ceil(h)) << "whole pixels";
        }
    }
}

TEST(TextLayout, EmptyTextLaysOutOneSpace) {
    const auto g = textGraphic("");
    const auto styled = TextLayout::attributed(g);
    // A layout of the space has one line, which gives empty text the height of a line rather than
    // none.
    EXPECT_EQ(styled.text, QStringLiteral(" "));
    const auto layout = TextLayout::layOut(styled, TextLayout::wrapWidth(g));
    EXPECT_EQ(layout->lineCount(), 1);
    EXPECT_GE(TextLayout::height(g), 38);
}

TEST(TextLayout, LongWordsBreakInsideNarrowWidth) {
    auto g = textGraphic("Abcdefghijklmnopqrstuvwxyz Abcdefghijklmnopqrstuvwxyz");
    const double oneLine = TextLayout::height(g); // 1100 wide: fits on one line
    g.textWidth = 80;
    const auto layout = TextLayout::layOut(TextLayout::attributed(g), 80);
    ASSERT_GE(layout->lineCount(), 6);
    for (int i = 0; i < layout->lineCount(); ++i)
        EXPECT_LE(layout->lineAt(i).naturalTextWidth(), 80.0 + 1e-6) << "line " << i;
    const double wrapped = TextLayout::height(g);
    EXPECT_GT(wrapped, oneLine * 5);
    // The height is the bottom of the last line, rounded up, plus 4. This holds only if height()
    // wraps at the same 80 as the layout above.
    EXPECT_EQ(wrapped, std::ceil(layout->lineAt(layout->lineCount() - 1).rect().bottom()) + 4);
}

TEST(TextLayout, NewlinesBreakLines) {
    const auto single = TextLayout::height(textGraphic("first"));
    const auto g = textGraphic("first\nsecond\r\nthird");
    const auto layout = TextLayout::layOut(TextLayout::attributed(g), TextLayout::wrapWidth(g));
    // The carriage return and line feed together make one break; counted apart they would give a
    // fourth line.
    EXPECT_EQ(layout->lineCount(), 3);
    // Taking 4 off leaves the line without its margin. If a line is 35 tall, single is 39 and the
    // bound 87.5, which two lines at 74 miss and three at 109 pass.
    EXPECT_GT(TextLayout::height(g), 2.5 * (single - 4));
}

TEST(TextLayout, Alignment) {
    struct Case {
        std::optional<TextAlignment> stored;
        Qt::Alignment horizontal;
    };
    const Case cases[] = {
        {std::nullopt, Qt::AlignLeft},
        {TextAlignment::left, Qt::AlignLeft},
        {TextAlignment::center, Qt::AlignHCenter},
        {TextAlignment::right, Qt::AlignRight},
    };
    for (const auto& c : cases) {
        auto g = textGraphic("Goal");
        g.textAlignment = c.stored;
        g.textWidth = 600;
        const auto styled = TextLayout::attributed(g);
        // The mask drops any vertical flags, so only the horizontal part is compared.
        EXPECT_EQ(styled.alignment & (Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignRight), c.horizontal);
        EXPECT_EQ(styled.textOption().alignment(), styled.alignment);

        // Where the line actually sits within the wrapping width.
        const auto layout = TextLayout::layOut(styled, 600);
        const auto line = layout->lineAt(0).naturalTextRect();
        const double expectedLeft = c.horizontal == Qt::AlignLeft      ? 0
                                    : c.horizontal == Qt::AlignHCenter ? (600 - line.width()) / 2
                                                                       : 600 - line.width();
        EXPECT_NEAR(line.left(), expectedLeft, 1.0) << static_cast<int>(c.horizontal);
    }
}

TEST(TextLayout, CentredLinesEachCentred) {
    auto g = textGraphic("Press high and win the ball back quickly in midfield");
    g.textAlignment = TextAlignment::center;
    g.textWidth = 200;
    const auto layout = TextLayout::layOut(TextLayout::attributed(g), 200);
    // With a single line the loop would not show that each line is centred by itself, so the text
    // must wrap.
    ASSERT_GT(layout->lineCount(), 1);
    for (int i = 0; i < layout->lineCount(); ++i) {
        const auto r = layout->lineAt(i).naturalTextRect();
        EXPECT_NEAR(r.center().x(), 100, 1.0) << "line " << i;
    }
}

TEST(TextLayout, ColoursAndOutline) {
    struct Case {
        const char* what;
        std::optional<RGB> color;
        std::optional<bool> outline;
        std::optional<RGB> outlineRGB;
        QColor text;
        std::optional<QColor> stroke;
    };
    const Case cases[] = {
        {"defaults", std::nullopt, std::nullopt, std::nullopt, Qt::white, std::nullopt},
        {"outline colour alone draws nothing", std::nullopt, std::nullopt, RGB{1, 0, 0}, Qt::white,
         std::nullopt},
        {"outline false", RGB{0, 0, 1}, false, RGB{1, 0, 0}, Qt::blue, std::nullopt},
        {"outline true, default black", RGB{0, 0, 1}, true, std::nullopt, Qt::blue, QColor(Qt::black)},
        {"outline true with its colour", RGB{1, 1, 0}, true, RGB{1, 0, 0}, Qt::yellow, QColor(Qt::red)},
        {"only the first three components", RGB{0, 1, 0, 0.2}, true, RGB{0, 0, 1, 0.5}, Qt::green,
         QColor(Qt::blue)},
    };
    for (const auto& c : cases) {
        auto g = textGraphic("Pass", 1.5);
        g.colorRGB = c.color;
        g.textOutline = c.outline;
        g.outlineRGB = c.outlineRGB;
        const auto styled = TextLayout::attributed(g);
        EXPECT_EQ(styled.color, c.text) << c.what;
        // A fourth colour component is ignored: the case with 0.2 still has to give full opacity.
        EXPECT_EQ(styled.color.alpha(), 255) << c.what;
        EXPECT_EQ(styled.outlineColor, c.stroke) << c.what;
        if (c.stroke) {
            EXPECT_EQ(styled.strokeWidth, -4) << c.what;
            // The stroke width is a percentage of the font size: 4 percent of 30 times 1.5, or 45,
            // is a pen of 1.8.
            EXPECT_NEAR(styled.outlinePenWidth(), 0.04 * 45, 1e-9) << c.what;
        } else {
            EXPECT_EQ(styled.outlinePenWidth(), 0) << c.what;
        }
    }
}

TEST(TextLayout, BoldSystemFontAtThirtyTimesSize) {
    const auto styled = TextLayout::attributed(textGraphic("Offside", 1.5));
    EXPECT_EQ(styled.font.pointSizeF(), 45);
    EXPECT_EQ(styled.font.weight(), QFont::Bold);
    EXPECT_TRUE(styled.wordWrap);
    // QFontInfo reports the font Qt really matched, while QFont itself only repeats the one asked
    // for.
    EXPECT_EQ(QFontInfo(styled.font).family(), QStringLiteral("Liberation Sans"));
}

TEST(Fonts, DocumentedNamesResolveToInstalledFonts) {
    struct Case {
        std::string_view name;
        // Kept as a bare pointer and read up to a terminating zero, so the pinned family names
        // must end in one and outlive this table.
        const char* family;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {"Helvetica-Bold", "Liberation Sans", QFont::Bold},
        {"HelveticaNeue-Bold", "Liberation Sans", QFont::Bold},
        {"HelveticaNeue-Medium", "Liberation Sans", QFont::Medium},
        // The named faces of the title styles are their pinned faces (Noto Sans CJK JP Black and
        // Noto Serif CJK JP SemiBold, under the program's own family names).
        {"HiraginoSans-W8", Fonts::pinnedFace(Fonts::TitleFace::captionHeavy).family.data(), QFont::Black},
        {"HiraMinProN-W6", Fonts::pinnedFace(Fonts::TitleFace::editorialSerif).family.data(), QFont::DemiBold},
        {"Menlo", "DejaVu Sans Mono", QFont::Normal},
    };
    for (const auto& c : cases) {
        const auto font = Fonts::named(c.name, 18);
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(QFontInfo(*font).family(), QString::fromUtf8(c.family)) << c.name;
        EXPECT_EQ(font->weight(), c.weight) << c.name;
        EXPECT_EQ(font->pointSizeF(), 18) << c.name;
    }
    // An unknown or empty name gives no font at all instead of a substitute.
    EXPECT_FALSE(Fonts::named("NoSuchFont-W3", 12));
    EXPECT_FALSE(Fonts::named("", 12));

    EXPECT_EQ(QFontInfo(Fonts::system(12)).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontInfo(Fonts::system(12, QFont::Bold)).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontInfo(Fonts::monospacedSystem(12)).family(), QStringLiteral("DejaVu Sans Mono"));
}

TEST(Fonts, JapaneseFallsBackToNotoSansCjk) {
    QTextLayout layout(QStringLiteral("Goal ゴール"), Fonts::system(30, QFont::Bold), Fonts::canvasDevice());
    // Lines may only be created between beginLayout() and endLayout(), and there are no glyph runs
    // until a line is laid out.
    layout.beginLayout();
    layout.createLine().setLineWidth(1000);
    layout.endLayout();
    QStringList families;
    // Text is split into glyph runs by the font that supplies the glyphs, so the runs show the
    // fallback that the requested font would hide.
    for (const auto& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    EXPECT_TRUE(families.contains(QStringLiteral("Liberation Sans"))) << families.join(", ").toStdString();
    EXPECT_TRUE(families.contains(QStringLiteral("Noto Sans CJK JP"))) << families.join(", ").toStdString();
}

TEST(Fonts, CanvasPointsAreCanvasPixels) {
    // Liberation Sans has an ascent of 0.905 em: 30 points on the canvas reach 27.15 pixels up,
    // whatever dpi the screen reports.
    for (const double size : {12.0, 30.0, 45.5}) {
        // A point equals a pixel only at 72 dots per inch, so the metrics are taken on the canvas
        // device instead of the screen.
        const QFontMetricsF metrics(Fonts::system(size), Fonts::canvasDevice());
        EXPECT_NEAR(metrics.ascent(), 0.905 * size, 0.05 * size) << size;
        // The advance per point must be the same at each size as at 30, so widths grow in
        // proportion to the size; 0.01 leaves room for rounding.
        EXPECT_NEAR(metrics.horizontalAdvance(QStringLiteral("M")) / size,
                    QFontMetricsF(Fonts::system(30), Fonts::canvasDevice()).horizontalAdvance("M") / 30, 0.01)
            << size;
    }
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    // An image carries its own resolution, so it has to be set before text sized in points is
    // drawn on it.
    Fonts::setCanvasResolution(image);
    EXPECT_EQ(image.logicalDpiX(), Fonts::canvasDpi);
    EXPECT_EQ(image.logicalDpiY(), Fonts::canvasDpi);
}

} // namespace text_layout_test
} // namespace zb
