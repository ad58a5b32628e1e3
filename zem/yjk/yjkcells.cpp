#include "yjkcells.h"

#include "boundednearest.h"
#include "ciede2000bound.h"
#include "portable.h"
#include "yjkraising.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// The best (J, K) of one window search so far, by error and then by its
// place in the J-then-K order.
struct YJKCellSearch {
    bool found;
    double bestTotal;
    int32_t bestOrder;
    // The best total before the exponent: a cell bound need not be finer
    // than that.
    double enough;
    int32_t bestJ, bestK, bestY[4];
    // The places in the order their cells are worked on, and each place's
    // rank in it.
    int32_t order[4];
    int32_t rank[4];
    // Each place's cells, their kept bounds (or null) and the stamp that
    // makes them valid.
    YJKCell *cells[4];
    double *bounds[4];
    uint32_t stamps[4];
};

// With an exponent other than 1.0 the kept Y is the first of the least
// raised errors. pow rises with its base, and bases more than
// kYJKRaisingBand apart stay apart when raised, so only
// the candidates that close to the least base are raised and compared, unless
// raising it leaves the normal range, where every candidate is raised.
// d[n] are the errors of Y = yLow + n*yStep, measured[n] whether d[n] is
// known (every candidate that may be in the band is); least the least d.
// Returns false when every candidate must be measured and raised.
ZEM_ALWAYS_INLINE bool bRaiseLeast(const double *d, const bool *measured, int32_t count, double least,
                                    double exponent, int32_t yLow, int32_t yStep, YJKCell *cell)
{
    const double raised = pow(least, exponent);
    if (!(least > 0.0) || !(raised >= DBL_MIN) || !(raised <= DBL_MAX)) {
        for (int32_t n = 0; n < count; n++)
            if (!measured[n])
                return false;
        double kept = 0.0;
        for (int32_t n = 0; n < count; n++) {
            const double p = pow(d[n], exponent);
            if (n == 0 || p < kept) {
                kept = p;
                cell->y = static_cast<int8_t>(yLow + n * yStep);
            }
        }
        cell->value = kept;
        return true;
    }
    const double limit = least * (1.0 + kYJKRaisingBand);
    bool first = true;
    double kept = 0.0;
    for (int32_t n = 0; n < count; n++)
        if (measured[n] && d[n] <= limit) {
            const double p = pow(d[n], exponent);
            if (first || p < kept) {
                kept = p;
                cell->y = static_cast<int8_t>(yLow + n * yStep);
                first = false;
            }
        }
    cell->value = kept;
    return true;
}

// The Ys of a cell as the candidates of its least error: n the n-th Y of
// the range. A kept tight bound is in the key already (bit n of tight);
// every error measured is kept in d, with bit n of measured set.
template <typename Error>
struct YJKCellCandidates {
    static constexpr bool kRanges = false;
    // d is written before it is read, measured tells where.
    YJKCellCandidates(const Error &error, int32_t i, int32_t yLow, int32_t yStep, int32_t j, int32_t k,
                      uint32_t tight, double margin)
        : error(error), i(i), yLow(yLow), yStep(yStep), j(j), k(k), tight(tight), margin(margin), measured(0)
    {
    }
    const Error &error;
    int32_t i, yLow, yStep, j, k;
    uint32_t tight;
    double margin;
    uint32_t measured;
    double d[32];

    bool bBeyond(int32_t n, double limit) const
    {
        return !(tight >> n & 1) && error.dTightBound(i, yLow + n * yStep, j, k) > limit;
    }
    double dDelta(int32_t n)
    {
        d[n] = error.dDelta(i, yLow + n * yStep, j, k);
        measured |= 1u << n;
        return d[n];
    }
    static bool bWinsTie(int32_t n, int32_t m) { return n < m; }
    double dLimit(double least) const { return least * margin; }
};

