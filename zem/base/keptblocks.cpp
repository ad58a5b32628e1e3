/*
 * A process-wide pool of at most kMaxKeptBlocks blocks behind one mutex. poTakeKeptBlock lends the
 * smallest kept block that fits, or mallocs a new one. vKeepBlock puts a block back into the pool,
 * or frees it when the pool is full.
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

void *poTakeKeptBlock(size_t bytes, size_t *blockBytes)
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
            *blockBytes = g_kept[best].bytes;
            // The last entry fills the hole; order does not matter, because every take scans all
            // entries.
            g_kept[best] = g_kept[--g_keptCount];
            return block;
        }
    }
    void *block = malloc(bytes > 0 ? bytes : 1);
    *blockBytes = block ? bytes : 0;
    return block;
}

void vKeepBlock(void *block, size_t blockBytes)
{
    if (!block)
        return;
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        if (g_keptCount < kMaxKeptBlocks) {
            g_kept[g_keptCount++] = KeptBlock{block, blockBytes};
            return;
        }
    }
    free(block);
}
