#include "portable.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The exact upper half of a 128-bit product, from four 32-bit products
// written out once more by hand in the test's own way: by 16-bit digits.
uint64_t iUpperHalfByDigits(uint64_t a, uint64_t b)
{
    uint32_t digits[8] = {};
    for (int i = 0; i < 4; i++) {
        uint64_t carry = 0;
        const uint64_t ai = (a >> (16 * i)) & 0xFFFF;
        for (int j = 0; j < 4; j++) {
            const uint64_t bj = (b >> (16 * j)) & 0xFFFF;
            const uint64_t t = digits[i + j] + ai * bj + carry;
            digits[i + j] = static_cast<uint32_t>(t & 0xFFFF);
            carry = t >> 16;
        }
        for (int k = i + 4; carry && k < 8; k++) {
            const uint64_t t = digits[k] + carry;
            digits[k] = static_cast<uint32_t>(t & 0xFFFF);
            carry = t >> 16;
        }
    }
    return static_cast<uint64_t>(digits[4]) | static_cast<uint64_t>(digits[5]) << 16 |
           static_cast<uint64_t>(digits[6]) << 32 | static_cast<uint64_t>(digits[7]) << 48;
}

} // namespace

TEST(Portable, UpperHalfOfTheProductBothWays)
{
    // The carries between the 32-bit halves are where a hand-made form goes
    // wrong: all ones, single high bits, and the reciprocals the engine
    // divides with.
    const uint64_t edges[] = {0,
                              1,
                              2,
                              0xFFFFFFFFu,
                              0x100000000u,
                              0xFFFFFFFFFFFFFFFFu,
                              0x8000000000000000u,
                              0x80000000FFFFFFFFu,
                              UINT64_MAX / 3 + 1,
                              UINT64_MAX / 4093 + 1,
                              0x9E3779B97F4A7C15u};
    for (uint64_t a : edges)
        for (uint64_t b : edges) {
            SCOPED_TRACE(testing::Message() << std::hex << a << " * " << b);
            const uint64_t want = iUpperHalfByDigits(a, b);
            EXPECT_EQ(iMultiplyHigh64(a, b), want);
            EXPECT_EQ(iMultiplyHigh64Plain(a, b), want);
        }
    uint64_t seed = 88172645463325252u;
    for (int i = 0; i < 20000; i++) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        const uint64_t a = seed;
        const uint64_t b = seed * 0x2545F4914F6CDD1Du;
        ASSERT_EQ(iMultiplyHigh64Plain(a, b), iMultiplyHigh64(a, b)) << std::hex << a << " * " << b;
    }
}

TEST(Portable, TrailingZerosBothWays)
{
    for (int32_t bit = 0; bit < 64; bit++) {
        SCOPED_TRACE(bit);
        const uint64_t single = uint64_t(1) << bit;
        // The bit alone, with every bit above it set, and with the top bit.
        for (uint64_t v : {single, ~(single - 1), single | 0x8000000000000000u}) {
            EXPECT_EQ(iCountTrailingZeros64(v), bit);
            EXPECT_EQ(iCountTrailingZeros64Plain(v), bit);
        }
    }
}
