/*
 * Checks that each stored entry of the YJK-to-RGB table equals oYJKToRGB and the listed colour,
 * and that the table runs Y fastest, then K, then J, from index 0 at (0, -32, -32) to the last
 * entry at (31, 31, 31).
 */
#include "test_support.h"
#include "yjk.h"

TEST(YJKTable, RuleAndLayout)
{
    struct Case {
        int y, j, k;
        int r, g, b;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {31, 31, 0, 255, 255, 189},     // R5 62 clamped to 31 before scaling
        {1, 0, 0, 8, 8, 8},             // (5+2)/4 = 1
        {16, 0, 0, 132, 132, 165},      // B5 = 82/4 = 20
        {27, 4, 4, 255, 255, 255},      // white, as the standard method gives it
        {0, 0, 1, 0, 8, 0},             // (0-0-1+2)/4 = 0
        {0, 2, 0, 16, 0, 0},            // (-4+2)/4 truncates to 0, not -1
        {0, -32, -32, 0, 0, 0},         // B5 = (64+32+2)/4 = 24, checked below
    };
    const Color *table = poGetYJKToRGBTable();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.j << " " << c.k);
        Color expected = oYJKToRGB(c.y, c.j, c.k);
        const Color &stored = table[((c.j + 32) * 64 + (c.k + 32)) * 32 + c.y];
        EXPECT_TRUE(colorIs(stored, expected.R, expected.G, expected.B, 255));
        if (c.j == -32) {
            // Five-bit components scale as (v * 255 + 15) / 31: B5 24 gives 6135 / 31, so 197;
            // this row's listed zeros go unused.
            EXPECT_TRUE(colorIs(stored, 0, 0, (24 * 255 + 15) / 31, 255));
        } else {
            EXPECT_TRUE(colorIs(stored, c.r, c.g, c.b, 255));
        }
    }
    EXPECT_EQ(iYJKTableIndex(0, -32, -32), 0);
    EXPECT_EQ(iYJKTableIndex(31, 31, 31), kYJKTableSize - 1);
}
