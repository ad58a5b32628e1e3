/*
 * Lends out reusable memory blocks: up to kMaxKeptBlocks returned blocks sit in a mutex-guarded
 * array, a request takes the smallest kept block big enough or else a new malloc, and a returned
 * block is stored while there is room, else freed.
 */
#include "keptblocks.h"

#include <cstdlib>
#include <mutex>

namespace {

struct KeptBlock {
    void *block;
    size_t bytes;
};

std::mutex g_keptMutex;
KeptBlock g_kept[kMaxKeptBlocks];
int g_keptCount = 0;

} // namespace

void *poTakeKeptBlock(size_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        // The smallest that is large enough, so that large ones stay for
        // large tables.
        int best = -1;
        for (int k = 0; k < g_keptCount; k++)
            if (g_kept[k].bytes >= bytes && (best < 0 || g_kept[k].bytes < g_kept[best].bytes))
                best = k;
        if (best >= 0) {
            void *block = g_kept[best].block;
            // The last entry fills the hole, so the kept order is not preserved.
            g_kept[best] = g_kept[--g_keptCount];
            return block;
        }
    }
    // A request for 0 bytes asks malloc for 1.
    return malloc(bytes > 0 ? bytes : 1);
}

void vKeepBlock(void *block, size_t bytes)
{
    if (!block)
        return;
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        if (g_keptCount < kMaxKeptBlocks) {
            g_kept[g_keptCount++] = KeptBlock{block, bytes};
            return;
        }
    }
    // Freed after the lock is released, when all slots are full.
    free(block);
}
