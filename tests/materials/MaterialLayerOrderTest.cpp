/*
 * Checks the functions that reorder a clip's materials and merge two clips' materials during a
 * transition. Lists are spelled as strings such as "ABCD" and results are read back the same way.
 * They run from back to front, so the last letter is on top. Lists drawn from one pool share ids,
 * by which the same material is recognised in two lists.
 */
#include "materials/MaterialLayerOrder.h"

#include "support/LanguageScope.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

// Copies graphics from the pool in the order of the letters, ids included. A repeated letter gives
// two entries with one id, and a letter missing from the pool is skipped silently.
std::vector<Graphic> list(const std::string& names, const std::vector<Graphic>& pool) {
    std::vector<Graphic> out;
    for (char n : names)
        for (const Graphic& g : pool)
            if (g.text[0] == n) out.push_back(g);
    return out;
}

std::string names(const std::vector<Graphic>& graphics) {
    std::string s;
    for (const Graphic& g : graphics)
        s += g.text;
    return s;
}

// Returns a reference into the pool, which must outlive its use. Throwing stops a mistyped letter
// from passing as an unknown id.
const Graphic& find(char name, const std::vector<Graphic>& pool) {
    for (const Graphic& g : pool)
        if (g.text[0] == name) return g;
    throw std::out_of_range("no such material");
}

std::string order(const std::vector<MaterialLayerTransitionItem>& items) {
    std::string s;
    for (const auto& item : items)
        s += item.graphic.text;
    return s;
}

TEST(MaterialLayerOrder, OneStepMoves) {
    using A = MaterialLayerAction;
    // Z stays out of the list below, so its id stands for a material the clip does not hold.
    const std::vector<Graphic> pool{named('A'), named('B'), named('C'), named('D'), named('Z')};
    const std::vector<Graphic> abcd = list("ABCD", pool);
    const struct {
        char id;
        A action;
        const char* expected;
    } cases[] = {
        {'B', A::forward, "ACBD"},  {'C', A::backward, "ACBD"},  {'A', A::frontmost, "BCDA"},
        {'D', A::backmost, "DABC"}, {'D', A::frontmost, "ABCD"}, {'D', A::forward, "ABCD"},
        {'A', A::backmost, "ABCD"}, {'A', A::backward, "ABCD"},  {'Z', A::frontmost, "ABCD"},
        {'B', A::backmost, "BACD"}, {'C', A::frontmost, "ABDC"},
    };
    for (const auto& c : cases) {
        const auto result = MaterialLayerOrder::moved(abcd, find(c.id, pool).id, c.action);
        EXPECT_EQ(names(result), c.expected) << c.id << " " << static_cast<int>(c.action);
        // The strings compare only the texts, so an unchanged order is also compared as whole
        // graphics.
        if (names(result) == "ABCD") {
            EXPECT_EQ(result, abcd);
        } // the input itself, untouched
    }
    // A repeated id moves its first occurrence only.
    std::vector<Graphic> twice = list("ABA", pool);
    // Both entries of A share an id, and the lowercase letter only tells them apart. Taking the
    // first out of A, B, a and appending it gives BaA.
    twice[2].text = "a";
    EXPECT_EQ(names(MaterialLayerOrder::moved(twice, find('A', pool).id, A::frontmost)), "BaA");
}

TEST(MaterialLayerOrder, RelativeMoves) {
    const std::vector<Graphic> pool{named('A'), named('B'), named('C'), named('D'), named('Z')};
    const std::vector<Graphic> abcd = list("ABCD", pool);
    // With before set, the material lands directly in front of the other, at the higher index: A
    // and C give BCAD, otherwise BACD. Naming itself or an absent material changes nothing.
    const struct {
        char id, relativeTo;
        bool before;
        const char* expected;
    } cases[] = {
        {'A', 'C', true, "BCAD"}, {'A', 'C', false, "BACD"}, {'D', 'A', false, "DABC"},
        {'D', 'A', true, "ADBC"}, {'B', 'A', true, "ABCD"},  {'C', 'C', true, "ABCD"},
        {'A', 'Z', true, "ABCD"}, {'Z', 'A', true, "ABCD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(MaterialLayerOrder::moved(abcd, find(c.id, pool).id, find(c.relativeTo, pool).id,
                                                  c.before)),
                  c.expected)
            << c.id << c.relativeTo << c.before;
}

