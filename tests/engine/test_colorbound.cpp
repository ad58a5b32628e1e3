#include "ciede2000bound.h"
#include "test_support.h"

#include <memory>
#include <random>
#include <vector>

namespace {

Color rgb(int r, int g, int b)
{
    return Color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
}

// Colours that reach every branch of the delta: photo colours, the 256
// screen 8 colours, greys (no hue), near-greys, saturated blues around the
// hue where the rotation term is strongest, and reds on either side of hue 0.
std::vector<Color> testColors()
{
    std::vector<Color> colors;
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(64, 48, 7));
    for (int32_t y = 0; y < photo->height; y += 2)
        for (int32_t x = 0; x < photo->width; x += 3)
            colors.push_back(photo->oGetPixel(x, y));
    const int blue[4] = {0, 73, 146, 255};
    for (int r = 0; r < 8; r++)
        for (int g = 0; g < 8; g++)
            for (int b = 0; b < 4; b++)
                colors.push_back(rgb((r * 255 + 3) / 7, (g * 255 + 3) / 7, blue[b]));
    for (int v = 0; v <= 255; v += 17) {
        colors.push_back(rgb(v, v, v));
        colors.push_back(rgb(v, v, v < 255 ? v + 1 : v - 1));
    }
    for (int r = 0; r <= 120; r += 20)
        for (int g = 0; g <= 120; g += 20)
            colors.push_back(rgb(r, g, 255 - g / 2));
    for (int b = 0; b <= 80; b += 8)
        colors.push_back(rgb(200, 40, b));
    return colors;
}

struct Pair {
    PreparedColor first;
    PreparedColor second;
};

double exactDelta(const PreparedColor &p, const PreparedColor &q)
{
    return dGetCIEDE2000WithChroma(p.v[0], p.v[1], p.v[2], p.w, q.v[0], q.v[1], q.v[2], q.w);
}

} // namespace

TEST(CIEDE2000Bounds, NeverAboveTheDelta)
{
    const std::vector<Color> colors = testColors();
    std::vector<PreparedColor> prepared;
    std::vector<CIEDE2000BoundColor> bounds;
    for (const Color &c : colors) {
        prepared.push_back(oPrepareColor(c, 255.0, DeltaMethod::CIEDE2000));
        bounds.push_back(oPrepareCIEDE2000Bound(prepared.back()));
    }
    double lowerSum = 0.0;
    double upperSum = 0.0;
    double widthSum = 0.0;
    double narrowWidthSum = 0.0;
    double quickSum = 0.0;
    double chromaQuickSum = 0.0;
    int64_t ratioCount = 0;
    int64_t failures = 0;
    for (size_t i = 0; i < colors.size(); i++)
        for (size_t j = 0; j < colors.size(); j++) {
            const double d = exactDelta(prepared[i], prepared[j]);
            const double lightness = dGetCIEDE2000LightnessBound(prepared[i].v[0], prepared[j].v[0]);
            // Just below the delta the quick test must not rule it out.
            const bool beyond = bIsCIEDE2000Beyond(bounds[i], bounds[j], d * (1.0 - 1e-12) - 1e-12);
            const CIEDE2000Range range = oGetCIEDE2000Range(bounds[i], bounds[j]);
            const CIEDE2000Range narrow = oGetCIEDE2000Range(bounds[i], bounds[j], true);
            const double lower = dGetCIEDE2000LowerBound(bounds[i], bounds[j]);
            const double chromaLower = dGetCIEDE2000ChromaLowerBound(bounds[i], bounds[j]);
            if (!(lightness <= d && !beyond && lower <= d && chromaLower <= d && range.lower <= d &&
                  d <= range.upper && narrow.lower <= d && d <= narrow.upper) &&
                failures++ < 10)
                ADD_FAILURE() << "colours " << i << " and " << j << ": delta " << d << ", bounds " << lightness
                              << " " << beyond << " " << range.lower << " " << range.upper << " " << narrow.lower
                              << " " << narrow.upper;
            if (d > 1.0) {
                lowerSum += range.lower / d;
                upperSum += range.upper / d;
                narrowWidthSum += (narrow.upper - narrow.lower) / d;
                quickSum += lower / d;
                chromaQuickSum += chromaLower / d;
                widthSum += (range.upper - range.lower) / d;
                ratioCount++;
            }
        }
    EXPECT_EQ(failures, 0);
    // Bounds that gave up (0 and infinity) would still hold, but would
    // measure every candidate.
    EXPECT_GT(lowerSum / ratioCount, 0.5);
    EXPECT_LT(upperSum / ratioCount, 2.0);
    // The hues at the pair's own chroma factor are what makes the narrow
    // range worth its cost.
    EXPECT_LT(narrowWidthSum, 0.9 * widthSum);
    EXPECT_GT(chromaQuickSum, 1.1 * quickSum);
}

