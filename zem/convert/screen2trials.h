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
// How the deltas are had is the kind of the trials, one type each
// (screen2deltas.h). Screen2Trials<Deltas> walks the trials with one of
// them; the converter picks the kind once for the conversion
// (oChooseScreen2Kind).

#include "errordiffusion.h"
#include "hash.h"
#include "keptblocks.h"
#include "mallocblock.h"
#include "portable.h"
#include "screen2deltas.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

    // workers: how many trials convert the picture side by side. Each of
    // several sees only its share of the rows and needs no more room than
    // the one table of one thread (some 5 MB for CIEDE2000) shared out.
    explicit Screen2Trials(const Screen2Entries &entries, int32_t workers = 1)
        : entries_(entries), deltas_(entries), stamp_(0), overflowUsed_(0), nodeCount_(0)
    {
        // The cheap deltas are soon computed again: a small table that stays
        // in the cache does better for them.
        slotBits_ = entries.iGetMethod() == DeltaMethod::CIEDE2000 ? 13 : 10;
        for (int32_t share = 1; share < workers && slotBits_ > 10; share *= 2)
            slotBits_--;
        const uint32_t slots = 1u << slotBits_;
        // A record is read only once its slot's tag names it, or once it is
        // filled: the records need no clearing, and their megabytes are
        // kept for the next conversion.
        slots_.vTake(slots + kOverflowRecords);
        // Zeroed storage: stamp 0 marks a slot as never used.
        tags_.reset(static_cast<SlotTag *>(calloc(slots, sizeof(SlotTag))));
        overflow_ = slots_.get() ? slots_.get() + slots : nullptr;
        nodes_.reset(static_cast<Node *>(malloc(kMaxNodes * sizeof(Node))));
    }
    Screen2Trials(const Screen2Trials &) = delete;
    Screen2Trials &operator=(const Screen2Trials &) = delete;

    bool bIsUsable() const { return slots_.get() && tags_ && nodes_ && entries_.bIsUsable(); }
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
    ZEM_NOINLINE Record *poFindRecord(const Color &c)
    {
        const uint32_t key = iScreen2ColorKey(c);
        const uint32_t index = iHashSlot(key, slotBits_);
        SlotTag &tag = tags_[index];
        Record *slot = slots_.get() + index;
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
            ZEM_PREFETCH_FOR_WRITE(reinterpret_cast<const char *>(slot) + line);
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
    // Taken from the kept blocks and given back to them, not freed.
    KeptArray<Record> slots_;
    MallocBlock<SlotTag[]> tags_;
    Record *overflow_;
    MallocBlock<Node[]> nodes_;
    uint32_t stamp_;
    int32_t overflowUsed_;
    int32_t nodeCount_;
};

#endif
