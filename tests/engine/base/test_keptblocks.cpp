#include "keptblocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Lent {
    void *block;
    size_t bytes;
};

// Takes every kept block out (the kept ones are shared by the whole process)
// and gives them back when it goes, so that a test sees the kept blocks it
// gave back itself and no others.
class EmptiedKeptBlocks {
public:
    EmptiedKeptBlocks()
    {
        for (int k = 0; k < kMaxKeptBlocks; k++) {
            Lent lent;
            lent.block = poTakeKeptBlock(1, &lent.bytes);
            held_.push_back(lent);
        }
    }
    ~EmptiedKeptBlocks()
    {
        for (const Lent &lent : held_)
            vKeepBlock(lent.block, lent.bytes);
    }
    EmptiedKeptBlocks(const EmptiedKeptBlocks &) = delete;
    EmptiedKeptBlocks &operator=(const EmptiedKeptBlocks &) = delete;

private:
    std::vector<Lent> held_;
};

} // namespace

TEST(KeptBlocks, ALargeBlockLentToASmallRequestComesBackAsLarge)
{
    EmptiedKeptBlocks emptied;
    const size_t large = 3 << 20, small = 1000;
    size_t bytes = 0;
    void *block = poTakeKeptBlock(large, &bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes, large);
    vKeepBlock(block, bytes);

    // The only kept block is large enough for the small request, and the
    // request learns how large it is.
    void *lent = poTakeKeptBlock(small, &bytes);
    EXPECT_EQ(lent, block);
    EXPECT_EQ(bytes, large);
    // All of it may be written.
    memset(lent, 0x5A, bytes);
    vKeepBlock(lent, bytes);

    // Given back with its own size, it serves a large request again.
    void *again = poTakeKeptBlock(large, &bytes);
    EXPECT_EQ(again, block);
    EXPECT_EQ(bytes, large);
    vKeepBlock(again, bytes);
}

TEST(KeptBlocks, TheSmallestLargeEnoughBlockIsLentAndBeyondTheLimitBlocksAreFreed)
{
    EmptiedKeptBlocks emptied;
    size_t bytes[3];
    void *blocks[3];
    const size_t sizes[3] = {4000, 1 << 20, 64000};
    for (int k = 0; k < 3; k++)
        blocks[k] = poTakeKeptBlock(sizes[k], &bytes[k]);
    for (int k = 0; k < 3; k++)
        vKeepBlock(blocks[k], bytes[k]);
    size_t got = 0;
    void *lent = poTakeKeptBlock(5000, &got);
    EXPECT_EQ(lent, blocks[2]);
    EXPECT_EQ(got, sizes[2]);
    vKeepBlock(lent, got);
    // Nothing kept is large enough: a new block of the size asked for.
    void *fresh = poTakeKeptBlock(2 << 20, &got);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(got, size_t{2 << 20});
    vKeepBlock(fresh, got);

    // More blocks given back than are kept: the extra ones are freed (the
    // sanitizer build would find them leaked otherwise), and the kept ones
    // still serve.
    std::vector<Lent> many(kMaxKeptBlocks + 4);
    for (Lent &lent : many)
        lent.block = poTakeKeptBlock(100, &lent.bytes);
    for (const Lent &lent : many)
        vKeepBlock(lent.block, lent.bytes);
    void *large = poTakeKeptBlock(2 << 20, &got);
    EXPECT_EQ(large, fresh);
    vKeepBlock(large, got);
    vKeepBlock(nullptr, 0);
}
