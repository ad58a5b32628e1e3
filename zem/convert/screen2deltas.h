#ifndef ZEM_SCREEN2DELTAS_H
#define ZEM_SCREEN2DELTAS_H

// How the screen 2 trials (screen2trials.h) have the deltas of a working
// colour to the 16 palette entries: the kind of the trials, one type each.
//   Screen2PlainDeltas    every delta of a colour at once (the squared
//                         distances cost little; RGB's are sums of squares
//                         looked up), exponent 1.0;
//   Screen2PoweredDeltas  the same, raised to the exponent as they are asked
//                         for; a CIEDE2000 delta is measured only when asked
//                         for;
//   Screen2BoundedDeltas  CIEDE2000, whose delta costs far more than
//                         anything else: a trial sums lower bounds of the
//                         deltas it takes, and bounds of both deltas settle
//                         most of its choices (boundednearest.h). A delta is
//                         measured only for a choice that the bounds leave
//                         open, and for the sum of a trial that they do not
//                         rule out by its last pixel.
// Each keeps the deltas of a colour in a record of its own type, made when
// the colour is first met in a block (vFill), and gives the choice of a
// pixel in a trial (iChoose) and in the real pass (bShowsFirst).

#include "boundednearest.h"
#include "ciede2000bound.h"
#include "mallocblock.h"
#include "color.h"
#include "palette.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

constexpr int32_t kScreen2BlockPixels = 8;
constexpr int32_t kScreen2Entries = 16;

enum class Screen2Kind { Plain, Powered, Bounded };

// The kind that the trials of method and exponent take.
Screen2Kind oChooseScreen2Kind(uint32_t method, double exponent);

// The palette's 16 entries prepared for the trials, and the deltas of a
// colour to all of them at once.
class Screen2Entries {
public:
    Screen2Entries(const Palette &palette, double exponent, uint32_t method, double brightnessWeight);
    Screen2Entries(const Screen2Entries &) = delete;
    Screen2Entries &operator=(const Screen2Entries &) = delete;

    // False when there was no memory for the RGB squares.
    bool bIsUsable() const { return squares_ || method_ != DeltaMethod::RGB; }

    double dGetExponent() const { return exponent_; }
    uint32_t iGetMethod() const { return method_; }
    const Color &oGetColor(int32_t e) const { return colors_[e]; }
    const PreparedColor &oGetPrepared(int32_t e) const { return entries_[e]; }

    // RGB: whether the deltas are had from the squares (bIsUsable).
    bool bHasSquares() const { return squares_ != nullptr; }
    // The 16 deltas of colour c at exponent 1.0 from the squares: the RGB
    // delta sums one square for each of G, R and B, and each square looked
    // up gives the same bits.
    void vGetSquareDeltas(const Color &c, double *raw) const
    {
        // The prepared colour is G, R, B over 255.
        const double *__restrict g = squares_.get() + (0 * 256 + c.G) * kScreen2Entries;
        const double *__restrict r = squares_.get() + (1 * 256 + c.R) * kScreen2Entries;
        const double *__restrict b = squares_.get() + (2 * 256 + c.B) * kScreen2Entries;
        for (int32_t e = 0; e < kScreen2Entries; e++)
            raw[e] = g[e] + r[e] + b[e];
    }
    // The 16 deltas of a prepared colour at exponent 1.0, every method but
    // CIEDE2000, with the bits of dPreparedColorDelta.
    void vGetDeltas(const PreparedColor &prepared, double *raw) const;
    // dColorDelta (the prepared colour's colour, entry e, 1.0, 255.0, method,
    // weight).
    double dGetDelta(const PreparedColor &prepared, int32_t e) const
    {
        return dPreparedColorDelta(prepared, entries_[e], 1.0, method_, brightnessWeight_);
    }

private:
    double exponent_;
    uint32_t method_;
    double brightnessWeight_;
    Color colors_[kScreen2Entries];
    PreparedColor entries_[kScreen2Entries];
    // The entries' coordinates and w one array each, so that the deltas to
    // all 16 are computed side by side.
    double coordinates_[4][kScreen2Entries];
    // RGB: squares_[(q * 256 + k) * 16 + e] is the square of the difference
    // of component value k and entry e in the prepared coordinate q (G, R,
    // B).
    MallocBlock<double[]> squares_;
};

