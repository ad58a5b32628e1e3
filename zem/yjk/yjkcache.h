#ifndef ZEM_YJKCACHE_H
#define ZEM_YJKCACHE_H

// What a YJKConverter keeps between the conversions of a group, so that a
// group converted again with one pixel changed (once for each pixel's
// correction, and in screen 10 once more for each palette choice) costs
// little more than measuring that pixel. Everything kept depends on a
// pixel's colour and the converter's arguments alone, and is dropped when
// either changes. One converter's own: not to be shared between threads.

#include "hash.h"
#include "yjkerrors.h"
#include "yjksearch.h"

#include <cstdint>
#include <memory>

// One pixel's least error over its Y range for one (J, K): measured, or only
// bounded from below.
struct YJKCell {
    double value;
    uint32_t stamp; // the slot's stamp when it was measured; another is stale
    int8_t y;
    uint8_t state;
    // Bounded cells of at most YJKCache::kKeptBounds Y values keep each Y's
    // bound (of the Y range's n-th value, at pdGetCellBounds, apart so that
    // the cells stay small), with bit n of tight set once it holds the tight
    // bound too, so that refining and measuring need not bound again.
    uint8_t kept;
    uint8_t tight;
};

// Bound: from the cheap bounds; Refined: from the tight ones.
enum : uint8_t { kCellUnknown, kCellBound, kCellRefined, kCellExact };

// A measured error of one pixel, kept for the descent.
struct YJKMeasured {
    uint32_t entry; // the table entry of (Y, J, K)
    uint32_t stamp; // the slot's memo stamp when it was measured
    double value;   // raised by the exponent
};

// Each of the group's 4 places keeps what it measured for its last two
// colours (its two ways): a screen 10 pixel that takes a palette colour goes
// back and forth between its colour and white. The data of place i is at
// slot iSlot (i).
struct YJKCache {
    static constexpr int32_t kWays = 2;
    static constexpr int32_t kSlots = 4 * kWays;
    static constexpr int32_t kCells = 64 * 64;
    static constexpr int32_t kAreaCells = 7 * 7;
    static constexpr int32_t kKeptBounds = 5;
    static constexpr int32_t kMemoBits = 10;

    static int32_t iCellIndex(int32_t j, int32_t k) { return (j + 32) * 64 + (k + 32); }

    YJKCell cells[kSlots][kCells];
    // Made only for the methods with bounds; without it nothing is kept.
    std::unique_ptr<double[]> cellBounds;
    // With the methods with bounds and an exponent other than 1.0, each
    // measured cell's error at its Y before the exponent (the cells hold it
    // raised), at slot * kCells + index.
    std::unique_ptr<double[]> cellDeltas;
    double *pdGetCellBounds(int32_t slot, int32_t index)
    {
        return cellBounds ? &cellBounds[(static_cast<size_t>(slot) * kCells + index) * kKeptBounds] : nullptr;
    }
    // The colours the pixel data below was made for.
    Color colors[kSlots];
    bool colorKnown[kSlots];
    int32_t way[4];
    // Cells of a slot are valid while its colour and Y range stay, under
    // slotStamp.
    int32_t slotLow[kSlots];
    int32_t slotHigh[kSlots];
    int32_t slotCount[kSlots]; // of Y values in the range
    uint32_t slotStamp[kSlots];
    bool slotKnown[kSlots];
    uint32_t stamp;

    // Errors measured by the descent, kept while the colour stays: the
    // passes and the conversions of a group come back to the same
    // candidates.
    YJKMeasured memo[kSlots][1 << kMemoBits];
    uint32_t memoStamp[kSlots];
    uint32_t memoCounter;

    // What the errors read of each slot's pixel, and of each place's.
    YJKPixel pixels[kSlots];
    const YJKPixel *places[4];

    // The arguments that everything kept was made for.
    uint32_t deltaMethod;
    double exponent;
    double brightnessWeight;
    int32_t yStep;

    // Area search with the cheaper methods: each pixel's least error for
    // every (J, K) of the window, in J-then-K order, kept while the colour
    // and the window stay.
    double block[kSlots][kAreaCells];
    // With an exponent other than 1.0: the smallest error above the least,
    // and the kept raised error once it was needed (NaN before).
    double blockAbove[kSlots][kAreaCells];
    double blockRaised[kSlots][kAreaCells];
    YJKSearchRanges blockRanges[kSlots];
    bool blockKnown[kSlots];

    // The (J, K) the last window search ended with, for each set of places
    // that hold white: screen 10 converts a group by turns with and without
    // white in the places that take a palette colour, and each kind of
    // conversion ends near where the last one of its kind ended.
    struct LastEnd {
        bool known;
        int32_t j, k;
    };
    LastEnd lastEnds[16];
    LastEnd &oGetLastEnd()
    {
        int32_t white = 0;
        for (int32_t i = 0; i < 4; i++) {
            const Color &c = colors[iSlot(i)];
            if (c.R == 255 && c.G == 255 && c.B == 255)
                white |= 1 << i;
        }
        return lastEnds[white];
    }

    int32_t iSlot(int32_t i) const { return kWays * i + way[i]; }

    // Drops everything kept.
    void vForget();
    // Takes c as the colour of place i.
    void vSetPixel(int32_t i, const Color &c, const YJKErrorTables &tables);
    // Takes the Y ranges of the window search to come; a slot's cells stay
    // valid while its colour and range stay.
    void vSetRanges(const YJKSearchRanges &w);
    // The memo slot of table entry entry for place i.
    YJKMeasured &oGetMemo(int32_t i, uint32_t entry)
    {
        return memo[iSlot(i)][iHashSlot(entry, kMemoBits)];
    }
    const YJKMeasured &oGetMemo(int32_t i, uint32_t entry) const
    {
        return memo[iSlot(i)][iHashSlot(entry, kMemoBits)];
    }
};

#endif
