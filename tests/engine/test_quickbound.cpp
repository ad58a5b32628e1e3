/*
 * Checks that dGetCIEDE2000QuickBound never exceeds the exact CIEDE2000 delta from
 * dGetCIEDE2000WithChroma. The first test pairs the distinct colours of the YJK table with a set
 * of pixel colours and requires the bound to be useful. The second uses random, one-step and
 * identical pairs, checking each in one order.
 */
#include "ciede2000bound.h"
#include "test_support.h"
#include "yjk.h"

#include <random>
#include <vector>

namespace {

double exactDelta(const PreparedColor &p, const PreparedColor &q)
{
    return dGetCIEDE2000WithChroma(p.v[0], p.v[1], p.v[2], p.w, q.v[0], q.v[1], q.v[2], q.w);
}

PreparedColor prepared(int r, int g, int b)
{
    const Color c{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
    return oPrepareColor(c, 255.0, DeltaMethod::CIEDE2000);
}

// Pixel colours: greys and near-greys (no hue or a tiny one), the corners of
// the cube (the largest chromas) and random ones.
std::vector<PreparedColor> pixelColors()
{
    std::vector<PreparedColor> colors;
    // v takes 0, 51, ..., 255, giving six greys. Each is paired with a near-grey whose blue is one
    // higher, or 254 for white.
    for (int v = 0; v <= 255; v += 51) {
        colors.push_back(prepared(v, v, v));
        colors.push_back(prepared(v, v, v < 255 ? v + 1 : v - 1));
    }
    for (int c = 0; c < 8; c++)
        colors.push_back(prepared(c & 1 ? 255 : 0, c & 2 ? 255 : 0, c & 4 ? 255 : 0));
    std::mt19937 random(12345);
    for (int n = 0; n < 40; n++)
        colors.push_back(prepared(random() & 255, random() & 255, random() & 255));
    return colors;
}

} // namespace

TEST(CIEDE2000QuickBound, NeverAboveTheDeltaOverTheYJKColours)
{
    const Color *table = poGetYJKToRGBTable();
    std::vector<bool> seen(1 << 15, false);
    std::vector<PreparedColor> yjk;
    for (int32_t n = 0; n < kYJKTableSize; n++) {
        // The key keeps the top five bits of each channel. For example, R 255, G 0, B 8 gives 31
        // << 10 | 0 | 1 = 31745, so YJK entries that agree in those bits are prepared only once.
        const int32_t key = (table[n].R >> 3) << 10 | (table[n].G >> 3) << 5 | (table[n].B >> 3);
        if (!seen[key]) {
            seen[key] = true;
            yjk.push_back(oPrepareColor(table[n], 255.0, DeltaMethod::CIEDE2000));
        }
    }
    const std::vector<PreparedColor> pixels = pixelColors();
    int64_t failures = 0, useful = 0;
    for (const PreparedColor &c : yjk)
        for (const PreparedColor &p : pixels) {
            const double bound = dGetCIEDE2000QuickBound(c, p);
            // Both argument orders are checked, since the bound is not assumed to be symmetric.
            // Each comparison adds 0 or 1.
            failures += bound > exactDelta(c, p) || dGetCIEDE2000QuickBound(p, c) > exactDelta(p, c);
            // Useful counts the pairs where the bound exceeds a fifth of the delta; more than half
            // of all pairs must qualify.
            useful += bound > 0.2 * exactDelta(c, p);
        }
    EXPECT_EQ(failures, 0);
    // A bound far below every delta would rule nothing out.
    EXPECT_GT(useful, static_cast<int64_t>(yjk.size() * pixels.size() / 2));
}

TEST(CIEDE2000QuickBound, NeverAboveTheDeltaForRandomAndNearPairs)
{
    std::mt19937 random(777);
    int64_t failures = 0;
    for (int n = 0; n < 200000; n++) {
        const int r = random() & 255, g = random() & 255, b = random() & 255;
        const PreparedColor p = prepared(r, g, b);
        // Far pairs, and pairs one step apart where the bound is tightest.
        const PreparedColor far = prepared(random() & 255, random() & 255, random() & 255);
        const int step = n % 3;
        // n % 3 chooses which channel has its lowest bit flipped, so the three channels take turns
        // as the one-step neighbour.
        const PreparedColor near = prepared(step == 0 ? r ^ 1 : r, step == 1 ? g ^ 1 : g, step == 2 ? b ^ 1 : b);
        failures += dGetCIEDE2000QuickBound(p, far) > exactDelta(p, far);
        failures += dGetCIEDE2000QuickBound(p, near) > exactDelta(p, near);
        // The delta of a colour with itself is 0, so the bound must not be positive there.
        failures += dGetCIEDE2000QuickBound(p, p) > exactDelta(p, p);
    }
    EXPECT_EQ(failures, 0);
}
