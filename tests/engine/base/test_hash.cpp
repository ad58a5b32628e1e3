#include "hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

TEST(HashSlot, KeysThatDifferInOneByteTakeDifferentSlots)
{
    // Colour keys 0xRRGGBB and pair keys differ in their low, middle or high
    // bytes alone: a hash that kept the low bits, or a multiplier with an
    // even low byte, would pile them into a few slots.
    struct Case {
        uint32_t bits, shift, others;
    } cases[] = {
        {10, 0, 0},  {10, 8, 0x5A3C1E77u}, {10, 16, 0xFFFFFFFFu}, {10, 24, 0x5A3C1E77u},
        {13, 0, 0x5A3C1E77u}, {13, 16, 0}, {15, 8, 0xFFFFFFFFu},  {15, 24, 0},
        {32, 0, 0x5A3C1E77u}, {32, 24, 0xFFFFFFFFu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, byte at bit " << c.shift << " among " << std::hex
                                        << c.others);
        const uint32_t base = c.others & ~(0xFFu << c.shift);
        std::set<uint32_t> slots;
        for (uint32_t v = 0; v < 256; v++) {
            const uint32_t slot = iHashSlot(base | v << c.shift, c.bits);
            if (c.bits < 32) {
                EXPECT_LT(slot, 1u << c.bits);
            }
            slots.insert(slot);
        }
        EXPECT_EQ(slots.size(), 256u);
    }
}