TEST(CIEDE2000Bounds, RandomPairs)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> component(0, 255);
    int64_t failures = 0;
    for (int n = 0; n < 200000; n++) {
        const Color a = rgb(component(random), component(random), component(random));
        const Color b = rgb(component(random), component(random), component(random));
        const PreparedColor p = oPrepareColor(a, 255.0, DeltaMethod::CIEDE2000);
        const PreparedColor q = oPrepareColor(b, 255.0, DeltaMethod::CIEDE2000);
        const CIEDE2000BoundColor pb = oPrepareCIEDE2000Bound(p);
        const CIEDE2000BoundColor qb = oPrepareCIEDE2000Bound(q);
        const double d = exactDelta(p, q);
        const CIEDE2000Range range = oGetCIEDE2000Range(pb, qb);
        // Screen 2 takes the one-hue ranges with the narrowed hues.
        const CIEDE2000BoundColor pb1 = oPrepareCIEDE2000Bound(p, true);
        const CIEDE2000BoundColor qb1 = oPrepareCIEDE2000Bound(q, true);
        const CIEDE2000Range narrow = oGetCIEDE2000Range(pb1, qb1, true);
        if (!(range.lower <= d && d <= range.upper && narrow.lower <= d && d <= narrow.upper &&
              dGetCIEDE2000LowerBound(pb1, qb1) <= d && dGetCIEDE2000ChromaLowerBound(pb1, qb1) <= d &&
              !bIsCIEDE2000Beyond(pb, qb, d * (1.0 - 1e-12) - 1e-12) &&
              dGetCIEDE2000LightnessBound(p.v[0], q.v[0]) <= d && dGetCIEDE2000LowerBound(pb, qb) <= d) &&
            failures++ < 10)
            ADD_FAILURE() << int(a.R) << " " << int(a.G) << " " << int(a.B) << " / " << int(b.R) << " "
                          << int(b.G) << " " << int(b.B);
    }
    EXPECT_EQ(failures, 0);
}

TEST(CIEDE2000Bounds, HueKinds)
{
    // The delta takes the hue as 0 below a chroma C' of 1e-12, and C' lies
    // between C and 1.5*C; a hue range that could wrap at 0 degrees is not
    // used either.
    struct Case {
        double a;
        double b;
        uint8_t kind;
    } cases[] = {
        {0.0, 0.0, CIEDE2000BoundColor::Achromatic},  {3e-13, 4e-13, CIEDE2000BoundColor::Achromatic},
        {6e-13, 6e-13, CIEDE2000BoundColor::Unknown}, {1e-12, 1e-12, CIEDE2000BoundColor::Hued},
        {-20.0, 30.0, CIEDE2000BoundColor::Hued},     {40.0, -1e-9, CIEDE2000BoundColor::Unknown},
        {40.0, 1e-9, CIEDE2000BoundColor::Unknown},   {-40.0, 1e-9, CIEDE2000BoundColor::Hued},
    };
    for (const Case &c : cases) {
        const PreparedColor p = {{50.0, c.a, c.b}, sqrt(c.a * c.a + c.b * c.b)};
        const CIEDE2000BoundColor b = oPrepareCIEDE2000Bound(p);
        EXPECT_EQ(b.hueKind, c.kind) << c.a << " " << c.b;
        if (b.hueKind == CIEDE2000BoundColor::Hued) {
            const double h = atan2(c.b, c.a) * 57.29577951308232 + (c.b < 0.0 ? 360.0 : 0.0);
            EXPECT_LE(b.hueLow, h) << c.a << " " << c.b;
            EXPECT_GE(b.hueHigh, h) << c.a << " " << c.b;
            const double h15 = atan2(c.b, 1.5 * c.a) * 57.29577951308232 + (c.b < 0.0 ? 360.0 : 0.0);
            EXPECT_LE(b.hueLow, h15) << c.a << " " << c.b;
            EXPECT_GE(b.hueHigh, h15) << c.a << " " << c.b;
        }
    }
    // Blues lie near 275 degrees, where the rotation term is strongest;
    // greens stay far from it.
    auto bound = [](const Color &c) { return oPrepareCIEDE2000Bound(oPrepareColor(c, 255.0, DeltaMethod::CIEDE2000)); };
    EXPECT_LT(dGetMeanHueDistance(bound(rgb(0, 0, 255)), bound(rgb(20, 0, 230))), 40.0);
    EXPECT_GT(dGetMeanHueDistance(bound(rgb(0, 200, 0)), bound(rgb(30, 180, 20))), 100.0);
    EXPECT_EQ(dGetMeanHueDistance(bound(rgb(0, 0, 0)), bound(rgb(0, 0, 0))), 275.0 - 1e-6);
}

