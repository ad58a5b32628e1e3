#ifndef ZEM_BOUNDEDNEAREST_H
#define ZEM_BOUNDEDNEAREST_H

// The nearest of a few candidates by a delta that costs far more than bounds
// of it (CIEDE2000, with the bounds of ciede2000bound.h): most candidates are
// ruled out, or chosen, by their bounds alone, and a delta is measured only
// when the bounds leave a choice open. The nearest is the candidate of the
// least delta, ties broken by a rule of the caller's; which one that is does
// not depend on the order the candidates are offered in, so each search
// offers them in the order that makes it fast.
//
// A Candidates type gives, for a candidate n (a number of the caller's):
//   kRanges            whether oRange is there;
//   bBeyond (n, limit) whether cheap bounds put n's delta above limit
//                      (false when they cannot tell);
//   oRange (n)         bounds of n's delta, lower <= delta <= upper (only
//                      with kRanges);
//   dDelta (n)         n's delta;
//   bWinsTie (n, m)    whether n comes before m when their deltas are equal;
//   dLimit (d)         what a lower bound is held against while the best
//                      delta is at most d: d itself, or a little more where
//                      the caller also needs the candidates just above the
//                      nearest measured (the YJK cells' band).
//
// Used by the palette-index converter and screen 8 (convert_palette.cpp),
// screen 10's palette choice (convert_yjk.cpp), the screen 2 trials
// (screen2deltas.h) and the cells of the YJK window search (yjkcells.h).

#include "ciede2000bound.h"

#include <cfloat>
#include <cstdint>

template <typename Candidates>
class BoundedNearest {
public:
    explicit BoundedNearest(Candidates &candidates)
        : candidates_(candidates), best_(-1), low_(DBL_MAX), high_(DBL_MAX), measured_(true)
    {
    }

    bool bFound() const { return best_ >= 0; }
    int32_t iGetNearest() const { return best_; }
    // What a candidate's lower bound must be above to rule it out.
    double dGetLimit() const { return candidates_.dLimit(high_); }
    // The nearest's delta, measured now if its bounds alone chose it.
    double dGetNearestDelta()
    {
        if (!measured_)
            vMeasureBest();
        return low_;
    }

    // Offers candidate n: whether it is now the nearest of those offered.
    bool bOffer(int32_t n)
    {
        if (best_ >= 0 && candidates_.bBeyond(n, dGetLimit()))
            return false;
        if constexpr (!Candidates::kRanges) {
            const double d = candidates_.dDelta(n);
            if (best_ >= 0 && !bNearer(n, d))
                return false;
            vSetBest(n, d, d, true);
            return true;
        } else {
            const CIEDE2000Range range = candidates_.oRange(n);
            if (best_ < 0) {
                vSetBest(n, range.lower, range.upper, false);
                return true;
            }
            int32_t settled = iSettle(n, range.lower, range.upper);
            if (settled == kOpen && !measured_ && high_ - low_ >= range.upper - range.lower) {
                // One measured delta is often outside the other's bounds;
                // that of the wider bounds first, as it is the likelier to
                // be.
                vMeasureBest();
                settled = iSettle(n, range.lower, range.upper);
            }
            if (settled == kLoses)
                return false;
            if (settled == kWins) {
                vSetBest(n, range.lower, range.upper, false);
                return true;
            }
            const double d = candidates_.dDelta(n);
            if (!measured_) {
                settled = iSettle(n, d, d);
                if (settled == kLoses)
                    return false;
                if (settled == kWins) {
                    vSetBest(n, d, d, true);
                    return true;
                }
                vMeasureBest();
            }
            if (!bNearer(n, d))
                return false;
            vSetBest(n, d, d, true);
            return true;
        }
    }

private:
    enum { kLoses, kWins, kOpen };

    // What bounds low..high of candidate n's delta settle against the best's.
    int iSettle(int32_t n, double low, double high) const
    {
        if (low > high_ || (low == high_ && !candidates_.bWinsTie(n, best_)))
            return kLoses;
        if (high < low_ || (high == low_ && candidates_.bWinsTie(n, best_)))
            return kWins;
        return kOpen;
    }

    // Whether candidate n of delta d comes before the best, whose delta is
    // measured. A delta that is not a number never does.
    bool bNearer(int32_t n, double d) const { return d < low_ || (d == low_ && candidates_.bWinsTie(n, best_)); }

    void vMeasureBest()
    {
        const double d = candidates_.dDelta(best_);
        low_ = high_ = d;
        measured_ = true;
    }

    void vSetBest(int32_t n, double low, double high, bool measured)
    {
        best_ = n;
        low_ = low;
        high_ = high;
        measured_ = measured;
    }

    Candidates &candidates_;
    int32_t best_; // -1 before the first candidate
    double low_;   // the best's delta lies in low_..high_
    double high_;
    bool measured_; // low_ and high_ are the best's delta itself
};

// Offers candidates 0..count-1 (at most kMaxRisingCandidates) by rising key,
// keys[n] a lower bound of candidate n's delta, the lower number first among
// equal keys, and stops at the first key past the limit, as every later one
// is too.
constexpr int32_t kMaxRisingCandidates = 32;

template <typename Candidates>
void vOfferByRisingBound(BoundedNearest<Candidates> &nearest, const double *keys, int32_t count)
{
    int32_t order[kMaxRisingCandidates];
    for (int32_t n = 0; n < count; n++) {
        int32_t m = n;
        for (; m > 0 && keys[order[m - 1]] > keys[n]; m--)
            order[m] = order[m - 1];
        order[m] = n;
    }
    for (int32_t m = 0; m < count; m++) {
        const int32_t n = order[m];
        if (nearest.bFound() && keys[n] > nearest.dGetLimit())
            break;
        nearest.bOffer(n);
    }
}

#endif