inline uint32_t iScreen2ColorKey(const Color &c)
{
    return static_cast<uint32_t>(c.R) << 16 | static_cast<uint32_t>(c.G) << 8 | c.B;
}

// ---------------------------------------------------------------------------
// Plain: every delta at exponent 1.0, made with the record.

class Screen2PlainDeltas {
public:
    // The deltas of one working colour to the 16 entries.
    struct Record {
        uint32_t key;      // the colour's R, G, B
        uint8_t nodeKnown; // bit k: node[k] is the colour's node at column k of the block
        int16_t node[kScreen2BlockPixels];
        double raw[kScreen2Entries];
    };
    static constexpr bool kResumsTrials = false;

    explicit Screen2PlainDeltas(const Screen2Entries &entries) : entries_(entries) {}

    void vClear(Record *r, uint32_t key) const
    {
        r->key = key;
        r->nodeKnown = 0;
    }
    void vFill(Record *r, uint32_t key, const Color &c) const
    {
        if (entries_.bHasSquares()) {
            vClear(r, key);
            entries_.vGetSquareDeltas(c, r->raw);
            return;
        }
        const PreparedColor prepared = oPrepareColor(c, 255.0, entries_.iGetMethod());
        vClear(r, key);
        entries_.vGetDeltas(prepared, r->raw);
    }
    // Adds the smaller delta of the pixel of record r in the trial of (i, j)
    // to sum and gives the entry shown: i when j's delta is larger, else j.
    int32_t iChoose(Record *r, int32_t i, int32_t j, double, double *sum) const
    {
        const double di = r->raw[i], dj = r->raw[j];
        const bool first = dj > di;
        *sum += first ? di : dj;
        return first ? i : j;
    }
    // Whether the pixel of record r shows i of the pair (i, j) in the real
    // pass: unless its delta (exponent 1.0) is larger than j's.
    bool bShowsFirst(Record *r, int32_t i, int32_t j) const { return !(r->raw[i] > r->raw[j]); }
    double dTrial(Record *r, int32_t e) const { return r->raw[e]; }

private:
    const Screen2Entries &entries_;
};

// ---------------------------------------------------------------------------
// Powered: the deltas raised to the exponent as they are asked for.

// The deltas of one working colour to the 16 entries: raw with exponent 1.0
// (the final pass), trial raised to the exponent.
struct Screen2PoweredRecord {
    uint32_t key;        // the colour's R, G, B
    uint16_t rawKnown;   // bit e: raw[e] is computed
    uint16_t trialKnown; // bit e: trial[e] is computed
    uint8_t nodeKnown;   // bit k: node[k] is the colour's node at column k of the block
    int16_t node[kScreen2BlockPixels];
    double raw[kScreen2Entries];
    double trial[kScreen2Entries];
    PreparedColor prepared;
};

// What the powered and the bounded kind share: deltas measured as they are
// asked for, and raised to the exponent.
template <typename Record>
class Screen2MeasuredDeltas {
public:
    explicit Screen2MeasuredDeltas(const Screen2Entries &entries)
        : entries_(entries), exponent_(entries.dGetExponent())
    {
    }
    double dRaw(Record *r, int32_t e) const
    {
        if (!(r->rawKnown >> e & 1)) {
            r->raw[e] = entries_.dGetDelta(r->prepared, e);
            r->rawKnown = static_cast<uint16_t>(r->rawKnown | 1u << e);
        }
        return r->raw[e];
    }
    double dTrial(Record *r, int32_t e) const
    {
        if (!(r->trialKnown >> e & 1)) {
            const double d = dRaw(r, e);
            r->trial[e] = exponent_ == 1.0 ? d : pow(d, exponent_);
            r->trialKnown = static_cast<uint16_t>(r->trialKnown | 1u << e);
        }
        return r->trial[e];
    }

protected:
    const Screen2Entries &entries_;
    double exponent_;
};

