#ifndef ZEM_SCREEN2TRIALS_H
#define ZEM_SCREEN2TRIALS_H

// The pair trials of screen 2: for a block of 8 pixels, the pair of palette
// entries (i, j), i < j, whose trial error diffusion sums the least delta
// (raised to the screen 2 exponent), the later pair of equal sums; and, in
// the real pass, which of the pair a pixel shows.
//
// The trials of a block are a walk down a tree: the working colour of pixel
// 0 is the same in all 120 of them (the carried error is restored between
// trials), and that of pixel k+1 follows from the colour of pixel k and the
// entry shown for it, through the error carried right. A node is a working
// colour at one column of the block; it keeps the node that each choice
// leads to. The deltas of a colour to the 16 entries are kept in a record, in
// a table of the colours met during the conversion. The trials never touch
// the ErrorDiffusion: what they would do to it is undone before the real
// pass anyway.
//
// Which pair wins does not depend on the order the trials are walked in
// (the least sum, the later pair of equal sums), and a trial is given up as
// soon as its sum cannot win, deltas being never negative.
//
// How the deltas are had is the kind of the trials, one type each:
//   Screen2PlainDeltas    every delta of a colour at once (the squared
//                         distances cost little; RGB's are sums of squares
//                         looked up), exponent 1.0;
//   Screen2PoweredDeltas  the same, raised to the exponent as they are asked
//                         for; a CIEDE2000 delta is measured only when asked
//                         for;
//   Screen2BoundedDeltas  CIEDE2000, whose delta costs far more than
//                         anything else: a trial sums lower bounds of the
//                         deltas it takes, and bounds of both deltas settle
//                         most of its choices. A delta is measured only for a
//                         choice that the bounds leave open, and for the sum
//                         of a trial that they do not rule out by its last
//                         pixel.
// Screen2Trials<Deltas> walks the trials with one of them; the converter
// picks the kind once for the conversion (oChooseScreen2Kind).

#include "boundednearest.h"
#include "ciede2000bound.h"
#include "color.h"
#include "errordiffusion.h"
#include "palette.h"

#include <cfloat>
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
    ~Screen2Entries();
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
        const double *__restrict g = squares_ + (0 * 256 + c.G) * kScreen2Entries;
        const double *__restrict r = squares_ + (1 * 256 + c.R) * kScreen2Entries;
        const double *__restrict b = squares_ + (2 * 256 + c.B) * kScreen2Entries;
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
    double *squares_;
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

// ---------------------------------------------------------------------------
// The trials with one kind of deltas.

// The best pair so far and the bound a trial must stay within to beat it.
struct Screen2Best {
    double sum;
    int32_t order; // i * 16 + j of the best pair, -1 before the first

    // A trial of the pair of the given order wins when its sum is at most
    // the limit, and is lost as soon as its sum is above it: a pair before
    // the best one has to be smaller, a later one may be equal. The double
    // just below a sum is the largest that is smaller.
    double dGetLimit(int32_t pairOrder) const { return pairOrder < order ? dJustBelow(sum) : sum; }

    static double dJustBelow(double v)
    {
        // For a positive finite double the next smaller one has the bits
        // less one.
        if (!(v > 0.0 && v <= DBL_MAX))
            return nextafter(v, -DBL_MAX);
        uint64_t bits;
        memcpy(&bits, &v, sizeof(bits));
        bits--;
        memcpy(&v, &bits, sizeof(v));
        return v;
    }
};

template <typename Deltas>
class Screen2Trials {
public:
    using Record = typename Deltas::Record;

    // A trial makes at most one node at each column after the first:
    // 1 + 7 * 120 < kMaxNodes. Each node and each pixel of the final pass
    // asks for at most one record that the table cannot hold, so the
    // overflow records suffice as well.
    static constexpr int32_t kMaxNodes = 1024;
    static constexpr int32_t kOverflowRecords = kMaxNodes + kScreen2BlockPixels;

    explicit Screen2Trials(const Screen2Entries &entries)
        : entries_(entries), deltas_(entries), stamp_(0), overflowUsed_(0), nodeCount_(0)
    {
        // The cheap deltas are soon computed again: a small table that stays
        // in the cache does better for them.
        slotBits_ = entries.iGetMethod() == DeltaMethod::CIEDE2000 ? 13 : 10;
        const uint32_t slots = 1u << slotBits_;
        slots_ = static_cast<Record *>(calloc(slots + kOverflowRecords, sizeof(Record)));
        // Zeroed storage: stamp 0 marks a slot as never used.
        tags_ = static_cast<SlotTag *>(calloc(slots, sizeof(SlotTag)));
        overflow_ = slots_ ? slots_ + slots : nullptr;
        nodes_ = static_cast<Node *>(malloc(kMaxNodes * sizeof(Node)));
    }
    ~Screen2Trials()
    {
        free(slots_);
        free(tags_);
        free(nodes_);
    }
    Screen2Trials(const Screen2Trials &) = delete;
    Screen2Trials &operator=(const Screen2Trials &) = delete;

    bool bIsUsable() const { return slots_ && tags_ && nodes_ && entries_.bIsUsable(); }
    const Color &oGetEntry(int32_t e) const { return entries_.oGetColor(e); }

    void vStartBlock()
    {
        stamp_++;
        overflowUsed_ = 0;
        nodeCount_ = 0;
    }

