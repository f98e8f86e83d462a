#include "repair/CutoutRefusals.h"
#include "repair/CutoutBox.h"
#include "repair/CutoutTuning.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace zb {
namespace cutout_refusals_test {

using ClickPlayerCutout::Cut;

// A cut-out of w × h, opaque over `parts` and transparent elsewhere.
QImage cutOf(int w, int h, std::initializer_list<QRect> parts) {
    QImage cut(w, h, QImage::Format_ARGB32_Premultiplied);
    cut.fill(Qt::transparent);
    QPainter p(&cut);
    for (const QRect& r : parts)
        p.fillRect(r, QColor(200, 30, 30));
    return cut;
}

// Grass of w × h with `parts` painted in a shirt's colour.
QImage grassWith(int w, int h, std::initializer_list<QRect> parts) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(60, 140, 50));
    QPainter p(&image);
    for (const QRect& r : parts)
        p.fillRect(r, QColor(200, 30, 30));
    return image;
}

// Grass of 60 × 100 with a blue shirt running from top to bottom and `stripe` of it red.
QImage stripeOfAShirt(const QRect& stripe) {
    QImage shirt = grassWith(60, 100, {});
    {
        QPainter p(&shirt);
        p.fillRect(QRect(14, 0, 32, 100), QColor(30, 40, 170));
        p.fillRect(stripe, QColor(200, 30, 30));
    }
    return shirt;
}

