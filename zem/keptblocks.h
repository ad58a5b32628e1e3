#ifndef ZEM_KEPTBLOCKS_H
#define ZEM_KEPTBLOCKS_H

#include <cstddef>

// Blocks of working memory kept from one conversion to the next. A table of
// megabytes that a conversion makes for each of its workers, if freed after
// every conversion, comes back from the system as fresh pages whose first
// writes fault one by one; on several threads at once those faults cost
// more than the work itself. A few such blocks are kept instead (at most
// kMaxKeptBlocks; one given back beyond that is freed).
constexpr int kMaxKeptBlocks = 16;

// A block of at least bytes bytes, of undefined content: a kept one if one
// is large enough, else a new one; null when there is no memory.
// *blockBytes receives the block's own size, at least bytes (0 for null): a
// kept block may be larger than what was asked for.
void *poTakeKeptBlock(size_t bytes, size_t *blockBytes);

// Gives back a block from poTakeKeptBlock with the size that it gave for the
// block, so that a large block lent to a small request stays available for
// large ones; null is nothing.
void vKeepBlock(void *block, size_t blockBytes);

#endif
