#include "test_support.h"
#include "yjksearch.h"

#include <cmath>
#include <vector>

// The searches on made-up errors, whose least is known without a colour.

namespace {

struct Point {
    int32_t y[4];
    int32_t j;
    int32_t k;
};

bool samePoint(const Point &a, const Point &b)
{
    return a.y[0] == b.y[0] && a.y[1] == b.y[1] && a.y[2] == b.y[2] && a.y[3] == b.y[3] && a.j == b.j && a.k == b.k;
}

std::string describe(const Point &p)
{
    return "Y " + std::to_string(p.y[0]) + " " + std::to_string(p.y[1]) + " " + std::to_string(p.y[2]) + " " +
           std::to_string(p.y[3]) + ", J " + std::to_string(p.j) + ", K " + std::to_string(p.k);
}

// A bowl around a target: each pixel's error grows with its Y's distance
// from the target's, and with J's and K's.
struct Bowl {
    Point target;
    double operator()(int32_t i, int32_t y, int32_t j, int32_t k) const
    {
        return (i + 1.0) * (y - target.y[i]) * (y - target.y[i]) + (j - target.j) * (j - target.j) +
               2.0 * (k - target.k) * (k - target.k);
    }
};

// A bound of an error: the error itself less a share, never above it.
template <typename Error>
struct Below {
    static constexpr int32_t kStages = 2;
    const Error &error;
    double operator()(int32_t i, int32_t y, int32_t j, int32_t k, int32_t stage) const
    {
        return error(i, y, j, k) * (stage == 0 ? 0.5 : 0.9);
    }
};

} // namespace

TEST(YJKSearch, DescentEndsAtTheLeastOfABowl)
{
    struct Case {
        Point start;
        Point target;
        int32_t yStep;
        Point wanted;
    } cases[] = {
        // Every coordinate walks to the bowl's bottom.
        {{{20, 20, 20, 20}, 0, 0}, {{10, 12, 14, 16}, -5, 7}, 1, {{10, 12, 14, 16}, -5, 7}},
        {{{0, 31, 3, 9}, 31, -32}, {{31, 0, 5, 9}, -32, 31}, 1, {{31, 0, 5, 9}, -32, 31}},
        // With a step of 2 the Ys stay even, ending beside an odd bottom.
        {{{20, 20, 20, 20}, 0, 0}, {{11, 13, 15, 17}, -5, 7}, 2, {{12, 14, 16, 18}, -5, 7}},
        // The start's own error is never measured: the first move is taken
        // even when it is worse, and undone later.
        {{{30, 0, 8, 8}, 0, 0}, {{30, 2, 8, 8}, 0, 0}, 2, {{30, 2, 8, 8}, 0, 0}},
        // At the bottom already: nothing moves.
        {{{4, 4, 4, 4}, 1, 1}, {{4, 4, 4, 4}, 1, 1}, 1, {{4, 4, 4, 4}, 1, 1}},
    };
    for (const auto &c : cases) {
        const Bowl bowl{c.target};
        Point plain = c.start, bounded = c.start;
        int64_t plainCalls = 0, boundedCalls = 0;
        vDescendYJK(plain.y, &plain.j, &plain.k, c.yStep, [&](int32_t i, int32_t y, int32_t j, int32_t k) {
            plainCalls++;
            return bowl(i, y, j, k);
        });
        auto counted = [&](int32_t i, int32_t y, int32_t j, int32_t k) {
            boundedCalls++;
            return bowl(i, y, j, k);
        };
        vDescendYJK(bounded.y, &bounded.j, &bounded.k, c.yStep, counted, Below<Bowl>{bowl});
        EXPECT_TRUE(samePoint(plain, c.wanted)) << describe(plain) << " from " << describe(c.start);
        // Bounds below the error change nothing but what is measured.
        EXPECT_TRUE(samePoint(bounded, plain)) << describe(bounded);
        EXPECT_LE(boundedCalls, plainCalls);
    }
}

TEST(YJKSearch, DescentLeavesACoordinateWhoseTwoWaysAreEqual)
{
    // Y0's error is 10 at 9, 1 at 8 and 10, 20 elsewhere; the other pixels'
    // are 0. At 9 both ways are better but equal, so Y0 stays; from 7 or 11
    // it comes to 8 or 10, and the way on to 9 is worse.
    auto error = [](int32_t i, int32_t y, int32_t, int32_t) {
        return i != 0 ? 0.0 : (y == 9 ? 10.0 : (y == 8 || y == 10 ? 1.0 : 20.0));
    };
    const int32_t cases[][2] = {{9, 9}, {7, 8}, {11, 10}};
    for (const auto &c : cases) {
        Point p = {{c[0], 3, 3, 3}, 0, 0};
        vDescendYJK(p.y, &p.j, &p.k, 1, error);
        EXPECT_EQ(p.y[0], c[1]) << "from " << c[0];
        EXPECT_TRUE(samePoint(p, Point{{c[1], 3, 3, 3}, 0, 0})) << describe(p);
    }
}

