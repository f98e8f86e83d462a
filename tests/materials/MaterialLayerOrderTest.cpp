#include "materials/MaterialLayerOrder.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace zb {
namespace material_layer_order_test {

// Materials named by one letter: the name is kept in `text` so results read as strings.
Graphic named(char name) {
    Graphic g = Graphic::make(GraphicKind::ring, 1);
    g.text = std::string(1, name);
    return g;
}

std::vector<Graphic> list(const std::string& names, const std::vector<Graphic>& pool) {
    std::vector<Graphic> out;
    for (char n : names)
        for (const Graphic& g : pool)
            if (g.text[0] == n) out.push_back(g);
    return out;
}

std::string order(const std::vector<MaterialLayerTransitionItem>& items) {
    std::string s;
    for (const auto& item : items)
        s += item.graphic.text;
    return s;
}

TEST(MaterialLayerTransition, MergesByIdKeepingDepths) {
    const std::vector<Graphic> pool{named('A'), named('B'), named('C'), named('X'), named('Y')};
    const auto items = MaterialLayerOrder::transitionItems(list("BCA", pool), list("AXBY", pool), 0.25);
    ASSERT_EQ(order(items), "XBCAY");
    const struct {
        double alpha;
        bool added;
    } expected[] = {{0.75, false}, {1, false}, {0.25, true}, {1, false}, {0.75, false}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_DOUBLE_EQ(items[i].alpha, expected[i].alpha) << i;
        EXPECT_EQ(items[i].added, expected[i].added) << i;
    }
}

TEST(MaterialLayerTransition, SharedMaterialsComeFromTheCurrentClip) {
    std::vector<Graphic> pool{named('A'), named('B')};
    std::vector<Graphic> previous = list("BA", pool);
    previous[0].size = 3; // the earlier step's look of B
    const auto items = MaterialLayerOrder::transitionItems(list("AB", pool), previous, 0);
    ASSERT_EQ(order(items), "AB");
    for (const auto& item : items) {
        EXPECT_DOUBLE_EQ(item.alpha, 1);
        EXPECT_FALSE(item.added);
        EXPECT_DOUBLE_EQ(item.graphic.size, 1);
    }
}

TEST(MaterialLayerTransition, EmptySidesAndClampedProgress) {
    const std::vector<Graphic> pool{named('A'), named('B')};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double progress;
        double in;
    } cases[] = {{-0.2, 0}, {nan, 0}, {0.4, 0.4}, {1.7, 1}};
    for (const auto& c : cases) {
        const auto entering = MaterialLayerOrder::transitionItems(list("AB", pool), {}, c.progress);
        ASSERT_EQ(order(entering), "AB");
        for (const auto& item : entering) {
            EXPECT_DOUBLE_EQ(item.alpha, c.in) << c.progress;
            EXPECT_TRUE(item.added);
        }
        const auto leaving = MaterialLayerOrder::transitionItems({}, list("AB", pool), c.progress);
        ASSERT_EQ(order(leaving), "AB");
        for (const auto& item : leaving) {
            EXPECT_DOUBLE_EQ(item.alpha, 1 - c.in) << c.progress;
            EXPECT_FALSE(item.added);
        }
    }
}

} // namespace material_layer_order_test
} // namespace zb
