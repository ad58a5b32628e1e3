#include "yjkblocks.h"

#include "ciede2000bound.h"
#include "portable.h"
#include "yjkraising.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Below this best total a raised error may vanish to 0 in the limit of
// vSearchBlocks, so no limit is taken from it.
constexpr double kYJKSmallestLimited = 1e-290;

// The least error of every (J, K) of the window for pixel i into its block,
// the minimum taken without branches; with kRaise also the smallest error
// above the least into above.
template <bool kRaise, typename Error>
void vFillBlock(YJKCache &e, const Error &error, int32_t i, const YJKSearchRanges &w, double *above)
{
    const int32_t nk = w.kHigh - w.kLow + 1;
    const int32_t yLow = w.yLow[i], yHigh = w.yHigh[i], yStep = e.yStep;
    double *least = e.block[e.iSlot(i)];
    auto take = [&](double d, int32_t c) {
        const double l = least[c];
        least[c] = d < l ? d : l;
        if constexpr (kRaise) {
            const double a = above[c];
            above[c] = d < l ? l : (d > l && d < a ? d : a);
        }
    };
    if constexpr (Error::kLevels) {
        // The three squared differences by the level each depends on, over
        // the values that the window reaches.
        const YJKLevelTables &t = error.t;
        const int32_t gLow = yLow + w.kLow, gHigh = yHigh + w.kHigh;
        const int32_t rLow = yLow + w.jLow, rHigh = yHigh + w.jHigh;
        const int32_t nLow = 5 * yLow - 2 * w.jHigh - w.kHigh, nHigh = 5 * yHigh - 2 * w.jLow - w.kLow;
        double green[16], red[16], blue[48];
        for (int32_t v = gLow; v <= gHigh; v++)
            green[v - gLow] = e.pixels[e.iSlot(i)].green[t.clamp[v + 32]];
        for (int32_t v = rLow; v <= rHigh; v++)
            red[v - rLow] = e.pixels[e.iSlot(i)].red[t.clamp[v + 32]];
        // Reversed, so that it runs with K.
        for (int32_t n = nLow; n <= nHigh; n++)
            blue[nHigh - n] = e.pixels[e.iSlot(i)].blue[t.blue[n + 93]];
        for (int32_t y = yLow; y <= yHigh; y += yStep)
            for (int32_t j = w.jLow; j <= w.jHigh; j++) {
                const double r = red[y + j - rLow];
                const double *g = green + (y + w.kLow - gLow);
                const double *b = blue + (nHigh - 5 * y + 2 * j + w.kLow);
                const int32_t row = (j - w.jLow) * nk;
                for (int32_t n = 0; n < nk; n++) {
                    double d = (g[n] + r) + b[n];
                    if constexpr (Error::kBrightness)
                        d += error.dBrightnessTerm(i, y, j, w.kLow + n);
                    take(d, row + n);
                }
            }
    } else {
        for (int32_t j = w.jLow; j <= w.jHigh; j++)
            for (int32_t k = w.kLow; k <= w.kHigh; k++) {
                const int32_t c = (j - w.jLow) * nk + (k - w.kLow);
                for (int32_t y = yLow; y <= yHigh; y += yStep)
                    take(error.dDelta(i, y, j, k), c);
            }
    }
}

// Fills the block of pixel i for window w: the least error of every (J, K),
// the minimum taken without branches.
template <typename Error>
void vComputeBlock(YJKCache &e, const Error &error, int32_t i, const YJKSearchRanges &w)
{
    const int32_t cells = (w.jHigh - w.jLow + 1) * (w.kHigh - w.kLow + 1);
    for (int32_t c = 0; c < cells; c++)
        e.block[e.iSlot(i)][c] = e.blockAbove[e.iSlot(i)][c] = HUGE_VAL;
    if (e.exponent == 1.0) {
        vFillBlock<false>(e, error, i, w, e.blockAbove[e.iSlot(i)]);
    } else {
        vFillBlock<true>(e, error, i, w, e.blockAbove[e.iSlot(i)]);
        for (int32_t c = 0; c < cells; c++)
            e.blockRaised[e.iSlot(i)][c] = NAN;
    }
    e.blockRanges[e.iSlot(i)] = w;
    e.blockKnown[e.iSlot(i)] = true;
}

// The kept error of pixel i for (J, K) as the search takes it: the first of
// the least raised errors over the pixel's Y range, and its Y. Always
// inlined: out of line, its calls cost the area search more than its loop.
template <typename Error>
ZEM_ALWAYS_INLINE double dKeepLeast(const YJKCache &e, const Error &error, int32_t i, int32_t yLow, int32_t yHigh,
                                    int32_t j, int32_t k, int32_t *keptY)
{
    double kept = 0.0;
    for (int32_t y = yLow; y <= yHigh; y += e.yStep) {
        const double d = dApplyExponent(error.dDelta(i, y, j, k), e.exponent);
        if (y == yLow || d < kept) {
            kept = d;
            *keptY = y;
        }
    }
    return kept;
}

