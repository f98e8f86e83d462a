#include "support/FakeSegmenter.h"
#include "support/LanguageScope.h"

#include "render/RenderError.h"
#include "repair/ClickPlayerCutout.h"
#include "repair/CutoutMethod.h"
#include "repair/StoredPng.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <array>

namespace zb {
namespace click_player_cutout_test {

using ClickPlayerCutout::Ground;
using ClickPlayerCutout::Strategies;
using ClickPlayerCutout::Strategy;

// A strategy that answers with a fixed picture or throws, and counts its calls.
class FakeStrategy final : public Strategy {
  public:
    FakeStrategy(CutoutMethod method, bool answers) : method_(method), answers_(answers) {}
    CutoutMethod method() const override { return method_; }
    QImage cut(const QImage& crop, Point, const Ground&) const override {
        ++calls;
        if (!answers_) throw RenderError("no");
        QImage out(crop.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        return out;
    }
    mutable int calls = 0;

  private:
    CutoutMethod method_;
    bool answers_;
};

QImage grassFrame(int w = 1280, int h = 720) {
    QImage frame(w, h, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(60, 140, 50));
    return frame;
}

TEST(ClickPlayerCutout, TheFirstStrategyThatAnswersMakesTheCutout) {
    struct Case {
        std::array<bool, 3> answers;
        CutoutMethod method;
        std::array<int, 3> calls;
    };
    const Case cases[] = {
        {{true, true, true}, CutoutMethod::recognize, {1, 0, 0}},
        {{false, true, true}, CutoutMethod::personMask, {1, 1, 0}},
        {{false, false, true}, CutoutMethod::localContrast, {1, 1, 1}},
        {{false, false, false}, CutoutMethod::manual, {1, 1, 1}},
    };
    const test::LanguageScope japanese(DisplayLanguage::ja);
    for (const Case& c : cases) {
        auto recognize = std::make_shared<FakeStrategy>(CutoutMethod::recognize, c.answers[0]);
        auto mask = std::make_shared<FakeStrategy>(CutoutMethod::personMask, c.answers[1]);
        auto contrast = std::make_shared<FakeStrategy>(CutoutMethod::localContrast, c.answers[2]);
        CutoutMethod answered{};
        const Graphic g = ClickPlayerCutout::make(grassFrame(), {0.5, 0.5}, RGB{0.2, 0.5, 0.2}, 0.1,
                                                  {recognize, mask, contrast}, &answered);
        EXPECT_EQ(answered, c.method);
        EXPECT_EQ(g.cutoutMethod, cutoutMethodLabel(c.method));
        EXPECT_EQ((std::array<int, 3>{recognize->calls, mask->calls, contrast->calls}), c.calls);
        ASSERT_TRUE(g.playerCutoutPNG);
        const auto png = StoredPng::decode(*g.playerCutoutPNG);
        ASSERT_TRUE(png);
        // The uncut crop is kept opaque; a strategy's answer (transparent here) as it came.
        EXPECT_EQ(qAlpha(png->pixel(png->width() / 2, png->height() / 2)),
                  c.method == CutoutMethod::manual ? 255 : 0);
    }
}

// A strategy that answers only for crops up to or only for those beyond a height, with a player
// 130 pixels tall about the crop's middle: he runs past the first box's top and bottom, so that
// the box grows until it holds him.
class TallStrategy final : public Strategy {
  public:
    TallStrategy(CutoutMethod method, int height, bool beyond)
        : method_(method), height_(height), beyond_(beyond) {}
    CutoutMethod method() const override { return method_; }
    QImage cut(const QImage& crop, Point, const Ground&) const override {
        if ((crop.height() > height_) != beyond_) throw RenderError("no");
        QImage out(crop.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter(&out).fillRect(QRect(crop.width() / 3, crop.height() / 2 - 65, crop.width() / 3, 130),
                                Qt::white);
        return out;
    }

  private:
    CutoutMethod method_;
    int height_;
    bool beyond_;
};

TEST(ClickPlayerCutout, AGrownBoxTakesASurerStrategysCutAndNeverALaterOnes) {
    // The first box is 100 pixels high on a 720p frame; grown, it is taller.
    const struct {
        const char* name;
        bool recognizesBeyond; // recognize answers only for the grown box, else only for the first
        bool refused;          // the player runs past the first box, which is all that is cut
    } cases[] = {
        {"the first box is left to the fall-back, the grown one recognized", true, false},
        {"the first box recognized, the grown one left to the fall-back", false, true},
    };
    const test::LanguageScope english(DisplayLanguage::en);
    for (const auto& c : cases) {
        const Strategies chain{
            std::make_shared<TallStrategy>(CutoutMethod::recognize, 100, c.recognizesBeyond),
            std::make_shared<TallStrategy>(CutoutMethod::personMask, 0, true)};
        CutoutMethod answered{};
        try {
            const Graphic g =
                ClickPlayerCutout::make(grassFrame(), {0.5, 0.5}, RGB{0.2, 0.5, 0.2}, 0.1, chain, &answered);
            EXPECT_FALSE(c.refused) << c.name;
            EXPECT_EQ(answered, CutoutMethod::recognize) << c.name;
            EXPECT_GT((g.points[1].y - g.points[0].y) * 720, 100.5) << c.name;
        } catch (const RenderError& e) {
            // The fall-back's cut of the grown box is never taken, and the first box holds a
            // part of him only.
            EXPECT_TRUE(c.refused) << c.name;
            EXPECT_STREQ(e.what(), "Could not cut out the player.") << c.name;
        }
    }
}

TEST(ClickPlayerCutout, TheMaterialCarriesTheClickBoxAndTheGround) {
    const test::LanguageScope english(DisplayLanguage::en);
    const Strategies none;
    const Graphic g = ClickPlayerCutout::make(grassFrame(), {0.5, 0.5}, RGB{0.2, 0.5, 0.2}, 0.12, none);
    EXPECT_EQ(g.kind, GraphicKind::playerMove);
    ASSERT_EQ(g.points.size(), 3u);
    EXPECT_NEAR(g.points[0].x * 1280, 610, 1e-9);
    EXPECT_NEAR(g.points[0].y * 720, 315, 1e-9);
    EXPECT_NEAR(g.points[1].x * 1280, 670, 1e-9);
    EXPECT_NEAR(g.points[1].y * 720, 415, 1e-9);
    EXPECT_NEAR(g.points[2].y * 720, 365, 1e-9);
    EXPECT_EQ(g.text, "Space opens here");
    EXPECT_EQ(g.moveDuration, 2.5);
    EXPECT_EQ(g.ghostFade, 0.65);
    EXPECT_EQ(g.eraseOriginal, true);
    EXPECT_EQ(g.groundRGB, (RGB{0.2, 0.5, 0.2}));
    EXPECT_EQ(g.keyTolerance, 0.12);
    EXPECT_EQ(g.playerSeed, (Point{0.5, 0.5}));
    EXPECT_EQ(g.cutoutMethod, "Manual correction needed");
    EXPECT_EQ(g.entranceDefaultsVersion, 1);
}

// The box clipped to the picture must be wider and higher than 4 canvas units.
TEST(ClickPlayerCutout, AClickWhoseBoxBarelyReachesThePictureIsRefused) {
    const Strategies none;
    struct Case {
        double canvasX;
        double canvasY;
        bool refused;
    };
    const Case cases[] = {
        {1306, 360, true},                      // 4 units left inside the right edge
        {1305.5, 360, false}, {-26, 360, true}, // 4 units inside the left edge
        {-25.5, 360, false},  {640, 761, true}, // 4 units of the box's top inside the bottom edge
        {640, 760.5, false},  {640, -200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canvasX);
        SCOPED_TRACE(c.canvasY);
        const Point click{c.canvasX / 1280, c.canvasY / 720};
        if (c.refused) {
            EXPECT_THROW(ClickPlayerCutout::make(grassFrame(), click, std::nullopt, 0.085, none),
                         RenderError);
        } else {
            EXPECT_NO_THROW(ClickPlayerCutout::make(grassFrame(), click, std::nullopt, 0.085, none));
        }
    }
    // A narrow frame: a click in the black bars beside it has no picture under its box.
    EXPECT_THROW(ClickPlayerCutout::make(grassFrame(400, 720), {50.0 / 1280, 0.5}, std::nullopt, 0.085, none),
                 RenderError);
}

// The person mask must hold fewer than half the crop's pixels (integer halving).
TEST(ClickPlayerCutout, PersonMaskRefusesARegionOfHalfTheCrop) {
    const int w = 10, h = 20; // 200 pixels, half is 100
    for (const int rows : {9, 10}) {
        QImage mask(w, h, QImage::Format_Grayscale8);
        mask.fill(0);
        for (int y = 0; y < rows; ++y)
            std::fill_n(mask.scanLine(y), w, 255);
        vision::FakeSegmenter segmenter(mask);
        const QImage crop = grassFrame(w, h);
        if (rows * w >= w * h / 2)
            EXPECT_THROW(ClickPlayerCutout::personMask(crop, {0.5, 0.2}, {}, &segmenter), RenderError);
        else
            EXPECT_NO_THROW(ClickPlayerCutout::personMask(crop, {0.5, 0.2}, {}, &segmenter));
    }
}

// A player drawn as a bar in a grass crop: its region's rows must span more than ⌊H/8⌋.
TEST(ClickPlayerCutout, LocalContrastRefusesARowSpanOfAnEighth) {
    const int w = 40, h = 80; // ⌊H/8⌋ = 10
    for (const int span : {10, 11, 12}) {
        QImage crop = grassFrame(w, h);
        QPainter p(&crop);
        // Rows 35 … 35 + span - 1: a span of (span - 1) between the lowest and highest row.
        p.fillRect(QRect(17, 35, 6, span), QColor(220, 30, 30));
        p.end();
        const bool accepted = span - 1 > h / 8;
        if (accepted)
            EXPECT_NO_THROW(ClickPlayerCutout::localContrast(crop, {0.5, 0.5})) << span;
        else
            EXPECT_THROW(ClickPlayerCutout::localContrast(crop, {0.5, 0.5}), RenderError) << span;
    }
}

// A scrap that stands out where the person's jacket matched the ground (a strap, a hand) is no
// person: the fall-backs refuse it, so that the chain ends with a manual correction rather than
// a strap erased as the player. A bar twice as wide is person enough.
TEST(ClickPlayerCutout, FallbacksRefuseAScrapTooSmallForAPerson) {
    for (const int width : {2, 4}) {
        QImage crop = grassFrame(60, 100);
        QPainter p(&crop);
        p.fillRect(QRect(30 - width / 2, 35, width, 30), QColor(220, 30, 30));
        p.end();
        const bool person = width == 4;
        for (const bool contrast : {false, true}) {
            SCOPED_TRACE(contrast ? "localContrast" : "personMask");
            const auto cut = [&] {
                return contrast ? ClickPlayerCutout::localContrast(crop, {0.5, 0.5})
                                : ClickPlayerCutout::personMask(crop, {0.5, 0.5});
            };
            if (person)
                EXPECT_NO_THROW(cut()) << width;
            else
                EXPECT_THROW(cut(), RenderError) << width;
        }
    }
}

// A click on bare grass finds no player with any strategy: the uncut crop and the mark.
TEST(ClickPlayerCutout, AClickOnGrassGivesTheManualMark) {
    CutoutMethod answered{};
    const Graphic g = ClickPlayerCutout::make(grassFrame(), {0.5, 0.5}, std::nullopt, 0.085,
                                              ClickPlayerCutout::standardStrategies(), &answered);
    EXPECT_EQ(answered, CutoutMethod::manual);
    EXPECT_TRUE(needsManualCorrection(g.cutoutMethod));
}

// Labels are stored in the language of their moment and read in either.
TEST(CutoutMethod, LabelsAreRecognisedInBothLanguages) {
    struct Case {
        std::optional<std::string> label;
        std::optional<CutoutMethod> method;
    };
    const Case cases[] = {
        {"手動修正が必要", CutoutMethod::manual},
        {"Manual correction needed", CutoutMethod::manual},
        {"人物認識", CutoutMethod::recognize},
        {"Person detection", CutoutMethod::recognize},
        {"周囲との差から推定", CutoutMethod::localContrast},
        {"Estimated from surrounding contrast", CutoutMethod::localContrast},
        {"manual correction needed", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const DisplayLanguage language : {DisplayLanguage::ja, DisplayLanguage::en}) {
        const test::LanguageScope scope(language);
        for (const Case& c : cases) {
            EXPECT_EQ(c.label ? cutoutMethodFromLabel(*c.label) : std::nullopt, c.method);
            EXPECT_EQ(needsManualCorrection(c.label), c.method == CutoutMethod::manual);
        }
    }
}

} // namespace click_player_cutout_test
} // namespace zb
