/*
 * Tests the colour-difference code: dColorDelta for every method, the sRGB to XYZ, L*a*b* and
 * Oklab conversions, and dGetCIEDE2000 against published pairs. Colours are byte triples measured
 * against a scale such as 255 or 7. They reach a delta either directly through dColorDelta, or
 * first through vPrepareColor into a PreparedColor and then through dPreparedColorDelta. The tests
 * require both paths to give the same bits. Random colour lists use fixed seeds, so every run
 * checks the same pairs.
 */
#include "color.h"
#include "test_support.h"

#include <array>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// Black and white at scale 255, the extreme pair used by most of the known-value checks.
const uint8_t kBlack[3] = {0, 0, 0};
const uint8_t kWhite[3] = {255, 255, 255};

// Copies the double's bytes into an integer so results are compared bit for bit, where == would
// treat 0.0 and -0.0 as equal and any NaN as unequal; memcpy avoids breaking strict aliasing.
uint64_t bitsOf(double v)
{
    uint64_t bits;
    memcpy(&bits, &v, sizeof(bits));
    return bits;
}

} // namespace

// A colour's delta from itself must be exactly 0.0, not merely close, for every method below Count
// and for exponents below, at and above 1.
TEST(ColorDelta, EqualColoursGiveZeroWithEveryMethodAndExponent)
{
    const uint8_t colours[][3] = {{0, 0, 0}, {255, 255, 255}, {12, 200, 99}, {128, 128, 128}};
    for (uint32_t method = 0; method < DeltaMethod::Count; method++)
        for (double exponent : {1.0, 0.5, 2.0})
            for (const auto &c : colours) {
                // Names the method and exponent in any failure, because the loops alone would not
                // show which case failed.
                SCOPED_TRACE(testing::Message() << "method " << method << " exponent " << exponent);
                EXPECT_EQ(dColorDelta(c, c, exponent, 255.0, method, 1.0), 0.0);
            }
}