TEST(CIEDE2000Bounds, NarrowedHueHoldsForEveryFactor)
{
    // The hue at chroma factor 1 + g, g from 0 to 0.5, stays within the
    // colour's range (from two hues or from one) and within the range
    // narrowed for that g, in every quadrant and on the axes; the narrowed
    // range shrinks to almost a point as g goes to 0.
    std::mt19937 random(777);
    std::uniform_real_distribution<double> coordinate(-90.0, 90.0);
    std::vector<std::pair<double, double>> points = {{30.0, 0.0},  {-30.0, 0.0}, {0.0, 30.0}, {0.0, -30.0},
                                                     {1e-6, 1e-6}, {25.0, 1.0},  {-1.0, -25.0}};
    for (int n = 0; n < 20000; n++)
        points.push_back({coordinate(random), coordinate(random)});
    int64_t failures = 0;
    for (const auto &point : points) {
        const double a = point.first, b = point.second;
        const PreparedColor p = {{50.0, a, b}, sqrt(a * a + b * b)};
        for (bool oneHue : {false, true}) {
            const CIEDE2000BoundColor bound = oPrepareCIEDE2000Bound(p, oneHue);
            if (bound.hueKind != CIEDE2000BoundColor::Hued)
                continue;
            for (double g : {0.0, 1e-9, 1e-4, 0.01, 0.1, 0.25, 0.4999, 0.5}) {
                const CIEDE2000BoundColor narrowed = oNarrowCIEDE2000Hue(bound, g);
                double h = atan2(b, (1.0 + g) * a) * 57.29577951308232 + 360.0;
                h = h >= 360.0 ? h - 360.0 : h;
                if (!(bound.hueLow <= h && h <= bound.hueHigh && narrowed.hueLow <= h && h <= narrowed.hueHigh &&
                      narrowed.hueLow >= bound.hueLow && narrowed.hueHigh <= bound.hueHigh) &&
                    failures++ < 10)
                    ADD_FAILURE() << a << " " << b << " g " << g << " one hue " << oneHue << ": hue " << h
                                  << " outside " << narrowed.hueLow << " .. " << narrowed.hueHigh;
            }
            EXPECT_LT(oNarrowCIEDE2000Hue(bound, 1e-4).hueHigh - oNarrowCIEDE2000Hue(bound, 1e-4).hueLow, 0.01);
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(CIEDE2000Bounds, FineTTableHoldsT)
{
    // Every mean hue of a narrow range takes a T within the range's bounds.
    const double k = 0.017453292519943295;
    for (int32_t n = 0; n <= 360 * 64; n++) {
        const double h = n / 64.0;
        const double t = 1.0 - 0.17 * cos((h - 30.0) * k) + 0.24 * cos((2.0 * h) * k) +
                         0.32 * cos((3.0 * h + 6.0) * k) - 0.20 * cos((4.0 * h - 63.0) * k);
        MeanHueRanges ranges;
        ranges.count = 1;
        ranges.low[0] = h - 0.3;
        ranges.high[0] = h + (n % 3) * 0.4;
        double low, high;
        vGetTRangeFine(ranges, &low, &high);
        EXPECT_LE(low, t) << h;
        EXPECT_GE(high, t) << h;
        EXPECT_LT(high - low, 0.2) << h;
    }
}

TEST(CIEDE2000Bounds, ChromaFactorTableHoldsG)
{
    // G of every mean chroma lies within its bin's bounds, bin edges
    // included.
    for (int32_t n = 0; n < kChromaFactorBins * 16; n++) {
        const double meanC = n / (16.0 * kChromaFactorBinsPerUnit);
        const double meanC7 = pow(meanC, 7.0);
        const double g = 0.5 * (1.0 - sqrt(meanC7 / (meanC7 + 6103515625.0)));
        const int32_t k = static_cast<int32_t>(meanC * kChromaFactorBinsPerUnit);
        EXPECT_LE(kCIEDE2000ChromaFactorLowTable[k], g) << meanC;
        EXPECT_GE(kCIEDE2000ChromaFactorHighTable[k], g) << meanC;
    }
}

TEST(CIEDE2000Bounds, NarrowRangeHoldsOnOneHue)
{
    // Colours on one hue ray: dH' is 0 but for rounding, the chroma term
    // large, and near 275 degrees the rotation term strong, so that the
    // rounding of the chord less dC'^2 would show if it were not allowed
    // for.
    int64_t failures = 0;
    for (double hue = 250.0; hue <= 300.0; hue += 0.37)
        for (double chroma = 20.0; chroma <= 120.0; chroma += 7.3)
            for (double k : {0.3, 0.5, 0.77, 0.9, 0.999}) {
                const double a = chroma * cos(hue * 0.017453292519943295);
                const double b = chroma * sin(hue * 0.017453292519943295);
                const PreparedColor p = {{40.0, a, b}, sqrt(a * a + b * b)};
                const PreparedColor q = {{40.5, k * a, k * b}, sqrt(k * a * k * a + k * b * k * b)};
                const double d = exactDelta(p, q);
                const CIEDE2000Range narrow =
                    oGetCIEDE2000Range(oPrepareCIEDE2000Bound(p, true), oPrepareCIEDE2000Bound(q, true), true);
                if (!(narrow.lower <= d && d <= narrow.upper) && failures++ < 10)
                    ADD_FAILURE() << hue << " " << chroma << " " << k << ": " << d << " outside " << narrow.lower
                                  << " .. " << narrow.upper;
            }
    EXPECT_EQ(failures, 0);
}

TEST(CIEDE2000Bounds, RangeHoldsForSky)
{
    // Sky blues of almost one hue and different chroma: dH' is near 0, the
    // chord less dC'^2 comes out below its value by rounding, and the
    // rotation term magnified that past the margins, so that the upper end
    // fell just short of the delta.
    const uint32_t pairs[][2] = {{0x11acfa, 0x89c0f1}, {0x33a9f5, 0x5c97ca}, {0x33a2eb, 0x5690c2},
                                 {0x2a98e1, 0x538dc1}, {0x26a3f5, 0x4886bd}};
    auto prepare = [](uint32_t c) {
        return oPrepareColor(rgb(c >> 16, (c >> 8) & 255, c & 255), 255.0, DeltaMethod::CIEDE2000);
    };
    for (const auto &pair : pairs)
        for (bool swap : {false, true})
            for (bool narrow : {false, true}) {
                const PreparedColor p = prepare(pair[swap ? 1 : 0]);
                const PreparedColor q = prepare(pair[swap ? 0 : 1]);
                const double d = exactDelta(p, q);
                const CIEDE2000Range range =
                    oGetCIEDE2000Range(oPrepareCIEDE2000Bound(p, narrow), oPrepareCIEDE2000Bound(q, narrow), narrow);
                EXPECT_LE(range.lower, d) << std::hex << pair[0] << " " << pair[1];
                EXPECT_GE(range.upper, d) << std::hex << pair[0] << " " << pair[1] << " narrow " << narrow;
            }
}