// A cut of 60 × 100 clicked at the chest, (0.5, 0.45): the click's columns are 12…47.
TEST(CutoutRefusals, ACutRunningStraightAcrossHimIsRefused) {
    struct Case {
        const char* what;
        QImage cut;
        CutoutMethod method;
        bool refused;
    };
    const Case cases[] = {
        {"a shirt cut off at the box's top", cutOf(60, 100, {{15, 0, 30, 60}}), CutoutMethod::recognize,
         true},
        {"a torso cut off at the box's bottom", cutOf(60, 100, {{15, 40, 30, 60}}), CutoutMethod::personMask,
         true},
        {"his head at the top and his legs at the bottom",
         cutOf(60, 100, {{25, 0, 10, 40}, {18, 40, 24, 30}, {18, 70, 5, 30}, {37, 70, 5, 30}}),
         CutoutMethod::recognize, false},
        {"a whole figure inside the box", cutOf(60, 100, {{15, 10, 30, 80}}), CutoutMethod::recognize, false},
        // The contrast estimate's window ends inside the box (rows 19…82 here): a figure filling it
        // there was cut by the window, while the graph cut's would not be.
        {"the contrast estimate's window cuts him", cutOf(60, 100, {{15, 10, 30, 80}}),
         CutoutMethod::localContrast, true},
        {"the manual cut-out is the whole box", cutOf(60, 100, {{0, 0, 60, 100}}), CutoutMethod::manual,
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutout::cutAcross(c.cut, c.method, {0.5, 0.45}), c.refused) << c.what;
}

TEST(CutoutRefusals, AFigureStillRunningPastAnEndTheBoxCouldGrowAtIsRefused) {
    const QRectF fit(0, 0, 1280, 720);
    const QImage legsOut = cutOf(60, 100, {{20, 20, 20, 80}});
    const QImage whole = cutOf(60, 100, {{20, 20, 20, 70}});
    struct Case {
        const char* what;
        QImage cut;
        CutoutMethod method;
        QRectF box;
        bool refused;
    };
    const Case cases[] = {
        {"his legs run out of a box that could grow",
         legsOut,
         CutoutMethod::recognize,
         {100, 100, 60, 100},
         true},
        {"the box stands on the picture's bottom",
         legsOut,
         CutoutMethod::recognize,
         {100, 620, 60, 100},
         false},
        {"the box is as tall as the growth goes",
         legsOut,
         CutoutMethod::recognize,
         {100, 100, 60, 250},
         false},
        {"his figure ends inside the box", whole, CutoutMethod::recognize, {100, 100, 60, 100}, false},
        {"the manual cut-out", legsOut, CutoutMethod::manual, {100, 100, 60, 100}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutout::stillRunsPast(c.cut, c.method, c.box, 0.5, fit), c.refused) << c.what;
}

// The first box 100 units high at y 200; the grown boxes one pixel a unit.
TEST(CutoutRefusals, AGrownCutEndingShortOfWhatTheBoxGrewForIsRefused) {
    const QRectF first(100, 200, 60, 100);
    const QRectF both(100, 150, 60, 200);
    const QRectF down(100, 200, 60, 150);
    struct Case {
        const char* what;
        QImage cut;
        QRectF grown;
        bool refused;
    };
    const Case cases[] = {
        {"his head is lost: the cut starts below the first box's top", cutOf(60, 200, {{20, 60, 20, 130}}),
         both, true},
        {"his feet are lost: the cut ends above the first box's bottom", cutOf(60, 200, {{20, 40, 20, 80}}),
         both, true},
        {"the cut holds him from above the first box to below it", cutOf(60, 200, {{20, 40, 20, 150}}), both,
         false},
        {"a figure the first box held with room to spare", cutOf(60, 200, {{20, 60, 20, 40}}), both, false},
        {"grown downward for a line at his feet the cut leaves out", cutOf(60, 150, {{20, 0, 20, 80}}), down,
         false},
        {"the box did not grow", cutOf(60, 100, {{20, 30, 20, 30}}), first, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutout::lostWhatItGrewFor(c.cut, c.grown, first, 0.5), c.refused) << c.what;
}

TEST(CutoutRefusals, LegsLeftOutBelowAJacketCutAloneAreSeen) {
    // His jacket (rows 20…59) is cut; what stands out below it runs on out of the box's bottom.
    const QImage jacket = cutOf(60, 100, {{20, 20, 20, 40}});
    EXPECT_TRUE(cutout::leftOutBelow(jacket, grassWith(60, 100, {{20, 20, 20, 40}, {22, 60, 16, 40}}), 0.5));
    // Nothing below him: grass only.
    EXPECT_FALSE(cutout::leftOutBelow(jacket, grassWith(60, 100, {{20, 20, 20, 40}}), 0.5));
    // A figure ending just above the bottom: what runs on out there lies at his shoes.
    const QImage tall = cutOf(60, 100, {{20, 10, 20, 80}});
    EXPECT_FALSE(cutout::leftOutBelow(tall, grassWith(60, 100, {{20, 10, 20, 80}, {24, 90, 12, 10}}), 0.5));
}

TEST(CutoutRefusals, TheRimOfAFigureAmidMoreThatStandsOutIsSeenToBeLeftOut) {
    // The figure, columns 24…35 and rows 20…79; its rim three pixels out of it.
    const QRect him(24, 20, 12, 60);
    const QImage shirt = stripeOfAShirt(him);
    struct Case {
        const char* what;
        QImage source;
        bool amid;
    };
    const Case cases[] = {
        {"a player on open grass", grassWith(60, 100, {him}), false},
        {"a neighbour beside his legs", grassWith(60, 100, {him, {38, 50, 8, 30}}), false},
        {"a red stripe of a blue shirt running on past the box", shirt, true},
    };
    for (const Case& c : cases) {
        const double share = cutout::rimLeftOutShare(cutOf(60, 100, {him}), c.source);
        EXPECT_EQ(share >= cutout::tuning::kAmidMoreRimShare, c.amid) << c.what << ": " << share;
    }
}

// The measures of what a cut-out leaves out, asked of the same pictures one after another as the
// checks of a click ask them, and of pictures changed in between (the same cut-out over another
// box, a cut-out painted over where it is), are those of fresh copies of the pictures.
TEST(CutoutRefusals, WhatACutOutLeavesOutIsMeasuredOnThePicturesAsTheyAreNow) {
    const QRect him(24, 20, 12, 60), legs(22, 80, 16, 20);
    const QImage open = grassWith(60, 100, {him, legs});
    const QImage shirt = stripeOfAShirt(him);
    struct Step {
        const char* what;
        const QImage* source;
        bool legsPainted; // his legs painted onto the cut-out before the step
    };
    const Step steps[] = {
        {"on open grass", &open, false},
        {"the same again", &open, false},
        {"the same cut-out amid a shirt", &shirt, false},
        {"back on open grass", &open, false},
        {"his legs painted onto the cut-out", &open, true},
        {"the grown cut-out amid the shirt", &shirt, false},
    };
    struct Measures {
        cutout::LeftOut ends;
        double rim = 0, joining = 0;
    };
    const auto measure = [](const QImage& cut, const QImage& source) {
        return Measures{cutout::leftOutAtEnds(cut, source, 0.5), cutout::rimLeftOutShare(cut, source),
                        cutout::leftOutJoiningShare(cut, source)};
    };
    // Each step's measures of fresh pictures first, then the steps in turn on one cut-out.
    std::vector<Measures> fresh;
    bool grown = false;
    for (const Step& step : steps) {
        grown = grown || step.legsPainted;
        fresh.push_back(
            measure(grown ? cutOf(60, 100, {him, legs}) : cutOf(60, 100, {him}), step.source->copy()));
    }
    QImage cut = cutOf(60, 100, {him});
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (step.legsPainted) {
            QPainter p(&cut);
            p.fillRect(legs, QColor(200, 30, 30));
        }
        const Measures now = measure(cut, *step.source);
        EXPECT_EQ(now.ends.above, fresh[i].ends.above) << step.what;
        EXPECT_EQ(now.ends.below, fresh[i].ends.below) << step.what;
        EXPECT_EQ(now.ends.figure, fresh[i].ends.figure) << step.what;
        EXPECT_EQ(now.rim, fresh[i].rim) << step.what;
        EXPECT_EQ(now.joining, fresh[i].joining) << step.what;
    }
    // The steps measure different things: a measure that kept the first pictures' would fail above.
    EXPECT_NE(fresh[0].rim, fresh[2].rim);
    EXPECT_NE(fresh[0].ends.figure, fresh[4].ends.figure);
}

// A material over the box 60 × 100 at (600, 300) on a frame of the canvas's size, clicked at its chest.
Graphic boxAt600() {
    return cutout::boxMaterial({600, 300, 60, 100}, {630.0 / 1280, 345.0 / 720}, std::nullopt, 0.085);
}

// What joins a figure's rim is looked for past the box's sides too: a box narrower than what it
// holds a part of (a sock running across it, a ball it holds the side of) leaves that out of its
// own crop, and its side columns lie on it, so that it passes for the ground there.
TEST(CutoutRefusals, WhatAFigureIsAPartOfIsSeenPastTheBoxsSides) {
    const Graphic g = boxAt600();
    // The box covers columns 600…659 and rows 300…399 of the frame.
    const QImage sock = cutOf(60, 100, {{0, 40, 60, 30}});
    QImage ball = grassWith(1280, 720, {});
    {
        QPainter p(&ball);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 220, 40));
        p.drawEllipse(QPoint(610, 350), 40, 40);
    }
    // The ball's part the box holds: its right side, up to the box's left side.
    QImage ballSide(60, 100, QImage::Format_ARGB32_Premultiplied);
    ballSide.fill(Qt::transparent);
    {
        QPainter p(&ballSide);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 220, 40));
        p.drawEllipse(QPoint(10, 50), 40, 40);
    }
    const QImage him = cutOf(60, 100, {{20, 20, 20, 60}});
    struct Case {
        const char* what;
        QImage cut;
        QImage frame;
        bool partOfMore;
    };
    const Case cases[] = {
        {"a sock running on out of both sides of the box into the shoe and the calf", sock,
         grassWith(1280, 720, {{585, 340, 90, 30}, {585, 320, 13, 70}, {662, 320, 13, 70}}), true},
        {"the side of a ball the box's side runs through", ballSide, ball, true},
        {"a player on open grass", him, grassWith(1280, 720, {{620, 320, 20, 60}}), false},
        {"a neighbour past the box's side apart from him", him,
         grassWith(1280, 720, {{620, 320, 20, 60}, {668, 320, 20, 60}}), false},
    };
    for (const Case& c : cases) {
        const double beside = cutout::leftOutJoiningShareBeside(g, c.cut, c.frame);
        EXPECT_EQ(beside >= cutout::tuning::kPartOfMoreShare, c.partOfMore) << c.what << ": " << beside;
        // Within the box alone, what the figure is a part of is not seen.
        const double inBox = cutout::leftOutJoiningShare(c.cut, c.frame.copy(600, 300, 60, 100));
        EXPECT_LT(inBox, cutout::tuning::kPartOfMoreShare) << c.what << ": " << inBox;
    }
}

