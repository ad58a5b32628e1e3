#include "converters.h"

#include "ciede2000bound.h"
#include "error.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kScreen2Width = 256;
constexpr int32_t kScreen2Height = 192;
constexpr int32_t kScreen2TableBytes = 6144;
constexpr int32_t kNameTableBytes = 768;
constexpr int32_t kNameTableGapBytes = 1280;
constexpr int32_t kScreen3Width = 64;
constexpr int32_t kScreen3Height = 48;
constexpr int32_t kScreen3TableBytes = 1536;
constexpr int32_t kBlockPixels = 8;
constexpr int32_t kEntries = 16;

// The table byte of the 8 pixels from column x of row y (screen 2), or of the
// pixel pair from column x (screen 3, where x / 2 takes the place of x / 8).
inline int32_t iTableIndex(int32_t column, int32_t y)
{
    return (y / 8) * 256 + column * 8 + (y % 8);
}

void vWriteBytes(Packer *packer, const uint8_t *bytes, int32_t n)
{
    for (int32_t k = 0; k < n; k++)
        packer->vWrite(bytes[k], 8);
}

// ---------------------------------------------------------------------------
// Screen 2.
//
// The trials of a block are a walk down a tree: the working colour of pixel
// 0 is the same in all 120 of them (the carried error is restored between
// trials), and that of pixel k+1 follows from the colour of pixel k and the
// entry shown for it, through the error carried right. A node is a working
// colour at one column of the block; it keeps the node that each choice
// leads to. The deltas of a colour to the 16 entries are kept in a table of
// the colours met during the conversion. The trials never touch the
// ErrorDiffusion: what they would do to it is undone before the real pass
// anyway.
//
// Which pair wins does not depend on the order the trials are walked in
// (the least sum, the later pair of equal sums), and a trial is given up as
// soon as its sum cannot win, deltas being never negative.
//
// How the deltas are had:
//   Plain    every delta of a colour at once (the squared distances cost
//            little; RGB's are sums of squares looked up), exponent 1.0;
//   Powered  the same, raised to the exponent as they are asked for; a
//            CIEDE2000 delta is measured only when asked for;
//   Bounded  CIEDE2000, whose delta costs far more than anything else: a
//            trial sums lower bounds of the deltas it takes, and bounds of
//            both deltas settle most of its choices. A delta is measured
//            only for a choice that the bounds leave open, and for the sum
//            of a trial that they do not rule out by its last pixel.
enum class DeltaKind { Plain, Powered, Bounded };

// The deltas of one working colour to the 16 entries: raw with exponent 1.0
// (the final pass), trial raised to the exponent, lower and upper bounds of
// trial. With exponent 1.0 trial is raw.
struct DeltaRecord {
    uint32_t key;        // the colour's R, G, B
    uint16_t rawKnown;   // bit e: raw[e] is computed
    uint16_t trialKnown; // bit e: trial[e] is computed
    uint16_t lowerKnown; // bit e: lower[e] is computed
    uint16_t upperKnown; // bit e: upper[e] is computed, and lower[e] with it
    uint8_t nodeKnown;   // bit k: node[k] is the colour's node at column k of the block
    int16_t node[kBlockPixels];
    double raw[kEntries];
    double trial[kEntries];
    PreparedColor prepared;
    CIEDE2000BoundColor bound; // Bounded only
    double lower[kEntries];
    double upper[kEntries];
};

// Which colour a slot of the table holds, apart from the records so that
// looking a colour up touches only this small array.
struct SlotTag {
    uint32_t key;
    uint32_t stamp; // the block that used the slot last; 0: never used
};

struct Node {
    DeltaRecord *record;
    Color color;
    int16_t next[kEntries]; // the node at the next column when entry e is shown; -1 not yet known
};

inline uint32_t iColorKey(const Color &c)
{
    return static_cast<uint32_t>(c.R) << 16 | static_cast<uint32_t>(c.G) << 8 | c.B;
}

// The best pair so far and the bound a trial must stay within to beat it.
struct Best {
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

class Screen2Trials {
public:
    // A trial makes at most one node at each column after the first:
    // 1 + 7 * 120 < kMaxNodes. Each node and each pixel of the final pass
    // asks for at most one record that the table cannot hold, so the
    // overflow records suffice as well.
    static constexpr int32_t kMaxNodes = 1024;
    static constexpr int32_t kOverflowRecords = kMaxNodes + kBlockPixels;