TEST(MaterialLayerOrder, LegacyFreezeOrderByKind) {
    const auto kinds = [](std::initializer_list<GraphicKind> list) {
        std::vector<Graphic> out;
        for (GraphicKind k : list)
            out.push_back(Graphic::make(k, 1));
        return out;
    };
    using K = GraphicKind;
    // In the first case text moves from first to last, and arrow passes playerMove to join ring.
    // The second and third inputs are already in order and stay as they are.
    const struct {
        std::vector<Graphic> input;
        std::vector<K> expected;
    } cases[] = {
        {kinds({K::text, K::ring, K::playerMove, K::arrow, K::zoom}),
         {K::ring, K::arrow, K::playerMove, K::zoom, K::text}},
        {kinds({K::name, K::spotlight, K::text}), {K::name, K::spotlight, K::text}},
        {kinds({K::ring, K::arrow}), {K::ring, K::arrow}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const auto result = MaterialLayerOrder::legacyFreezeOrder(c.input);
        ASSERT_EQ(result.size(), c.expected.size());
        for (std::size_t i = 0; i < result.size(); ++i)
            EXPECT_EQ(result[i].kind, c.expected[i]) << i;
    }
}

TEST(MaterialLayerOrder, ActionTitlesInBothLanguages) {
    const struct {
        MaterialLayerAction action;
        const char* ja;
        const char* en;
    } cases[] = {
        {MaterialLayerAction::frontmost, "最前面へ", "Bring to front"},
        {MaterialLayerAction::forward, "1つ前面へ", "Bring forward"},
        {MaterialLayerAction::backward, "1つ背面へ", "Send backward"},
        {MaterialLayerAction::backmost, "最背面へ", "Send to back"},
    };
    {
        // The inner block ends the Japanese scope before the English one begins.
        test::LanguageScope japanese(DisplayLanguage::ja);
        for (const auto& c : cases)
            EXPECT_EQ(title(c.action), c.ja);
    }
    test::LanguageScope english(DisplayLanguage::en);
    for (const auto& c : cases)
        EXPECT_EQ(title(c.action), c.en);
    EXPECT_EQ(allMaterialLayerActions[0], MaterialLayerAction::frontmost);
    EXPECT_EQ(allMaterialLayerActions[3], MaterialLayerAction::backmost);
}

TEST(MaterialLayerTransition, MergesByIdKeepingDepths) {
    const std::vector<Graphic> pool{named('A'), named('B'), named('C'), named('X'), named('Y')};
    // The current list comes first, then the previous one. B, C and A keep the current order; X
    // was directly behind B and stays there, and Y was in front of the rest and ends last.
    const auto items = MaterialLayerOrder::transitionItems(list("BCA", pool), list("AXBY", pool), 0.25);
    ASSERT_EQ(order(items), "XBCAY");
    const struct {
        // At progress 0.25 a leaving material has 1 - 0.25 = 0.75, an arriving one 0.25, and a
        // shared one stays at 1.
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
    // At progress 0 the previous clip still counts in full, yet shared materials already take the
    // current clip's order and size.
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
    // Progress is held to 0 through 1. NaN fails every ordered comparison, so it needs a case of
    // its own and counts as 0.
    const struct {
        double progress;
        double in;
    } cases[] = {{-0.2, 0}, {nan, 0}, {0.4, 0.4}, {1.7, 1}};
    for (const auto& c : cases) {
        const auto entering = MaterialLayerOrder::transitionItems(list("AB", pool), {}, c.progress);
        ASSERT_EQ(order(entering), "AB");
        // At zero opacity the materials are still listed; they are not dropped.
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