template <typename Error>
void vMeasureCell(const YJKCache &e, const Error &error, YJKCell &cell, const double *bounds, int32_t i, int32_t j,
                  int32_t k)
{
    const int32_t yLow = e.slotLow[e.iSlot(i)], yHigh = e.slotHigh[e.iSlot(i)], yStep = e.yStep;
    const int32_t count = e.slotCount[e.iSlot(i)];
    if constexpr (!Error::kBounded) {
        cell.state = kCellExact;
        if (e.exponent == 1.0) {
            double kept = error.dDelta(i, yLow, j, k);
            int32_t keptY = yLow;
            for (int32_t y = yLow + yStep; y <= yHigh; y += yStep) {
                const double d = error.dDelta(i, y, j, k);
                if (d < kept) {
                    kept = d;
                    keptY = y;
                }
            }
            cell.value = kept;
            cell.y = static_cast<int8_t>(keptY);
            return;
        }
        double d[32];
        bool measured[32];
        double least = DBL_MAX;
        for (int32_t n = 0; n < count; n++) {
            d[n] = error.dDelta(i, yLow + n * yStep, j, k);
            measured[n] = true;
            least = d[n] < least ? d[n] : least;
        }
        bRaiseLeast(d, measured, count, least, e.exponent, yLow, yStep, &cell);
    } else {
        // The Ys by rising bound; measuring stops at the first bound above
        // the least error found (kYJKRaisingBand above it for the band of
        // bRaiseLeast). The least error and, among equal ones, the smallest
        // Y is kept whatever the order of measuring.
        double bound[32];
        const bool kept = cell.state != kCellUnknown && cell.kept;
        const uint32_t tight = kept ? cell.tight : 0;
        for (int32_t n = 0; n < count; n++)
            bound[n] = kept ? bounds[n] : error.dBound(i, yLow + n * yStep, j, k);
        YJKCellCandidates<Error> candidates(error, i, yLow, yStep, j, k, tight,
                                            e.exponent == 1.0 ? 1.0 : 1.0 + kYJKRaisingBand);
        BoundedNearest<YJKCellCandidates<Error>> nearest(candidates);
        vOfferByRisingBound(nearest, bound, count);
        const double least = nearest.dGetNearestDelta();
        const int32_t leastIndex = nearest.iGetNearest();
        cell.state = kCellExact;
        if (e.exponent == 1.0) {
            cell.value = least;
            cell.y = static_cast<int8_t>(yLow + leastIndex * yStep);
            return;
        }
        double *d = candidates.d;
        bool measured[32];
        for (int32_t n = 0; n < count; n++)
            measured[n] = candidates.measured >> n & 1;
        if (!bRaiseLeast(d, measured, count, least, e.exponent, yLow, yStep, &cell)) {
            for (int32_t n = 0; n < count; n++)
                if (!measured[n]) {
                    d[n] = error.dDelta(i, yLow + n * yStep, j, k);
                    measured[n] = true;
                }
            bRaiseLeast(d, measured, count, least, e.exponent, yLow, yStep, &cell);
        }
        // The Y kept is one of those measured.
        if (double *deltas = e.cellDeltas.get())
            deltas[static_cast<size_t>(e.iSlot(i)) * YJKCache::kCells + YJKCache::iCellIndex(j, k)] =
                d[(cell.y - yLow) / yStep];
    }
}

template <typename Error>
void vBoundCell(const YJKCache &e, const Error &error, YJKCell &cell, double *bounds, int32_t i, int32_t j, int32_t k)
{
    const int32_t yLow = e.slotLow[e.iSlot(i)], yHigh = e.slotHigh[e.iSlot(i)];
    cell.kept = bounds && e.slotCount[e.iSlot(i)] <= YJKCache::kKeptBounds;
    cell.tight = 0;
    double low = DBL_MAX;
    for (int32_t y = yLow, n = 0; y <= yHigh; y += e.yStep, n++) {
        const double b = error.dBound(i, y, j, k);
        if (cell.kept)
            bounds[n] = b;
        low = b < low ? b : low;
    }
    if (e.exponent != 1.0)
        low = dRaiseLowerBound(low, e.exponent);
    cell.value = low;
    cell.state = kCellBound;
}

// A bound cell bounded anew with the tight bounds where the cheap ones are
// below what would let the cell rule its (J, K) out.
template <typename Error>
void vRefineCell(const YJKCache &e, const Error &error, YJKCell &cell, double *bounds, int32_t i, int32_t j, int32_t k,
                 double enough)
{
    double low = DBL_MAX;
    for (int32_t y = e.slotLow[e.iSlot(i)], n = 0; y <= e.slotHigh[e.iSlot(i)]; y += e.yStep, n++) {
        double b = cell.kept ? bounds[n] : error.dBound(i, y, j, k);
        if (b < enough) {
            const double tight = error.dTightBound(i, y, j, k);
            b = tight > b ? tight : b;
            if (cell.kept) {
                bounds[n] = b;
                cell.tight = static_cast<uint8_t>(cell.tight | 1u << n);
            }
        }
        low = b < low ? b : low;
    }
    if (e.exponent != 1.0)
        low = dRaiseLowerBound(low, e.exponent);
    cell.value = cell.value > low ? cell.value : low;
    cell.state = kCellRefined;
}