// The kept raised error of cell c, (J, K), of pixel i's block: the least
// error raised, unless another error lies within kYJKRaisingBand above it
// (see bRaiseLeast in yjkcells.cpp) or raising leaves the normal range.
template <typename Error>
double dRaisedCell(YJKCache &e, const Error &error, int32_t i, const YJKSearchRanges &w, int32_t c, int32_t j,
                   int32_t k)
{
    double &raised = e.blockRaised[e.iSlot(i)][c];
    if (raised == raised)
        return raised;
    const double least = e.block[e.iSlot(i)][c];
    const double p = pow(least, e.exponent);
    if (least > 0.0 && p >= DBL_MIN && p <= DBL_MAX &&
        !(e.blockAbove[e.iSlot(i)][c] <= least * (1.0 + kYJKRaisingBand))) {
        raised = p;
    } else {
        int32_t y;
        raised = dKeepLeast(e, error, i, w.yLow[i], w.yHigh[i], j, k, &y);
    }
    return raised;
}

inline bool bSameRanges(const YJKSearchRanges &a, const YJKSearchRanges &b, int32_t i)
{
    return a.jLow == b.jLow && a.jHigh == b.jHigh && a.kLow == b.kLow && a.kHigh == b.kHigh &&
           a.yLow[i] == b.yLow[i] && a.yHigh[i] == b.yHigh[i];
}

} // namespace

template <typename Error>
void vSearchBlocks(YJKCache &e, Error error, YJKSearchRanges w, int32_t seedJ, int32_t seedK, int32_t *y, int32_t *j,
                   int32_t *k)
{
    for (int32_t i = 0; i < 4; i++)
        if (!e.blockKnown[e.iSlot(i)] || !bSameRanges(e.blockRanges[e.iSlot(i)], w, i))
            vComputeBlock(e, error, i, w);
    const int32_t nk = w.kHigh - w.kLow + 1;
    double best = DBL_MAX;
    int32_t bestJ = 0, bestK = 0;
    bool found = false;
    if (e.exponent == 1.0) {
        for (int32_t jj = w.jLow; jj <= w.jHigh; jj++)
            for (int32_t kk = w.kLow; kk <= w.kHigh; kk++) {
                const int32_t c = (jj - w.jLow) * nk + (kk - w.kLow);
                const double total = 0.0 + e.block[e.iSlot(0)][c] + e.block[e.iSlot(1)][c] +
                                     e.block[e.iSlot(2)][c] + e.block[e.iSlot(3)][c];
                if (total < best) {
                    best = total;
                    bestJ = jj;
                    bestK = kk;
                    found = true;
                    if (total == 0.0)
                        goto done;
                }
            }
    } else {
        const double factor = e.exponent >= 1.0 ? pow(4.0, (e.exponent - 1.0) / e.exponent) : 1.0;
        double limit = HUGE_VAL; // plain sums above it cannot win
        int32_t bestOrder = INT32_MAX;
        auto evaluate = [&](int32_t jj, int32_t kk, int32_t order) {
            const int32_t c = (jj - w.jLow) * nk + (kk - w.kLow);
            const double plain = 0.0 + e.block[e.iSlot(0)][c] + e.block[e.iSlot(1)][c] + e.block[e.iSlot(2)][c] +
                                 e.block[e.iSlot(3)][c];
            if (plain > limit)
                return;
            double total = 0.0;
            for (int32_t i = 0; i < 4; i++)
                total += dRaisedCell(e, error, i, w, c, jj, kk);
            const bool better = found ? total < best || (total == best && order < bestOrder) : total < DBL_MAX;
            if (!better)
                return;
            found = true;
            best = total;
            bestOrder = order;
            bestJ = jj;
            bestK = kk;
            // The margin covers every rounding of the sums and of pow; near
            // the bottom of the range raised errors may vanish, so nothing is
            // ruled out there.
            limit = best >= kYJKSmallestLimited ? pow(best, 1.0 / e.exponent) * factor * (1.0 + kRaisedBoundMargin)
                                                : HUGE_VAL;
        };
        evaluate(seedJ, seedK, (seedJ - w.jLow) * nk + (seedK - w.kLow));
        int32_t order = 0;
        for (int32_t jj = w.jLow; jj <= w.jHigh; jj++)
            for (int32_t kk = w.kLow; kk <= w.kHigh; kk++, order++) {
                if (found && best == 0.0 && order > bestOrder)
                    goto done;
                if (jj != seedJ || kk != seedK)
                    evaluate(jj, kk, order);
            }
    }
done:
    if (!found)
        return;
    *j = bestJ;
    *k = bestK;
    for (int32_t i = 0; i < 4; i++)
        dKeepLeast(e, error, i, w.yLow[i], w.yHigh[i], bestJ, bestK, &y[i]);
}

template void vSearchBlocks(YJKCache &, YJKRGBError, YJKSearchRanges, int32_t, int32_t,
                            int32_t *, int32_t *, int32_t *);
template void vSearchBlocks(YJKCache &, YJKTesselError, YJKSearchRanges, int32_t, int32_t,
                            int32_t *, int32_t *, int32_t *);
template void vSearchBlocks(YJKCache &, YJKCoordinateError, YJKSearchRanges, int32_t, int32_t,
                            int32_t *, int32_t *, int32_t *);