// Black against white at scale 255 gives an RGB delta of 3.0, which is consistent with each
// channel difference scaled to 1, squared and summed (1+1+1). Tessel with weight 1 adds 1 for
// brightness (4.0), and the unknown method Count gives 0.0.
TEST(ColorDelta, KnownValues)
{
    // One black-white case: the method, the exponent, the brightness weight passed as the last
    // argument, and the expected delta.
    struct Case {
        const char *what;
        uint32_t method;
        double exponent;
        double brightnessWeight;
        double expected;
    } cases[] = {
        {"RGB black-white", DeltaMethod::RGB, 1.0, 1.0, 3.0},
        {"RGB with exponent 0.5", DeltaMethod::RGB, 0.5, 1.0, sqrt(3.0)},
        {"Tessel adds the brightness", DeltaMethod::Tessel, 1.0, 1.0, 4.0},
        {"Tessel with weight 0 is RGB", DeltaMethod::Tessel, 1.0, 0.0, 3.0},
        {"unknown method", DeltaMethod::Count, 1.0, 1.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // EXPECT_DOUBLE_EQ allows a few ulps, so sqrt(3.0) can match a pow(3.0, 0.5) result.
        EXPECT_DOUBLE_EQ(dColorDelta(kBlack, kWhite, c.exponent, 255.0, c.method, c.brightnessWeight), c.expected);
    }

    // Levels over scale 7 behave as the 8-bit components they stand for.
    const uint8_t levelWhite[3] = {7, 7, 7};
    // Level 7 over scale 7 must give exactly the same double as 255 over 255, so the level path
    // may not add any rounding of its own.
    EXPECT_EQ(dColorDelta(kBlack, levelWhite, 1.0, 7.0, DeltaMethod::RGB, 0.0),
              dColorDelta(kBlack, kWhite, 1.0, 255.0, DeltaMethod::RGB, 0.0));

    // "LAB" black-white is the CIE76 difference squared: about 100².
    EXPECT_NEAR(dColorDelta(kBlack, kWhite, 1.0, 255.0, DeltaMethod::LAB, 0.0), 10000.0, 0.01);
    // "XYZ" black-white: X, Y, Z of the D65 white.
    EXPECT_NEAR(dColorDelta(kBlack, kWhite, 1.0, 255.0, DeltaMethod::XYZ, 0.0),
                0.95047 * 0.95047 + 1.0000001 * 1.0000001 + 1.08883 * 1.08883, 1e-12);
    // "Oklab" black-white: L goes from 0 to 1.
    EXPECT_NEAR(dColorDelta(kBlack, kWhite, 1.0, 255.0, DeltaMethod::Oklab, 0.0), 1.0, 1e-6);
    // "CIEDE2000" black-white: ΔE00 is 100.
    EXPECT_NEAR(dColorDelta(kBlack, kWhite, 1.0, 255.0, DeltaMethod::CIEDE2000, 0.0), 10000.0, 0.01);
    // Any exponent but 1.0 raises the delta with pow.
    const uint8_t a[3] = {10, 20, 30};
    const uint8_t b[3] = {200, 100, 50};
    // EXPECT_EQ, not NEAR: the exponent-2 result must be bit-equal to pow applied to the
    // exponent-1 result.
    EXPECT_EQ(dColorDelta(a, b, 2.0, 255.0, DeltaMethod::LAB, 0.0),
              pow(dColorDelta(a, b, 1.0, 255.0, DeltaMethod::LAB, 0.0), 2.0));
}

TEST(ColorSpaces, ConversionsOfKnownColours)
{
    // Exact comparison with (6/29)³ = 216/24389, the CIE L*a*b* threshold, so the constant must be
    // this very double.
    EXPECT_EQ(kLabEpsilon, 0.008856451679035631);

    // Output variables reused by each conversion below; every call overwrites all three.
    double l, a, b;
    // The two L*a*b* conversions differ through their white points.
    vConvertRGBToLAB(1.0, 1.0, 1.0, &l, &a, &b);
    // sRGB white keeps a small a* and b* (about 0.012 and 0.010) in this conversion, so its
    // reference white is not exactly the sRGB white.
    EXPECT_NEAR(l, 100.0000039, 1e-6);
    EXPECT_NEAR(a, 0.01226, 1e-5);
    EXPECT_NEAR(b, 0.01041, 1e-5);
    vConvertRGBToLABForCIEDE2000(1.0, 1.0, 1.0, &l, &a, &b);
    EXPECT_NEAR(l, 100.0000039, 1e-6);
    // The CIEDE2000 variant maps white to a*, b* below 2e-5, so its reference white matches the
    // sRGB white.
    EXPECT_LT(fabs(a), 0.00002);
    EXPECT_LT(fabs(b), 0.00002);
    // sRGB red in D65 L*a*b*.
    vConvertRGBToLABForCIEDE2000(1.0, 0.0, 0.0, &l, &a, &b);
    EXPECT_NEAR(l, 53.2408, 1e-3);
    EXPECT_NEAR(a, 80.0925, 1e-3);
    EXPECT_NEAR(b, 67.2032, 1e-3);
    // Dark colours take the linear branch of L*: about 903.3 Y.
    vConvertRGBToLAB(0.02, 0.02, 0.02, &l, &a, &b);
    // 0.02 linearises to Y = 0.02/12.92 ≈ 0.00155, below kLabEpsilon, so L* = 903.3 × 0.00155 ≈
    // 1.40 instead of the cube-root branch.
    EXPECT_NEAR(l, 903.3 * (0.02 / 12.92), 0.01);

    double x, y, z;
    vConvertRGBToXYZ(0.5, 0.5, 0.5, &x, &y, &z);
    EXPECT_NEAR(y, 0.2140411, 1e-6); // ((0.5+0.055)/1.055)^2.4
    vConvertRGBToXYZ(0.04045, 0.04045, 0.04045, &x, &y, &z);
    // 0.04045 is exactly the sRGB threshold and must take the linear branch (÷12.92), so the test
    // fixes that the threshold is inclusive. The factor 1.0000001 is the Y row sum of the
    // conversion matrix, and the 1e-15 tolerance leaves no room for another formula.
    EXPECT_NEAR(y, 0.04045 / 12.92 * 1.0000001, 1e-15);

    // Published Oklab of linear sRGB red and white.
    vConvertLinearRGBToOklab(1.0, 0.0, 0.0, &l, &a, &b);
    EXPECT_NEAR(l, 0.627955, 1e-5);
    EXPECT_NEAR(a, 0.224863, 1e-5);
    EXPECT_NEAR(b, 0.125846, 1e-5);
    vConvertLinearRGBToOklab(1.0, 1.0, 1.0, &l, &a, &b);
    // Linear white must map to L = 1 with a and b at 0.
    EXPECT_NEAR(l, 1.0, 1e-6);
    EXPECT_NEAR(a, 0.0, 1e-6);
    EXPECT_NEAR(b, 0.0, 1e-6);
}

// The published test pairs of the CIEDE2000 formula, with ΔE00 to four
// decimals. They cover the hue wrap-around, the mean-hue cases, achromatic
// colours and both argument orders.
TEST(ColorSpaces, CIEDE2000PublishedPairs)
{
    // The two L*a*b* colours of a pair and their expected ΔE00.
    struct Pair {
        double l1, a1, b1, l2, a2, b2, deltaE;
    } pairs[] = {
        {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
        {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
        {50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485, 3.4412},
        {50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
        {50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000, 2.3669},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011, 7.2195},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012, 7.2195},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900, 4.7461},
        {50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000, 4.3065},
        {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
        {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
        {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
        {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350, 1.0000},
        {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
        {63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864, 1.2630},
        {61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620, 1.8731},
        {35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901, 1.8645},
        {22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619, 2.0373},
        {36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231, 1.4146},
        {90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447, 1.4441},
        {90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239, 1.5381},
        {6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286, 0.6377},
        {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082},
    };
    // Counts from 1, so a failure names the pair's position in the table.
    int number = 0;
    for (const Pair &p : pairs) {
        SCOPED_TRACE(testing::Message() << "pair " << ++number);
        // dGetCIEDE2000 returns ΔE00 squared, hence the sqrt. The tolerance is half the table's
        // last decimal, plus a little for rounding.
        const double squared = dGetCIEDE2000(p.l1, p.a1, p.b1, p.l2, p.a2, p.b2);
        EXPECT_NEAR(sqrt(squared), p.deltaE, 0.00005 + 1e-9);
        EXPECT_NEAR(sqrt(dGetCIEDE2000(p.l2, p.a2, p.b2, p.l1, p.a1, p.b1)), p.deltaE, 0.00005 + 1e-9);
    }
    // Identical colours must give exactly zero.
    EXPECT_EQ(dGetCIEDE2000(50.0, 0.0, 0.0, 50.0, 0.0, 0.0), 0.0);
}

// Every prepared delta must carry exactly the bits of the literal one, for
// every method, both scales, with and without an exponent, in both orders.
TEST(PreparedColor, DeltaIsBitIdenticalToColorDelta)
{
    // Fixed seed, so the 400-colour list and any failure repeat from run to run.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::array<uint8_t, 3>> colours;
    // Around the sRGB linear threshold (10 and 11 of 255), the extremes,
    // greys (achromatic in L*a*b*) and primaries.
    const uint8_t special[] = {0, 1, 2, 9, 10, 11, 12, 19, 55, 127, 128, 200, 254, 255};
    // Each special value gives five colours: a grey, the three single-channel colours and a
    // cyan-to-yellow mix, 70 in all.
    for (uint8_t v : special) {
        colours.push_back({v, v, v});
        colours.push_back({v, 0, 0});
        colours.push_back({0, v, 0});
        colours.push_back({0, 0, v});
        colours.push_back({v, 255, static_cast<uint8_t>(255 - v)});
    }
    while (colours.size() < 400)
        colours.push_back({static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                           static_cast<uint8_t>(byte(random))});
    std::vector<std::array<uint8_t, 3>> levels;
    // All 512 triples of 3-bit levels; for example, i = 300 gives {4, 5, 4}.
    for (int i = 0; i < 512; i++)
        levels.push_back(
            {static_cast<uint8_t>(i >> 6 & 7), static_cast<uint8_t>(i >> 3 & 7), static_cast<uint8_t>(i & 7)});

    // One scale to test: its value, the colour list drawn at that scale, and the stride between
    // tested partners.
    struct Scale {
        double scale;
        const std::vector<std::array<uint8_t, 3>> *colours;
        size_t step; // pairs (i, j) with j = i + 1, i + 1 + step, ...
    } scales[] = {{255.0, &colours, 7}, {7.0, &levels, 13}};

    for (const Scale &s : scales) {
        const std::vector<std::array<uint8_t, 3>> &list = *s.colours;
        // Runs up to and including Count, so the unknown method's prepared path must also match.
        for (uint32_t method = 0; method <= DeltaMethod::Count; method++) {
            // Each colour is prepared once per method, since what a PreparedColor holds depends on
            // the method.
            std::vector<PreparedColor> prepared(list.size());
            for (size_t i = 0; i < list.size(); i++)
                vPrepareColor(list[i].data(), s.scale, method, &prepared[i]);
            for (double exponent : {1.0, 0.45, 2.0}) {
                for (double weight : {1.0, 0.37}) {
                    // Only Tessel uses the weight, so the other methods skip the second weight.
                    if (weight != 1.0 && method != DeltaMethod::Tessel)
                        continue;
                    int mismatches = 0;
                    for (size_t i = 0; i < list.size(); i++)
                        for (size_t j = i % s.step; j < list.size(); j += s.step) {
                            const double literal =
                                dColorDelta(list[i].data(), list[j].data(), exponent, s.scale, method, weight);
                            const double fast = dPreparedColorDelta(prepared[i], prepared[j], exponent, method, weight);
                            // The counter grows only on a mismatch; details are printed for the
                            // first three, and the EXPECT_EQ below reports the total.
                            if (bitsOf(literal) != bitsOf(fast) && ++mismatches <= 3)
                                ADD_FAILURE() << "scale " << s.scale << " method " << method << " exponent "
                                              << exponent << " weight " << weight << " colours " << i << ", " << j
                                              << ": " << literal << " vs " << fast;
                        }
                    EXPECT_EQ(mismatches, 0) << "scale " << s.scale << " method " << method;
                }
            }
        }
    }
}

// A scale other than the two tabulated ones converts directly, with the same
// bits.
TEST(PreparedColor, UntabulatedScaleMatchesColorDelta)
{
    // Components up to 15 at scale 15, which goes through neither the 255 nor the 7 table.
    const uint8_t a[3] = {3, 14, 15};
    const uint8_t b[3] = {9, 2, 6};
    // Stops before Count; the unknown method is covered in the test above.
    for (uint32_t method = 0; method < DeltaMethod::Count; method++) {
        PreparedColor pa, pb;
        vPrepareColor(a, 15.0, method, &pa);
        vPrepareColor(b, 15.0, method, &pb);
        // Non-default exponent and weight, so pow and the Tessel weighting are also exercised on
        // the direct path.
        EXPECT_EQ(bitsOf(dPreparedColorDelta(pa, pb, 1.3, method, 0.8)),
                  bitsOf(dColorDelta(a, b, 1.3, 15.0, method, 0.8)))
            << "method " << method;
    }
}

// Level 8 exceeds scale 7. Both dColorDelta and vPrepareColor must end the process with exit code
// 1; the empty pattern accepts any output.
TEST(ColorDeltaDeathTest, ComponentAboveTheScaleEndsTheProcess)
{
    const uint8_t level8[3] = {8, 0, 0};
    EXPECT_EXIT(dColorDelta(kBlack, level8, 1.0, 7.0, DeltaMethod::RGB, 0.0), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            PreparedColor p;
            vPrepareColor(level8, 7.0, DeltaMethod::RGB, &p);
        },
        testing::ExitedWithCode(1), "");
}

// The screen 10 palette choice takes the YJK search's delta of a pixel from
// its shown colour, measured the other way round: CIEDE2000 must give the
// same bits for both orders (every step is symmetric or changes sign
// exactly, sin included).
TEST(ColorDelta, CIEDE2000GivesTheSameBitsEitherWayRound)
{
    std::mt19937 random(1201);
    std::uniform_int_distribution<int> byte(0, 255);
    // Fixed colours include extremes, a grey, primaries and pairs that differ by one step, where
    // small differences show rounding asymmetry most.
    std::vector<std::array<uint8_t, 3>> colours = {{255, 255, 255}, {0, 0, 0}, {128, 128, 128}, {255, 0, 0},
                                                   {0, 0, 255},     {1, 0, 0}, {0, 1, 0},       {254, 255, 255}};
    while (colours.size() < 1500)
        colours.push_back({static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                           static_cast<uint8_t>(byte(random))});
    int mismatches = 0;
    // j starts at i, so self-pairs are included: about 1.13 million pairs, each computed in both
    // orders.
    for (size_t i = 0; i < colours.size(); i++)
        for (size_t j = i; j < colours.size(); j++) {
            const uint8_t *a = colours[i].data(), *b = colours[j].data();
            const double forth = dColorDelta(a, b, 1.0, 255.0, DeltaMethod::CIEDE2000, 1.0);
            const double back = dColorDelta(b, a, 1.0, 255.0, DeltaMethod::CIEDE2000, 1.0);
            if (bitsOf(forth) != bitsOf(back) && ++mismatches <= 3)
                ADD_FAILURE() << "colours " << i << ", " << j << ": " << forth << " vs " << back;
        }
    EXPECT_EQ(mismatches, 0);
}
