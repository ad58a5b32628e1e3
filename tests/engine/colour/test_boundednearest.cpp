#include "boundednearest.h"
#include "test_support.h"

#include <random>
#include <vector>

// The shared bounded search on made-up candidates: deltas with ties, and
// bounds around them as loose or as tight as a case wants.

namespace {

enum class Tie { LowerNumber, FirstOffered, Last };

struct MadeUp {
    std::vector<double> delta;
    std::vector<double> lower; // lower bound: the key of a rising search, and the cheap test
    std::vector<double> upper;
    Tie tie;
    bool ranges;
    double band; // dLimit(d) = d * (1 + band)
    mutable std::vector<int> measured;
};

struct MadeUpCandidates {
    static constexpr bool kRanges = true;
    const MadeUp &m;
    bool bBeyond(int32_t n, double limit) const { return m.lower[n] > limit; }
    CIEDE2000Range oRange(int32_t n) const
    {
        return m.ranges ? CIEDE2000Range{m.lower[n], m.upper[n]} : CIEDE2000Range{0.0, DBL_MAX};
    }
    double dDelta(int32_t n) const
    {
        m.measured[n]++;
        return m.delta[n];
    }
    bool bWinsTie(int32_t n, int32_t k) const
    {
        return m.tie == Tie::LowerNumber ? n < k : (m.tie == Tie::Last ? n > k : false);
    }
    double dLimit(double d) const { return d * (1.0 + m.band); }
};

struct MeasuringCandidates : MadeUpCandidates {
    static constexpr bool kRanges = false;
};

// The nearest by measuring every candidate in the order offered.
int32_t plainNearest(const MadeUp &m, const std::vector<int32_t> &offered)
{
    MadeUpCandidates c{m};
    int32_t best = -1;
    for (int32_t n : offered)
        if (best < 0 || m.delta[n] < m.delta[best] || (m.delta[n] == m.delta[best] && c.bWinsTie(n, best)))
            best = n;
    return best;
}

MadeUp makeUp(std::mt19937 &random, int32_t count, double looseness, Tie tie, bool ranges)
{
    MadeUp m;
    m.tie = tie;
    m.ranges = ranges;
    m.band = 0.0;
    // Few distinct values, so that ties are common.
    std::uniform_int_distribution<int> value(1, 6);
    std::uniform_real_distribution<double> share(0.0, looseness);
    for (int32_t n = 0; n < count; n++) {
        const double d = value(random) * 10.0;
        m.delta.push_back(d);
        m.lower.push_back(d * (1.0 - share(random)));
        m.upper.push_back(d * (1.0 + share(random)));
    }
    m.measured.assign(count, 0);
    return m;
}

} // namespace

TEST(BoundedNearest, FindsThePlainNearestWhateverTheBounds)
{
    struct Case {
        double looseness; // bounds within this share of the delta
        bool ranges;
        bool rising; // offered by rising lower bound; else in a random order
        Tie tie;
    } cases[] = {
        {0.0, true, true, Tie::LowerNumber},   {0.3, true, true, Tie::LowerNumber},
        {0.9, true, true, Tie::LowerNumber},   {0.3, false, true, Tie::LowerNumber},
        // Exact bounds make bounds and deltas tie: a lower number offered
        // later, or a later number of an equal key, must still win.
        {0.0, true, false, Tie::LowerNumber},  {0.0, true, true, Tie::Last},
        {0.0, false, true, Tie::Last},         {0.3, true, false, Tie::FirstOffered},
        {0.9, true, false, Tie::FirstOffered}, {0.3, true, true, Tie::Last},
        {0.9, false, true, Tie::Last},
    };
    std::mt19937 random(99);
    for (const Case &c : cases)
        for (int trial = 0; trial < 300; trial++) {
            const int32_t count = 1 + trial % 16;
            MadeUp m = makeUp(random, count, c.looseness, c.tie, c.ranges);
            std::vector<int32_t> offered;
            int32_t found;
            double delta;
            if (c.ranges) {
                MadeUpCandidates candidates{m};
                BoundedNearest<MadeUpCandidates> nearest(candidates);
                if (c.rising) {
                    vOfferByRisingBound(nearest, m.lower.data(), count);
                    for (int32_t n = 0; n < count; n++)
                        offered.push_back(n);
                } else {
                    for (int32_t n = 0; n < count; n++)
                        offered.push_back(n);
                    std::shuffle(offered.begin(), offered.end(), random);
                    for (int32_t n : offered)
                        nearest.bOffer(n);
                }
                found = nearest.iGetNearest();
                delta = nearest.dGetNearestDelta();
            } else {
                MeasuringCandidates candidates{{m}};
                BoundedNearest<MeasuringCandidates> nearest(candidates);
                vOfferByRisingBound(nearest, m.lower.data(), count);
                for (int32_t n = 0; n < count; n++)
                    offered.push_back(n);
                found = nearest.iGetNearest();
                delta = nearest.dGetNearestDelta();
            }
            const int32_t wanted = plainNearest(m, offered);
            ASSERT_EQ(found, wanted) << "looseness " << c.looseness << ", trial " << trial;
            EXPECT_EQ(delta, m.delta[wanted]);
            for (int32_t n = 0; n < count; n++)
                EXPECT_LE(m.measured[n], 1) << "candidate " << n << " measured again";
        }
}

TEST(BoundedNearest, BoundsThatDoNotOverlapMeasureNothing)
{
    // Exact, separate bounds: the nearest is known without a delta, until
    // its delta is asked for.
    MadeUp m;
    m.delta = {50.0, 20.0, 40.0, 30.0};
    m.lower = m.delta;
    m.upper = m.delta;
    m.tie = Tie::LowerNumber;
    m.ranges = true;
    m.band = 0.0;
    m.measured.assign(4, 0);
    MadeUpCandidates candidates{m};
    BoundedNearest<MadeUpCandidates> nearest(candidates);
    for (int32_t n = 0; n < 4; n++)
        nearest.bOffer(n);
    EXPECT_EQ(nearest.iGetNearest(), 1);
    EXPECT_EQ(m.measured, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(nearest.dGetNearestDelta(), 20.0);
    EXPECT_EQ(m.measured, (std::vector<int>{0, 1, 0, 0}));
}

TEST(BoundedNearest, RisingSearchStopsAtTheLimitAndMeasuresTheBand)
{
    // By rising key without ranges: every candidate whose key is within the
    // limit is measured, the others not. With a band the limit lies that
    // share above the least delta.
    struct Case {
        double band;
        std::vector<int> measured;
    } cases[] = {
        {0.0, {1, 1, 0, 0}}, // the keys 13 and 20 lie above the least delta, 12
        {0.1, {1, 1, 1, 0}}, // 13 is within 12 * 1.1
        {1.0, {1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        MadeUp m;
        m.delta = {15.0, 12.0, 14.0, 25.0};
        m.lower = {10.0, 12.0, 13.0, 20.0};
        m.upper = m.delta;
        m.tie = Tie::LowerNumber;
        m.ranges = false;
        m.band = c.band;
        m.measured.assign(4, 0);
        MeasuringCandidates candidates{{m}};
        BoundedNearest<MeasuringCandidates> nearest(candidates);
        vOfferByRisingBound(nearest, m.lower.data(), 4);
        EXPECT_EQ(nearest.iGetNearest(), 1) << c.band;
        EXPECT_EQ(m.measured, c.measured) << c.band;
    }
}