// Measures (J, K) as far as it may still win. The group's total is the sum
// of its pixels' least errors in pixel order; with the cells that are not
// measured yet counted at their bounds (or 0) the sum is a lower bound of
// it, as rounding never makes a sum of larger terms smaller.
template <typename Error>
void vEvaluate(YJKCache &e, YJKCellSearch &s, const Error &error, int32_t j, int32_t k, int32_t order)
{
    const int32_t index = YJKCache::iCellIndex(j, k);
    YJKCell *c[4];
    for (int32_t i = 0; i < 4; i++) {
        c[i] = s.cells[i] + index;
        if (c[i]->stamp != s.stamps[i]) {
            c[i]->stamp = s.stamps[i];
            c[i]->state = kCellUnknown;
            // Counted as 0 in the sum, as if left out.
            c[i]->value = 0.0;
        }
    }
    for (;;) {
        const double sum = 0.0 + c[0]->value + c[1]->value + c[2]->value + c[3]->value;
        const bool beaten =
            s.found ? sum > s.bestTotal || (sum == s.bestTotal && order > s.bestOrder) : !(sum < DBL_MAX);
        if (beaten)
            return;
        // The cell to work on: the least known one, and among those first the
        // pixels that keep their colours longest.
        int32_t next = -1, nextKey = INT32_MAX;
        for (int32_t i = 0; i < 4; i++) {
            const int32_t key = c[i]->state * 4 + s.rank[i];
            if (c[i]->state != kCellExact && key < nextKey) {
                nextKey = key;
                next = i;
            }
        }
        if (next < 0) {
            s.found = true;
            s.bestTotal = sum;
            s.enough = e.exponent == 1.0 ? sum : pow(sum, 1.0 / e.exponent) * (1.0 + kRaisedBoundMargin);
            s.bestOrder = order;
            s.bestJ = j;
            s.bestK = k;
            for (int32_t i = 0; i < 4; i++)
                s.bestY[i] = c[i]->y;
            return;
        }
        double *const bounds =
            Error::kBounded && s.bounds[next] ? s.bounds[next] + static_cast<size_t>(index) * YJKCache::kKeptBounds
                                              : nullptr;
        if constexpr (Error::kBounded) {
            // Every cell is bounded cheaply before any is bounded tightly, and
            // tightly before any is measured; before there is a best, bounds
            // rule nothing out.
            if (s.found && c[next]->state == kCellUnknown) {
                vBoundCell(e, error, *c[next], bounds, next, j, k);
                continue;
            }
            if (s.found && c[next]->state == kCellBound) {
                // With the exponent 1.0 the cell need only make up what the
                // others leave below the best.
                double enough = s.enough;
                if (e.exponent == 1.0 && s.found)
                    enough = s.bestTotal - (sum - c[next]->value);
                vRefineCell(e, error, *c[next], bounds, next, j, k, enough);
                continue;
            }
        }
        vMeasureCell(e, error, *c[next], bounds, next, j, k);
    }
}

} // namespace

template <typename Error>
bool bSearchCells(YJKCache &e, Error error, YJKSearchRanges w, int32_t seedJ, int32_t seedK, const int32_t *placeOrder,
                  int32_t *y, int32_t *j, int32_t *k)
{
    e.vSetRanges(w);
    YJKCellSearch s;
    s.found = false;
    s.bestTotal = DBL_MAX;
    s.bestOrder = INT32_MAX;
    s.enough = HUGE_VAL;
    s.bestJ = s.bestK = 0;
    for (int32_t i = 0; i < 4; i++) {
        s.bestY[i] = 0;
        s.order[i] = placeOrder[i];
        s.rank[placeOrder[i]] = i;
        const int32_t slot = e.iSlot(i);
        s.cells[i] = e.cells[slot];
        s.bounds[i] = Error::kBounded ? e.pdGetCellBounds(slot, 0) : nullptr;
        s.stamps[i] = e.slotStamp[slot];
    }
    const int32_t kCount = w.kHigh - w.kLow + 1;
    // A group converted again mostly ends where it ended before (with white
    // in the same places), with most of that (J, K) measured already: it
    // goes first, then the estimate.
    YJKCache::LastEnd &end = e.oGetLastEnd();
    const int32_t lastJ = end.j, lastK = end.k;
    const bool last = end.known && lastJ >= w.jLow && lastJ <= w.jHigh && lastK >= w.kLow && lastK <= w.kHigh &&
                      (lastJ != seedJ || lastK != seedK);
    if (last)
        vEvaluate(e, s, error, lastJ, lastK, (lastJ - w.jLow) * kCount + (lastK - w.kLow));
    vEvaluate(e, s, error, seedJ, seedK, (seedJ - w.jLow) * kCount + (seedK - w.kLow));
    int32_t order = 0;
    for (int32_t jj = w.jLow; jj <= w.jHigh; jj++)
        for (int32_t kk = w.kLow; kk <= w.kHigh; kk++, order++) {
            if (s.found && s.bestTotal == 0.0 && order > s.bestOrder)
                goto done;
            if ((jj != seedJ || kk != seedK) && (!last || jj != lastJ || kk != lastK))
                vEvaluate(e, s, error, jj, kk, order);
        }
done:
    end.known = s.found;
    end.j = s.bestJ;
    end.k = s.bestK;
    if (!s.found)
        return false;
    for (int32_t i = 0; i < 4; i++)
        y[i] = s.bestY[i];
    *j = s.bestJ;
    *k = s.bestK;
    return true;
}

template bool bSearchCells(YJKCache &, YJKRGBError, YJKSearchRanges, int32_t, int32_t,
                           const int32_t *, int32_t *, int32_t *, int32_t *);
template bool bSearchCells(YJKCache &, YJKTesselError, YJKSearchRanges, int32_t, int32_t,
                           const int32_t *, int32_t *, int32_t *, int32_t *);
template bool bSearchCells(YJKCache &, YJKCoordinateError, YJKSearchRanges, int32_t, int32_t,
                           const int32_t *, int32_t *, int32_t *, int32_t *);
template bool bSearchCells(YJKCache &, YJKCIEDE2000Error, YJKSearchRanges, int32_t, int32_t,
                           const int32_t *, int32_t *, int32_t *, int32_t *);