class Screen2PoweredDeltas : public Screen2MeasuredDeltas<Screen2PoweredRecord> {
public:
    using Record = Screen2PoweredRecord;
    static constexpr bool kResumsTrials = false;

    explicit Screen2PoweredDeltas(const Screen2Entries &entries) : Screen2MeasuredDeltas(entries) {}

    void vClear(Record *r, uint32_t key) const
    {
        r->key = key;
        r->trialKnown = 0;
        r->nodeKnown = 0;
    }
    void vFill(Record *r, uint32_t key, const Color &c) const
    {
        if (entries_.bHasSquares()) {
            vClear(r, key);
            entries_.vGetSquareDeltas(c, r->raw);
            r->rawKnown = 0xFFFF;
            return;
        }
        const PreparedColor prepared = oPrepareColor(c, 255.0, entries_.iGetMethod());
        vClear(r, key);
        r->prepared = prepared;
        if (entries_.iGetMethod() == DeltaMethod::CIEDE2000) {
            r->rawKnown = 0;
        } else {
            entries_.vGetDeltas(prepared, r->raw);
            r->rawKnown = 0xFFFF;
        }
    }
    int32_t iChoose(Record *r, int32_t i, int32_t j, double, double *sum) const
    {
        const double di = dTrial(r, i), dj = dTrial(r, j);
        if (dj > di) {
            *sum += di;
            return i;
        }
        *sum += dj;
        return j;
    }
    bool bShowsFirst(Record *r, int32_t i, int32_t j) const { return !(dRaw(r, i) > dRaw(r, j)); }
};

// ---------------------------------------------------------------------------
// Bounded: CIEDE2000 with a positive exponent of at most 64 (pow keeps the
// order of bounds, and past 64 the margin of a bound could be lost in it).

// The deltas of one working colour to the 16 entries: raw with exponent 1.0
// (the final pass), trial raised to the exponent, lower and upper bounds of
// trial. With exponent 1.0 trial is raw.
struct Screen2BoundedRecord {
    uint32_t key;        // the colour's R, G, B
    uint16_t rawKnown;   // bit e: raw[e] is computed
    uint16_t trialKnown; // bit e: trial[e] is computed
    uint16_t lowerKnown; // bit e: lower[e] is computed
    uint16_t upperKnown; // bit e: upper[e] is computed, and lower[e] with it
    uint8_t nodeKnown;   // bit k: node[k] is the colour's node at column k of the block
    int16_t node[kScreen2BlockPixels];
    double raw[kScreen2Entries];
    double trial[kScreen2Entries];
    PreparedColor prepared;
    CIEDE2000BoundColor bound;
    double lower[kScreen2Entries];
    double upper[kScreen2Entries];
};

class Screen2BoundedDeltas : public Screen2MeasuredDeltas<Screen2BoundedRecord> {
public:
    using Record = Screen2BoundedRecord;
    // A trial sums lower bounds: one that reaches the last pixel sums the
    // deltas of its choices again.
    static constexpr bool kResumsTrials = true;

    explicit Screen2BoundedDeltas(const Screen2Entries &entries);