TEST(CutoutRefusals, ABoxInsideAShirtIsRefusedWhereNobodyIsFoundThere) {
    const Graphic g = boxAt600();
    // A shirt stripe running from the picture's top to its bottom through the box: its cut is the
    // part of the stripe the box's middle holds, and the rest runs on out of both ends.
    const QImage frame = grassWith(1280, 720, {{620, 0, 20, 720}});
    const Cut middle{cutOf(60, 100, {{20, 30, 20, 40}}), CutoutMethod::recognize};
    EXPECT_TRUE(cutout::insideHim(g, frame, middle, 0.5));
    // A figure the box holds whole, with a line at his feet running on out of the bottom only.
    const QImage standing = grassWith(1280, 720, {{620, 320, 20, 60}, {600, 380, 60, 40}});
    const Cut him{cutOf(60, 100, {{20, 20, 20, 60}}), CutoutMethod::recognize};
    EXPECT_FALSE(cutout::insideHim(g, standing, him, 0.5));
    EXPECT_FALSE(cutout::insideHim(g, frame, Cut{middle.image, CutoutMethod::manual}, 0.5));
}

TEST(CutoutRefusals, TheFirstRuleThatRefusesIsNamed) {
    const Graphic g = boxAt600();
    const QImage frame = grassWith(1280, 720, {});
    const QRectF fit(0, 0, 1280, 720);
    const QPointF click(630, 345);
    // His legs run out of a box that could grow: refused before the cut's straight edge is looked at.
    const Cut legsOut{cutOf(60, 100, {{15, 20, 30, 80}}), CutoutMethod::recognize};
    const char* rule = cutout::refusingRule({g, legsOut, frame, fit, click, {600, 300, 60, 100}});
    ASSERT_NE(rule, nullptr);
    EXPECT_STREQ(rule, "still runs past");
    const Cut whole{cutOf(60, 100, {{20, 20, 20, 60}}), CutoutMethod::recognize};
    EXPECT_EQ(cutout::refusingRule({g, whole, frame, fit, click, {600, 300, 60, 100}}), nullptr);
    // Every rule has its own name.
    for (const cutout::RefusalRule& a : cutout::refusalRules())
        for (const cutout::RefusalRule& b : cutout::refusalRules())
            EXPECT_TRUE(&a == &b || std::strcmp(a.name, b.name) != 0);
}

} // namespace cutout_refusals_test
} // namespace zb
