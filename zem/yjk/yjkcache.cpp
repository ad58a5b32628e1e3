/*
 * Keeps each place's prepared pixel data per colour and marks what is still valid with counters.
 * Every place has two slots, chosen by its way, so a pixel that alternates between two colours
 * finds both prepared. Cells and memo entries are trusted only while their stamp equals their
 * slot's current one, so a fresh stamp invalidates them without clearing.
 */
#include "yjkcache.h"

namespace {

bool bSameColor(const Color &a, const Color &b)
{
    return a.R == b.R && a.G == b.G && a.B == b.B;
}

} // namespace

void YJKCache::vForget()
{
    // Only the flags are cleared; the stale data is ignored until it is made again.
    for (int32_t n = 0; n < kSlots; n++)
        colorKnown[n] = slotKnown[n] = blockKnown[n] = false;
}

void YJKCache::vSetPixel(int32_t i, const Color &c, const YJKErrorTables &tables)
{
    if (!(colorKnown[iSlot(i)] && bSameColor(colors[iSlot(i)], c))) {
        // The other way: kept, or the one replaced.
        way[i] = (way[i] + 1) % kWays;
        // After the flip the other slot may still hold this colour from earlier, and is then kept.
        const int32_t n = iSlot(i);
        if (!(colorKnown[n] && bSameColor(colors[n], c))) {
            colors[n] = c;
            colorKnown[n] = true;
            slotKnown[n] = blockKnown[n] = false;
            // Before the counter wraps, every memo stamp is zeroed and each slot gets a new
            // nonzero one, so no old entry matches.
            if (memoCounter > UINT32_MAX - kSlots) {
                // Stamps start again: nothing kept stays.
                for (int32_t m = 0; m < kSlots; m++)
                    for (YJKMeasured &measured : memo[m])
                        measured.stamp = 0;
                memoCounter = 0;
                for (int32_t m = 0; m < kSlots; m++)
                    memoStamp[m] = ++memoCounter;
            }
            memoStamp[n] = ++memoCounter;
            tables.vPreparePixel(c, &pixels[n]);
        }
    }
    places[i] = &pixels[iSlot(i)];
}

void YJKCache::vSetRanges(const YJKSearchRanges &w)
{
    // Zeroing all cell stamps and marking the slots unknown gives each slot a fresh stamp below.
    if (stamp > UINT32_MAX - kSlots) {
        for (int32_t n = 0; n < kSlots; n++)
            for (int32_t c = 0; c < kCells; c++)
                cells[n][c].stamp = 0;
        stamp = 0;
        for (int32_t n = 0; n < kSlots; n++)
            slotKnown[n] = false;
    }
    for (int32_t i = 0; i < 4; i++) {
        const int32_t n = iSlot(i);
        if (!slotKnown[n] || slotLow[n] != w.yLow[i] || slotHigh[n] != w.yHigh[i]) {
            slotKnown[n] = true;
            slotLow[n] = w.yLow[i];
            slotHigh[n] = w.yHigh[i];
            // For example, Y from 4 to 10 with a step of 2 gives 4 values.
            slotCount[n] = (w.yHigh[i] - w.yLow[i]) / yStep + 1;
            slotStamp[n] = ++stamp;
        }
    }
}