    Screen2Trials(const Palette &palette, double exponent, uint32_t method, double brightnessWeight)
        : exponent_(exponent), method_(method), brightnessWeight_(brightnessWeight), stamp_(0), overflowUsed_(0),
          nodeCount_(0)
    {
        // pow keeps the order of bounds for a positive exponent; past 64 the
        // margin of a bound could be lost in it.
        if (method == DeltaMethod::CIEDE2000 && exponent > 0.0 && exponent <= 64.0)
            kind_ = DeltaKind::Bounded;
        else if (method == DeltaMethod::CIEDE2000 || exponent != 1.0)
            kind_ = DeltaKind::Powered;
        else
            kind_ = DeltaKind::Plain;
        for (int32_t e = 0; e < kEntries; e++) {
            colors_[e] = palette.colors[e];
            entries_[e] = oPrepareColor(palette.colors[e], 255.0, method);
            for (int32_t k = 0; k < 3; k++)
                coordinates_[k][e] = entries_[e].v[k];
            coordinates_[3][e] = entries_[e].w;
            entryBounds_[e] = kind_ == DeltaKind::Bounded ? oPrepareCIEDE2000Bound(entries_[e]) : CIEDE2000BoundColor();
        }
        // The cheap deltas are soon computed again: a small table that
        // stays in the cache does better for them.
        slotBits_ = method == DeltaMethod::CIEDE2000 ? 13 : 10;
        slots_ = static_cast<DeltaRecord *>(calloc((1u << slotBits_) + kOverflowRecords, sizeof(DeltaRecord)));
        // Zeroed storage: stamp 0 marks a slot as never used.
        tags_ = static_cast<SlotTag *>(calloc(1u << slotBits_, sizeof(SlotTag)));
        overflow_ = slots_ ? slots_ + (1u << slotBits_) : nullptr;
        nodes_ = static_cast<Node *>(malloc(kMaxNodes * sizeof(Node)));
        squares_ = nullptr;
        if (method == DeltaMethod::RGB) {
            // The RGB delta sums one square for each of G, R and B: each
            // square looked up gives the same bits.
            squares_ = static_cast<double *>(malloc(3 * 256 * kEntries * sizeof(double)));
            if (squares_)
                for (int32_t k = 0; k < 256; k++) {
                    const uint8_t v = static_cast<uint8_t>(k);
                    const PreparedColor grey = oPrepareColor(Color{v, v, v, 0}, 255.0, method);
                    for (int32_t q = 0; q < 3; q++)
                        for (int32_t e = 0; e < kEntries; e++)
                            squares_[(q * 256 + k) * kEntries + e] = dSquare(grey.v[q] - entries_[e].v[q]);
                }
        }
    }
    ~Screen2Trials()
    {
        free(slots_);
        free(tags_);
        free(nodes_);
        free(squares_);
    }
    Screen2Trials(const Screen2Trials &) = delete;
    Screen2Trials &operator=(const Screen2Trials &) = delete;

    bool bIsUsable() const { return slots_ && tags_ && nodes_ && (squares_ || method_ != DeltaMethod::RGB); }
    const Color &oGetEntry(int32_t e) const { return colors_[e]; }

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
        switch (kind_) {
        case DeltaKind::Plain:
            vFindPairBy<DeltaKind::Plain>(diffusion, x, pixels, hints, hintCount, pairI, pairJ);
            break;
        case DeltaKind::Powered:
            vFindPairBy<DeltaKind::Powered>(diffusion, x, pixels, hints, hintCount, pairI, pairJ);
            break;
        case DeltaKind::Bounded:
            vFindPairBy<DeltaKind::Bounded>(diffusion, x, pixels, hints, hintCount, pairI, pairJ);
            break;
        }
    }