    // The pair of least summed trial delta for the 8 pixels from column x,
    // or *pairI and *pairJ unchanged when no sum reaches the largest finite
    // double (only when every sum is not a number); of equal sums the later
    // pair. The hinted pairs (i * 16 + j; likely to be good) go first, so
    // that the others are given up early.
    void vFindPair(const ErrorDiffusion &diffusion, int32_t x, const Color *pixels, const int32_t *hints,
                   int32_t hintCount, int32_t *pairI, int32_t *pairJ)
    {
        Color first = pixels[0];
        diffusion.vAddError(x, first);
        const int32_t root = iFindNode(0, first);
        Screen2Best best = {DBL_MAX, -1};
        uint8_t tried[kScreen2Entries * kScreen2Entries];
        memset(tried, 0, sizeof(tried));
        for (int32_t h = 0; h < hintCount; h++) {
            const int32_t i = hints[h] >> 4, j = hints[h] & 15;
            if (i < j && !tried[hints[h]]) {
                tried[hints[h]] = 1;
                vTry(diffusion, x, pixels, root, i, j, &best);
            }
        }
        for (int32_t i = 0; i < kScreen2Entries - 1; i++)
            for (int32_t j = i + 1; j < kScreen2Entries; j++)
                if (!tried[i * 16 + j])
                    vTry(diffusion, x, pixels, root, i, j, &best);
        if (best.order >= 0) {
            *pairI = best.order >> 4;
            *pairJ = best.order & 15;
        }
    }

    // Whether the pixel of working colour c shows entry i of the pair (i, j)
    // in the real pass: unless its delta (exponent 1.0) is larger than j's.
    bool bShowsFirst(const Color &c, int32_t i, int32_t j) { return deltas_.bShowsFirst(poFindRecord(c), i, j); }

private:
    // Which colour a slot of the table holds, apart from the records so that
    // looking a colour up touches only this small array.
    struct SlotTag {
        uint32_t key;
        uint32_t stamp; // the block that used the slot last; 0: never used
    };

    struct Node {
        Record *record;
        Color color;
        int16_t next[kScreen2Entries]; // the node at the next column when entry e is shown; -1 not yet known
    };

    // The record of colour c for the current block. Kept out of line: inlined
    // into its callers it slows the cheap methods' trials.
    __attribute__((noinline)) Record *poFindRecord(const Color &c)
    {
        const uint32_t key = iScreen2ColorKey(c);
        const uint32_t index = (key * 2654435761u) >> (32 - slotBits_);
        SlotTag &tag = tags_[index];
        Record *slot = slots_ + index;
        if (tag.stamp != 0 && tag.key == key) {
            if (tag.stamp != stamp_) {
                tag.stamp = stamp_;
                slot->nodeKnown = 0;
            }
            return slot;
        }
        // A record in use by this block's nodes stays; the colour that
        // collides with it gets one of its own for the block.
        if (tag.stamp == stamp_) {
            for (int32_t k = 0; k < overflowUsed_; k++)
                if (overflow_[k].key == key)
                    return &overflow_[k];
            slot = &overflow_[overflowUsed_++];
        } else {
            tag.key = key;
            tag.stamp = stamp_;
        }
        // The record is most likely out of the cache: fetched while the
        // colour is converted.
        for (size_t line = 0; line < sizeof(Record); line += 64)
            __builtin_prefetch(reinterpret_cast<const char *>(slot) + line, 1);
        deltas_.vFill(slot, key, c);
        return slot;
    }

    int32_t iFindNode(int32_t column, const Color &c)
    {
        Record *record = poFindRecord(c);
        if (record->nodeKnown >> column & 1)
            return record->node[column];
        const int32_t n = nodeCount_++;
        Node &node = nodes_[n];
        node.record = record;
        node.color = c;
        memset(node.next, 0xFF, sizeof(node.next));
        record->node[column] = static_cast<int16_t>(n);
        record->nodeKnown = static_cast<uint8_t>(record->nodeKnown | 1u << column);
        return n;
    }

    inline void vTry(const ErrorDiffusion &diffusion, int32_t x, const Color *pixels, int32_t root, int32_t i,
                     int32_t j, Screen2Best *best)
    {
        const int32_t order = i * 16 + j;
        const double limit = best->dGetLimit(order);
        Node *node = &nodes_[root];
        double sum = 0.0;
        // Bounded: sum is a lower bound, and a trial that reaches the last
        // pixel sums the deltas of its choices again.
        Record *records[kScreen2BlockPixels];
        int32_t choices[kScreen2BlockPixels];
        for (int32_t k = 0;; k++) {
            const int32_t chosen = deltas_.iChoose(node->record, i, j, limit, &sum);
            if (chosen < 0 || sum > limit)
                return;
            if (Deltas::kResumsTrials) {
                records[k] = node->record;
                choices[k] = chosen;
            }
            if (k == kScreen2BlockPixels - 1) {
                if (Deltas::kResumsTrials) {
                    sum = 0.0;
                    for (int32_t m = 0; m < kScreen2BlockPixels; m++) {
                        sum += deltas_.dTrial(records[m], choices[m]);
                        if (sum > limit)
                            return;
                    }
                }
                // Not a number never wins.
                if (sum <= limit) {
                    best->sum = sum;
                    best->order = order;
                }
                return;
            }
            int32_t next = node->next[chosen];
            if (next < 0) {
                Color c = pixels[k + 1];
                diffusion.vAddErrorAfterSpread(x + k, node->color, entries_.oGetColor(chosen), c);
                next = iFindNode(k + 1, c);
                node->next[chosen] = static_cast<int16_t>(next);
            }
            node = &nodes_[next];
        }
    }

    const Screen2Entries &entries_;
    Deltas deltas_;
    uint32_t slotBits_;
    Record *slots_;
    SlotTag *tags_;
    Record *overflow_;
    Node *nodes_;
    uint32_t stamp_;
    int32_t overflowUsed_;
    int32_t nodeCount_;
};

#endif
