// Where a dropped title lands on the clip row, and the title drag payload.

#include "titles/TitleDropTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zb {
namespace title_drop_target_test {

const Uuid first = Uuid::random(), second = Uuid::random();
// Two clips at x 0–100 and 100–300, y 60–138, lasting 10 s and 20 s.
const std::vector<TitleDropClip> row = {{first, QRectF(0, 60, 100, 78), 10},
                                        {second, QRectF(100, 60, 200, 78), 20}};

TEST(TitleDropTarget, OverlaysTheMiddleOfAClipAndInsertsAtEdgesAndOutside) {
    using T = OpeningTitleDropTarget;
    struct Case {
        QPointF at;
        T expected;
    } cases[] = {
        {{50, 80}, T::overlay(first, 5)},    // half of the first clip
        {{95, 80}, T::insert(1)},            // in its 8-point right edge zone
        {{4, 80}, T::insert(0)},             // in its left edge zone
        {{400, 80}, T::insert(2)},           // right of every clip
        {{104, 50}, T::overlay(second, 0)},  // in the band, within 8 points of a clip's start
        {{150, 50}, T::overlay(second, 5)},  // in the band, a quarter into the second clip
        {{200, 20}, T::insert(1)},           // above the band: nearest boundary (100)
        {{200, 61}, T::overlay(second, 10)}, // the hit box reaches the band's top
    };
    for (const Case& c : cases)
        EXPECT_EQ(titleDropTarget(c.at, row, 8, 42.0), c.expected) << c.at.x() << "," << c.at.y();
    // Halfway between two boundaries the lower index wins; tolerance 0 overlays right at the edge.
    EXPECT_EQ(titleDropTarget({200, 10}, row, 8, std::nullopt), T::insert(1));
    EXPECT_EQ(titleDropTarget({0.5, 80}, row, 0, 42.0), T::overlay(first, 0.05));
    // A clip 20 points wide has an edge zone of 4 points, not 8.
    const std::vector<TitleDropClip> narrow = {{first, QRectF(0, 60, 20, 78), 1}};
    EXPECT_EQ(titleDropTarget({5, 80}, narrow, 8, 42.0)->kind, T::Kind::overlay);
    EXPECT_EQ(titleDropTarget({3, 80}, narrow, 8, 42.0), T::insert(0));
}

TEST(TitleDropTarget, RefusesUnusableInput) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = INFINITY;
    EXPECT_EQ(titleDropTarget({500, 500}, {}, 8, 42.0), OpeningTitleDropTarget::insert(0));
    EXPECT_FALSE(titleDropTarget({nan, 80}, row, 8, 42.0));
    EXPECT_FALSE(titleDropTarget({50, 80}, row, -1, 42.0));
    EXPECT_FALSE(titleDropTarget({50, 80}, row, inf, 42.0));
    EXPECT_FALSE(titleDropTarget({50, 80}, row, 8, inf));
    std::vector<TitleDropClip> broken = row;
    broken[1].duration = 0; // one degenerate clip spoils the whole row
    EXPECT_FALSE(titleDropTarget({50, 80}, broken, 8, 42.0));
    broken = row;
    broken[0].rect.setWidth(0);
    EXPECT_FALSE(titleDropTarget({200, 80}, broken, 8, 42.0));
}

TEST(TitleDropTarget, EqualityComparesCaseClipAndExactTime) {
    using T = OpeningTitleDropTarget;
    EXPECT_EQ(T::insert(2), T::insert(2));
    EXPECT_NE(T::overlay(first, 1), T::overlay(first, 1.0000001));
    EXPECT_NE(T::overlay(first, 0), T::insert(0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(T::overlay(first, nan), T::overlay(first, nan));
}

TEST(OpeningTitleDrag, DecodesExactlyOneRawValue) {
    EXPECT_EQ(decodeOpeningTitleDrag("bottomCaption"), OpeningTitleStyle::bottomCaption);
    EXPECT_EQ(decodeOpeningTitleDrag("impact"), OpeningTitleStyle::impact);
    for (const std::string_view bad : {"impact\n", "Impact", "", "nothing"})
        EXPECT_FALSE(decodeOpeningTitleDrag(bad)) << bad;
    EXPECT_FALSE(decodeOpeningTitleDrag(std::string(65, 'a')));
    EXPECT_FALSE(decodeOpeningTitleDrag("imp\xff\xfe"));
}

} // namespace title_drop_target_test
} // namespace zb