    // Whether the pixel of working colour c shows entry i of the pair (i, j)
    // in the real pass: unless its delta (exponent 1.0) is larger than j's.
    bool bShowsFirst(const Color &c, int32_t i, int32_t j)
    {
        DeltaRecord *r = poFindRecord(c);
        if (kind_ != DeltaKind::Bounded || exponent_ != 1.0)
            return !(dRaw(r, i) > dRaw(r, j));
        // With exponent 1.0 the trial deltas and their bounds are those of
        // the real pass, which shows j when i's delta is larger.
        return iDecide(r, j, i) == i;
    }

private:
    template <DeltaKind kind>
    void vFindPairBy(const ErrorDiffusion &diffusion, int32_t x, const Color *pixels, const int32_t *hints,
                     int32_t hintCount, int32_t *pairI, int32_t *pairJ)
    {
        Color first = pixels[0];
        diffusion.vAddError(x, first);
        const int32_t root = iFindNode(0, first);
        Best best = {DBL_MAX, -1};
        uint8_t tried[kEntries * kEntries];
        memset(tried, 0, sizeof(tried));
        for (int32_t h = 0; h < hintCount; h++) {
            const int32_t i = hints[h] >> 4, j = hints[h] & 15;
            if (i < j && !tried[hints[h]]) {
                tried[hints[h]] = 1;
                vTry<kind>(diffusion, x, pixels, root, i, j, &best);
            }
        }
        for (int32_t i = 0; i < kEntries - 1; i++)
            for (int32_t j = i + 1; j < kEntries; j++)
                if (!tried[i * 16 + j])
                    vTry<kind>(diffusion, x, pixels, root, i, j, &best);
        if (best.order >= 0) {
            *pairI = best.order >> 4;
            *pairJ = best.order & 15;
        }
    }

    // The record of colour c for the current block. Kept out of line: inlined
    // into its callers it slows the cheap methods' trials.
    __attribute__((noinline)) DeltaRecord *poFindRecord(const Color &c)
    {
        const uint32_t key = iColorKey(c);
        const uint32_t index = (key * 2654435761u) >> (32 - slotBits_);
        SlotTag &tag = tags_[index];
        DeltaRecord *slot = slots_ + index;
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
        for (size_t line = 0; line < sizeof(DeltaRecord); line += 64)
            __builtin_prefetch(reinterpret_cast<const char *>(slot) + line, 1);
        if (squares_) {
            vClearRecord(slot, key);
            // The prepared colour is G, R, B over 255.
            const double *__restrict g = squares_ + (0 * 256 + c.G) * kEntries;
            const double *__restrict r = squares_ + (1 * 256 + c.R) * kEntries;
            const double *__restrict b = squares_ + (2 * 256 + c.B) * kEntries;
            double *__restrict raw = slot->raw;
            for (int32_t e = 0; e < kEntries; e++)
                raw[e] = g[e] + r[e] + b[e];
            slot->rawKnown = 0xFFFF;
            return slot;
        }
        const PreparedColor prepared = oPrepareColor(c, 255.0, method_);
        vClearRecord(slot, key);
        slot->prepared = prepared;
        if (method_ == DeltaMethod::CIEDE2000) {
            slot->rawKnown = 0;
            if (kind_ == DeltaKind::Bounded)
                slot->bound = oPrepareCIEDE2000Bound(prepared, true);
        } else
            vSetRawDeltas(slot);
        return slot;
    }

    static void vClearRecord(DeltaRecord *r, uint32_t key)
    {
        r->key = key;
        r->trialKnown = 0;
        r->lowerKnown = 0;
        r->upperKnown = 0;
        r->nodeKnown = 0;
    }

    // Every raw delta but CIEDE2000's, with the bits of dPreparedColorDelta
    // (exponent 1.0).
    void vSetRawDeltas(DeltaRecord *r) const
    {
        const double p0 = r->prepared.v[0], p1 = r->prepared.v[1], p2 = r->prepared.v[2], pw = r->prepared.w;
        const double *__restrict c0 = coordinates_[0];
        const double *__restrict c1 = coordinates_[1];
        const double *__restrict c2 = coordinates_[2];
        const double *__restrict cw = coordinates_[3];
        const double weight = brightnessWeight_;
        double raw[kEntries];
        switch (method_) {
        case DeltaMethod::RGB:
        case DeltaMethod::XYZ:
        case DeltaMethod::LAB:
        case DeltaMethod::Oklab:
            for (int32_t e = 0; e < kEntries; e++)
                raw[e] = dSquare(p0 - c0[e]) + dSquare(p1 - c1[e]) + dSquare(p2 - c2[e]);
            break;
        case DeltaMethod::Tessel:
            for (int32_t e = 0; e < kEntries; e++)
                raw[e] = dSquare(p0 - c0[e]) + dSquare(p1 - c1[e]) + dSquare(p2 - c2[e]) +
                         dSquare(weight * (pw - cw[e]));
            break;
        default:
            for (int32_t e = 0; e < kEntries; e++)
                raw[e] = 0.0;
            break;
        }
        memcpy(r->raw, raw, sizeof(raw));
        r->rawKnown = 0xFFFF;
    }