    void vClear(Record *r, uint32_t key) const
    {
        r->key = key;
        r->trialKnown = 0;
        r->lowerKnown = 0;
        r->upperKnown = 0;
        r->nodeKnown = 0;
    }
    void vFill(Record *r, uint32_t key, const Color &c) const
    {
        const PreparedColor prepared = oPrepareColor(c, 255.0, DeltaMethod::CIEDE2000);
        vClear(r, key);
        r->prepared = prepared;
        r->rawKnown = 0;
        r->bound = oPrepareCIEDE2000Bound(prepared, true);
    }
    int32_t iChoose(Record *r, int32_t i, int32_t j, double limit, double *sum) const
    {
        // sum is a lower bound of the trial's sum.
        const double li = dLower(r, i), lj = dLower(r, j);
        // Sums only grow, and so does a sum with a larger term.
        if (*sum + (li < lj ? li : lj) > limit)
            return -1;
        const int32_t chosen = iDecide(r, i, j);
        *sum += dLower(r, chosen);
        return chosen;
    }
    bool bShowsFirst(Record *r, int32_t i, int32_t j) const
    {
        if (exponent_ != 1.0)
            return !(dRaw(r, i) > dRaw(r, j));
        // With exponent 1.0 the trial deltas and their bounds are those of
        // the real pass, which shows j when i's delta is larger.
        return iDecide(r, j, i) == i;
    }

private:
    // Bounds of a raw delta as bounds of the trial delta.
    double dRaiseLower(double bound) const { return exponent_ == 1.0 ? bound : dRaiseLowerBound(bound, exponent_); }
    double dRaiseUpper(double bound) const { return exponent_ == 1.0 ? bound : dRaiseUpperBound(bound, exponent_); }

    // Never above dTrial (r, e); dTrial itself once that is known. The
    // chroma bound first, the one of the range once that is known.
    double dLower(Record *r, int32_t e) const
    {
        if (r->trialKnown >> e & 1)
            return r->trial[e];
        if (!(r->lowerKnown >> e & 1)) {
            r->lower[e] = dRaiseLower(dGetCIEDE2000ChromaLowerBound(r->bound, entryBounds_[e]));
            r->lowerKnown = static_cast<uint16_t>(r->lowerKnown | 1u << e);
        }
        return r->lower[e];
    }

    // Never below dTrial (r, e); dTrial itself once that is known.
    double dUpper(Record *r, int32_t e) const
    {
        if (r->trialKnown >> e & 1)
            return r->trial[e];
        if (!(r->upperKnown >> e & 1)) {
            const CIEDE2000Range range = oGetCIEDE2000Range(r->bound, entryBounds_[e], true);
            const double low = dRaiseLower(range.lower);
            if (!(r->lowerKnown >> e & 1) || low > r->lower[e])
                r->lower[e] = low;
            r->upper[e] = dRaiseUpper(range.upper);
            r->lowerKnown = static_cast<uint16_t>(r->lowerKnown | 1u << e);
            r->upperKnown = static_cast<uint16_t>(r->upperKnown | 1u << e);
        }
        return r->upper[e];
    }

    // Entries p and q (candidates 0 and 1) of record r as the candidates of
    // the nearest, q first of equal deltas.
    struct PairCandidates {
        static constexpr bool kRanges = true;
        const Screen2BoundedDeltas &deltas;
        Record *r;
        int32_t entry[2];
        static bool bBeyond(int32_t, double) { return false; }
        CIEDE2000Range oRange(int32_t n) const
        {
            const double upper = deltas.dUpper(r, entry[n]);
            return CIEDE2000Range{deltas.dLower(r, entry[n]), upper};
        }
        double dDelta(int32_t n) const { return deltas.dTrial(r, entry[n]); }
        static bool bWinsTie(int32_t n, int32_t) { return n == 1; }
        static double dLimit(double best) { return best; }
    };

    // p when q's trial delta at r is larger than p's, else q. The entry of
    // the smaller lower bound is the likelier choice: it is bounded from
    // above first, the other one (whose lower bound rises with it) only
    // when that is not enough, and the deltas are measured only when the
    // bounds do not settle it.
    int32_t iDecide(Record *r, int32_t p, int32_t q) const
    {
        PairCandidates candidates{*this, r, {p, q}};
        const double keys[2] = {dLower(r, p), dLower(r, q)};
        BoundedNearest<PairCandidates> nearest(candidates);
        vOfferByRisingBound(nearest, keys, 2);
        return nearest.iGetNearest() == 0 ? p : q;
    }
    CIEDE2000BoundColor entryBounds_[kScreen2Entries];
};

#endif