TEST(YJKSearch, RangesAroundTheEstimate)
{
    struct Case {
        Point estimate;
        bool whole;
        int32_t yStep;
        YJKSearchRanges wanted;
    } cases[] = {
        {{{10, 0, 31, 1}, 0, 0}, false, 1, {-3, 3, -3, 3, {8, 0, 29, 0}, {12, 2, 31, 3}}},
        // Held to the ranges at their ends.
        {{{10, 10, 10, 10}, -31, 30}, false, 1, {-32, -28, 27, 31, {8, 8, 8, 8}, {12, 12, 12, 12}}},
        // Screen 10: both ends of each Y range even.
        {{{10, 0, 31, 1}, 0, 0}, false, 2, {-3, 3, -3, 3, {8, 0, 28, 0}, {12, 2, 30, 2}}},
        {{{10, 0, 31, 1}, 5, 5}, true, 1, {-32, 31, -32, 31, {0, 0, 0, 0}, {31, 31, 31, 31}}},
        {{{10, 0, 31, 1}, 5, 5}, true, 2, {-32, 31, -32, 31, {0, 0, 0, 0}, {30, 30, 30, 30}}},
    };
    for (const auto &c : cases) {
        const YJKSearchRanges r = oGetYJKSearchRanges(c.estimate.y, c.estimate.j, c.estimate.k, c.whole, c.yStep);
        EXPECT_EQ(r.jLow, c.wanted.jLow);
        EXPECT_EQ(r.jHigh, c.wanted.jHigh);
        EXPECT_EQ(r.kLow, c.wanted.kLow);
        EXPECT_EQ(r.kHigh, c.wanted.kHigh);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(r.yLow[i], c.wanted.yLow[i]) << describe(c.estimate) << " pixel " << i;
            EXPECT_EQ(r.yHigh[i], c.wanted.yHigh[i]) << describe(c.estimate) << " pixel " << i;
        }
    }
}

TEST(YJKSearch, WindowSearchTakesTheFirstLeastTotal)
{
    const YJKSearchRanges ranges = {-2, 2, -1, 1, {0, 4, 8, 0}, {3, 7, 11, 0}};
    const Point untouched = {{31, 31, 31, 31}, 9, 9};
    struct Case {
        const char *name;
        double (*error)(int32_t i, int32_t y, int32_t j, int32_t k);
        Point wanted;
        int64_t cells; // (J, K) measured: a total of 0 ends the search
    } cases[] = {
        // The bowl's bottom, a total of 0, at the 11th (J, K).
        {"a bowl", [](int32_t i, int32_t y, int32_t j, int32_t k) { return Bowl{{{2, 6, 9, 0}, 1, 0}}(i, y, j, k); },
         {{2, 6, 9, 0}, 1, 0}, 11},
        // Equal errors: the first (J, K) in J-then-K order, the smallest Y
        // of each range.
        {"all equal", [](int32_t, int32_t, int32_t, int32_t) { return 0.0; }, {{0, 4, 8, 0}, -2, -1}, 1},
        // Two (J, K) of the least total: the earlier one.
        {"two least", [](int32_t, int32_t, int32_t j, int32_t k) { return (j == 1 || j == -1) && k == 0 ? 1.0 : 2.0; },
         {{0, 4, 8, 0}, -1, 0}, 15},
        // Totals that never fall below the largest double leave the result.
        {"infinite", [](int32_t, int32_t, int32_t, int32_t) { return HUGE_VAL; }, untouched, 15},
        // A total that is not a number never wins.
        {"not a number at J 0", [](int32_t, int32_t, int32_t j, int32_t) { return j == 0 ? NAN : 1.0 + j * j; },
         {{0, 4, 8, 0}, -1, -1}, 15},
    };
    const int64_t errorsOfACell = 4 + 4 + 4 + 1;
    for (const auto &c : cases) {
        Point p = untouched;
        int64_t calls = 0;
        vSearchYJKRanges(ranges, 1, [&](int32_t i, int32_t y, int32_t j, int32_t k) {
            calls++;
            return c.error(i, y, j, k);
        }, p.y, &p.j, &p.k);
        EXPECT_TRUE(samePoint(p, c.wanted)) << c.name << ": " << describe(p);
        EXPECT_EQ(calls, c.cells * errorsOfACell) << c.name;
    }
}