    int32_t iFindNode(int32_t column, const Color &c)
    {
        DeltaRecord *record = poFindRecord(c);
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

    // dColorDelta (the record's colour, entry e, 1.0, 255.0, method, weight).
    double dRaw(DeltaRecord *r, int32_t e) const
    {
        if (!(r->rawKnown >> e & 1)) {
            r->raw[e] = dPreparedColorDelta(r->prepared, entries_[e], 1.0, method_, brightnessWeight_);
            r->rawKnown = static_cast<uint16_t>(r->rawKnown | 1u << e);
        }
        return r->raw[e];
    }

    // The same with the trials' exponent.
    double dTrial(DeltaRecord *r, int32_t e) const
    {
        if (!(r->trialKnown >> e & 1)) {
            const double d = dRaw(r, e);
            r->trial[e] = exponent_ == 1.0 ? d : pow(d, exponent_);
            r->trialKnown = static_cast<uint16_t>(r->trialKnown | 1u << e);
        }
        return r->trial[e];
    }

    // Never above dTrial (r, e); dTrial itself once that is known. The
    // quick bound first, the one of the range once that is known.
    double dLower(DeltaRecord *r, int32_t e) const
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
    double dUpper(DeltaRecord *r, int32_t e) const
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

    // Bounds of a raw delta as bounds of the trial delta.
    double dRaiseLower(double bound) const { return exponent_ == 1.0 ? bound : dRaiseLowerBound(bound, exponent_); }
    double dRaiseUpper(double bound) const { return exponent_ == 1.0 ? bound : dRaiseUpperBound(bound, exponent_); }

    // p when q's trial delta at r is larger than p's, else q. The bounds
    // settle most choices; the deltas are measured only when they do not.
    int32_t iDecide(DeltaRecord *r, int32_t p, int32_t q) const
    {
        // The entry of the smaller lower bound is the likelier choice: it is
        // bounded from above first, the other one (whose lower bound rises
        // with it) only when that is not enough.
        const bool pLikelier = dLower(r, p) <= dLower(r, q);
        dUpper(r, pLikelier ? p : q);
        int32_t settled = iSettle(r, p, q);
        if (settled < 0) {
            dUpper(r, pLikelier ? q : p);
            settled = iSettle(r, p, q);
        }
        if (settled >= 0)
            return settled;
        // One measured delta is often outside the other's bounds; that of
        // the wider bounds first, as it is the likelier to be.
        const bool pWider = dUpper(r, p) - dLower(r, p) >= dUpper(r, q) - dLower(r, q);
        dTrial(r, pWider ? p : q);
        settled = iSettle(r, p, q);
        if (settled >= 0)
            return settled;
        return dTrial(r, q) > dTrial(r, p) ? p : q;
    }

    // What the bounds known so far settle: p when q's lower bound is above
    // p's upper one, q when p's lower bound is at least q's upper one, else
    // -1.
    int32_t iSettle(DeltaRecord *r, int32_t p, int32_t q) const
    {
        if (bHasUpper(r, p) && dLower(r, q) > dUpper(r, p))
            return p;
        if (bHasUpper(r, q) && dLower(r, p) >= dUpper(r, q))
            return q;
        return -1;
    }

    static bool bHasUpper(const DeltaRecord *r, int32_t e) { return ((r->trialKnown | r->upperKnown) >> e) & 1; }

    // Takes the pixel of record r in the trial of (i, j): adds the smaller
    // delta to sum and gives the entry shown (i when j's delta is larger,
    // else j), or -1 when the sum is then sure to pass limit.
    template <DeltaKind kind>
    inline int32_t iChoose(DeltaRecord *r, int32_t i, int32_t j, double limit, double *sum) const
    {
        double di, dj;
        if (kind == DeltaKind::Plain) {
            di = r->raw[i];
            dj = r->raw[j];
            const bool first = dj > di;
            *sum += first ? di : dj;
            return first ? i : j;
        } else if (kind == DeltaKind::Powered) {
            di = dTrial(r, i);
            dj = dTrial(r, j);
        } else {
            // sum is a lower bound of the trial's sum.
            const double li = dLower(r, i), lj = dLower(r, j);
            // Sums only grow, and so does a sum with a larger term.
            if (*sum + (li < lj ? li : lj) > limit)
                return -1;
            const int32_t chosen = iDecide(r, i, j);
            *sum += dLower(r, chosen);
            return chosen;
        }
        if (dj > di) {
            *sum += di;
            return i;
        }
        *sum += dj;
        return j;
    }

    template <DeltaKind kind>
    inline void vTry(const ErrorDiffusion &diffusion, int32_t x, const Color *pixels, int32_t root, int32_t i,
                     int32_t j, Best *best)
    {
        const int32_t order = i * 16 + j;
        const double limit = best->dGetLimit(order);
        Node *node = &nodes_[root];
        double sum = 0.0;
        // Bounded: sum is a lower bound, and a trial that reaches the last
        // pixel sums the deltas of its choices again.
        DeltaRecord *records[kBlockPixels];
        int32_t choices[kBlockPixels];
        for (int32_t k = 0;; k++) {
            const int32_t chosen = iChoose<kind>(node->record, i, j, limit, &sum);
            if (chosen < 0 || sum > limit)
                return;
            if (kind == DeltaKind::Bounded) {
                records[k] = node->record;
                choices[k] = chosen;
            }
            if (k == kBlockPixels - 1) {
                if (kind == DeltaKind::Bounded) {
                    sum = 0.0;
                    for (int32_t m = 0; m < kBlockPixels; m++) {
                        sum += dTrial(records[m], choices[m]);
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
                diffusion.vAddErrorAfterSpread(x + k, node->color, colors_[chosen], c);
                next = iFindNode(k + 1, c);
                node->next[chosen] = static_cast<int16_t>(next);
            }
            node = &nodes_[next];
        }
    }

    double exponent_;
    uint32_t method_;
    double brightnessWeight_;
    DeltaKind kind_;
    uint32_t slotBits_;
    Color colors_[kEntries];
    PreparedColor entries_[kEntries];
    // The entries' coordinates and w one array each, so that the deltas to
    // all 16 are computed side by side.
    double coordinates_[4][kEntries];
    CIEDE2000BoundColor entryBounds_[kEntries];
    DeltaRecord *slots_;
    SlotTag *tags_;
    DeltaRecord *overflow_;
    Node *nodes_;
    // RGB: squares_[(q * 256 + k) * 16 + e] is the square of the difference
    // of component value k and entry e in the prepared coordinate q (G, R,
    // B).
    double *squares_;
    uint32_t stamp_;
    int32_t overflowUsed_;
    int32_t nodeCount_;
};

} // namespace

ColorError oConvertToScreen2(const Image *source, const Palette *palette, double factor, ByteBuffer *buffer,
                             uint32_t packerMode, Image *preview, double exponent, uint8_t nameTable,
                             uint32_t deltaMethod, double brightnessWeight)
{
    if (!source || !palette)
        return ColorError{0.0, 0.0, 0.0};
    Screen2Trials trials(*palette, exponent, deltaMethod, brightnessWeight);
    if (!trials.bIsUsable()) {
        vReportError("convert_screen2", "oConvertToScreen2", __LINE__, "Out of memory for the colour trials.");
        if (buffer)
            buffer->failed = 1;
        return ColorError{0.0, 0.0, 0.0};
    }
    ErrorDiffusion diffusion(source->width, source->height, source->pixelAspectRatio, factor);
    uint8_t *patterns = static_cast<uint8_t *>(calloc(2 * kScreen2TableBytes, 1));
    // The pair of each block of the row before: with the block to the left,
    // the likeliest winners, tried first so that the other trials end early.
    const int32_t columns = (source->width + kBlockPixels - 1) / kBlockPixels;
    int32_t *above = static_cast<int32_t *>(calloc(static_cast<size_t>(columns) + 1, sizeof(int32_t)));
    if (!patterns || !above) {
        free(patterns);
        free(above);
        vReportError("convert_screen2", "oConvertToScreen2", __LINE__, "Out of memory for the tables.");
        if (buffer)
            buffer->failed = 1;
        return ColorError{0.0, 0.0, 0.0};
    }
    uint8_t *colors = patterns + kScreen2TableBytes;

    int32_t pairI = 0, pairJ = 0;
    for (int32_t y = 0; y < source->height; y++) {
        int32_t aboveLeft = 0;
        for (int32_t x = 0; x < source->width; x += kBlockPixels) {
            Color pixels[kBlockPixels];
            for (int32_t k = 0; k < kBlockPixels; k++)
                pixels[k] = source->oGetPixel(x + k, y);
            trials.vStartBlock();
            const int32_t column = x / kBlockPixels;
            int32_t hints[4] = {pairI * 16 + pairJ};
            int32_t hintCount = 1;
            if (y > 0) {
                hints[hintCount++] = above[column];
                if (column + 1 < columns)
                    hints[hintCount++] = above[column + 1];
                if (column > 0)
                    hints[hintCount++] = aboveLeft;
            }
            trials.vFindPair(diffusion, x, pixels, hints, hintCount, &pairI, &pairJ);
            aboveLeft = above[column];
            above[column] = pairI * 16 + pairJ;

            // The real pass: exponent 1.0, and equal deltas take the first
            // colour of the pair.
            uint32_t pattern = 0;
            for (int32_t k = 0; k < kBlockPixels; k++) {
                Color c = pixels[k];
                diffusion.vAddError(x + k, c);
                const bool first = trials.bShowsFirst(c, pairI, pairJ);
                pattern = ((pattern << 1) & 0xFF) | (first ? 1 : 0);
                const Color &shown = trials.oGetEntry(first ? pairI : pairJ);
                diffusion.vSpreadError(x + k, c, shown);
                if (preview)
                    preview->vSetPixel(x + k, y, shown);
            }
            // A picture larger than the screen keeps only what the tables
            // have room for.
            if (x < kScreen2Width && y < kScreen2Height) {
                const int32_t index = iTableIndex(x / 8, y);
                patterns[index] = static_cast<uint8_t>(pattern);
                colors[index] = static_cast<uint8_t>(pairI * 16 + pairJ);
            }
        }
        diffusion.vNextRow();
    }

    if (buffer) {
        Packer packer(packerMode, 0);
        packer.vReset(buffer, 8);
        vWriteBytes(&packer, patterns, kScreen2TableBytes);
        if (nameTable) {
            uint8_t names[kNameTableBytes + kNameTableGapBytes];
            for (int32_t k = 0; k < kNameTableBytes; k++)
                names[k] = static_cast<uint8_t>(k % 256);
            memset(names + kNameTableBytes, 0, kNameTableGapBytes);
            vWriteBytes(&packer, names, kNameTableBytes + kNameTableGapBytes);
        }
        vWriteBytes(&packer, colors, kScreen2TableBytes);
        packer.vFlush();
    }
    free(patterns);
    free(above);
    return diffusion.oGetColorError();
}

// ---------------------------------------------------------------------------
// Screen 3.

ColorError oConvertToScreen3(const Image *source, const Palette *palette, double factor, ByteBuffer *buffer,
                             uint32_t packerMode, Image *preview, uint32_t deltaMethod, double brightnessWeight)
{
    if (!source || !palette)
        return ColorError{0.0, 0.0, 0.0};
    ErrorDiffusion diffusion(source->width, source->height, source->pixelAspectRatio, factor);
    const PreparedPalette prepared(*palette, deltaMethod, brightnessWeight);
    uint8_t table[kScreen3TableBytes];
    memset(table, 0, sizeof(table));

    for (int32_t y = 0; y < source->height; y++) {
        for (int32_t x = 0; x < source->width; x += 2) {
            int32_t n[2];
            for (int32_t k = 0; k < 2; k++) {
                Color c = source->oGetPixel(x + k, y);
                diffusion.vAddError(x + k, c);
                n[k] = prepared.iGetNearestIndex(c);
                diffusion.vSpreadError(x + k, c, palette->colors[n[k]]);
                if (preview)
                    preview->vSetPixel(x + k, y, palette->colors[n[k]]);
            }
            if (x < kScreen3Width && y < kScreen3Height)
                table[iTableIndex(x / 2, y)] = static_cast<uint8_t>(n[0] * 16 + n[1]);
        }
        diffusion.vNextRow();
    }

    if (buffer) {
        Packer packer(packerMode, 0);
        packer.vReset(buffer, 8);
        vWriteBytes(&packer, table, kScreen3TableBytes);
        packer.vFlush();
    }
    return diffusion.oGetColorError();
}
