// The CIEDE2000 bounds against the delta they bound.
//
// CIEDE2000Bounds.EveryBoundHoldsOverTheColourCube takes a sample of the
// 8-bit RGB cube by default (under two seconds in an optimised build). Set
// the environment variable ZEM_BOUNDS_FULL_CUBE=1 to take every one of its
// 16777216 colours instead, split over the processor's cores (about five
// minutes of processor time):
//   ZEM_BOUNDS_FULL_CUBE=1 ./engine_tests --gtest_filter='*OverTheColourCube'

#include "ciede2000bound.h"
#include "test_support.h"
#include "yjk.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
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

double exactDelta(const PreparedColor &p, const PreparedColor &q)
{
    return dGetCIEDE2000WithChroma(p.v[0], p.v[1], p.v[2], p.w, q.v[0], q.v[1], q.v[2], q.w);
}

} // namespace

// ---------------------------------------------------------------------------
// Every bound over the colour cube: each colour against its neighbours in
// hue on either side and two colours between it and the grey of its mean
// (colours of almost one hue and different chroma are where the hue term's
// rounding showed), its neighbours one step away in R, G and B (where the
// bounds are tightest), two random partners and itself,
// every pair in both orders, with the bound colours of two hues and of one
// hue (screen 2 takes the latter for its pixels) alone and mixed.

namespace {

struct CubeColor {
    PreparedColor prepared;
    CIEDE2000BoundColor twoHues;
    CIEDE2000BoundColor oneHue;
};

CubeColor cubeColor(uint32_t rgb24)
{
    CubeColor c;
    c.prepared = oPrepareColor(rgb(rgb24 >> 16, (rgb24 >> 8) & 255, rgb24 & 255), 255.0, DeltaMethod::CIEDE2000);
    c.twoHues = oPrepareCIEDE2000Bound(c.prepared);
    c.oneHue = oPrepareCIEDE2000Bound(c.prepared, true);
    return c;
}

// The first bound of the pair (p, q) that does not hold, or null.
const char *brokenBound(const CubeColor &p, const CubeColor &q)
{
    const double d = exactDelta(p.prepared, q.prepared);
    // A margin keeps every lower bound a little below the delta: just below
    // it, the plain test must not rule it out either.
    const double justBelow = d * (1.0 - 1e-12) - 1e-12;
    if (!(dGetCIEDE2000LightnessBound(p.prepared.v[0], q.prepared.v[0]) <= d))
        return "lightness";
    if (!(dGetCIEDE2000QuickBound(p.prepared, q.prepared) <= d))
        return "plane";
    const CIEDE2000BoundColor *kinds[3][2] = {
        {&p.twoHues, &q.twoHues}, {&p.oneHue, &q.oneHue}, {&p.oneHue, &q.twoHues}};
    for (const auto &kind : kinds) {
        const CIEDE2000BoundColor &a = *kind[0], &b = *kind[1];
        if (bIsCIEDE2000Beyond(a, b, justBelow))
            return "plain";
        if (!(dGetCIEDE2000ChromaLowerBound(a, b) <= d))
            return "chroma";
        if (!(dGetCIEDE2000RangeLowerBound(a, b) <= d))
            return "low end";
        for (bool narrow : {false, true}) {
            const CIEDE2000Range range = oGetCIEDE2000Range(a, b, narrow);
            if (!(range.lower <= d))
                return narrow ? "range with narrowed hues, lower end" : "range, lower end";
            if (!(d <= range.upper))
                return narrow ? "range with narrowed hues, upper end" : "range, upper end";
        }
    }
    return nullptr;
}

std::string describe(uint32_t p, uint32_t q, const char *bound)
{
    std::ostringstream out;
    out << std::hex << "#" << p << " and #" << q << ": " << bound;
    return out.str();
}

} // namespace

TEST(CIEDE2000Bounds, EveryBoundHoldsOverTheColourCube)
{
    const char *full = getenv("ZEM_BOUNDS_FULL_CUBE");
    const bool wholeCube = full && *full && strcmp(full, "0") != 0;
    std::vector<uint32_t> colors;
    if (wholeCube) {
        colors.resize(1u << 24);
        for (uint32_t c = 0; c < (1u << 24); c++)
            colors[c] = c;
    } else {
        // Every colour of a few blocks of the cube, so that neighbours in
        // hue are as near as in the whole cube (blues of the sky, where the
        // rotation term is strong, a dark block, and reds around hue 0),
        // random colours, and the greys, near-greys and edges of the cube,
        // where the achromatic colours and the largest chromas lie.
        const uint32_t blocks[][3] = {{0, 144, 224}, {24, 40, 72}, {200, 16, 24}};
        for (const auto &block : blocks)
            for (uint32_t r = block[0]; r < block[0] + 32; r++)
                for (uint32_t g = block[1]; g < block[1] + 32; g++)
                    for (uint32_t b = block[2]; b < block[2] + 32; b++)
                        colors.push_back(r << 16 | g << 8 | b);
        std::mt19937 random(2024);
        for (int n = 0; n < 16384; n++)
            colors.push_back(random() & 0xFFFFFF);
        for (uint32_t v = 0; v < 256; v++) {
            colors.push_back(v * 0x010101);
            colors.push_back(v * 0x010101 ^ 1);
            colors.push_back(v * 0x010101 ^ 0x010000);
            for (uint32_t edge : {0x010000u, 0x000100u, 0x000001u, 0x010100u, 0x010001u, 0x000101u})
                colors.push_back(v * edge);
        }
    }
    // Ordered by hue, so that neighbours in the list are neighbours in hue.
    std::vector<std::pair<float, uint32_t>> byHue(colors.size());
    for (size_t n = 0; n < colors.size(); n++) {
        const PreparedColor p = cubeColor(colors[n]).prepared;
        byHue[n] = {static_cast<float>(atan2(p.v[2], p.v[1])), colors[n]};
    }
    std::sort(byHue.begin(), byHue.end());

    std::atomic<int64_t> failures(0);
    std::mutex reportLock;
    std::vector<std::string> reports;
    auto check = [&](const CubeColor &p, uint32_t pRGB, const CubeColor &q, uint32_t qRGB) {
        const char *broken = brokenBound(p, q);
        if (!broken)
            return;
        if (failures++ < 10) {
            std::lock_guard<std::mutex> lock(reportLock);
            reports.push_back(describe(pRGB, qRGB, broken));
        }
    };
    const size_t count = byHue.size();
    auto work = [&](size_t from, size_t to) {
        uint32_t state = static_cast<uint32_t>(from) * 2654435761u + 1u;
        for (size_t n = from; n < to; n++) {
            const uint32_t color = byHue[n].second;
            const CubeColor c = cubeColor(color);
            check(c, color, c, color);
            uint32_t partners[11];
            int k = 0;
            // Toward the grey of its own mean: nearly its hue, less chroma.
            const uint32_t r = color >> 16, g = (color >> 8) & 255, b = color & 255, grey = (r + g + b) / 3;
            for (uint32_t share : {1u, 2u})
                partners[k++] = ((r * (4 - share) + grey * share) / 4) << 16 |
                                ((g * (4 - share) + grey * share) / 4) << 8 | ((b * (4 - share) + grey * share) / 4);
            for (size_t step : {1, 2}) {
                partners[k++] = byHue[(n + step) % count].second;
                partners[k++] = byHue[(n + count - step) % count].second;
            }
            partners[k++] = color ^ 0x010000;
            partners[k++] = color ^ 0x000100;
            partners[k++] = color ^ 0x000001;
            for (int r = 0; r < 2; r++) {
                state = state * 1664525u + 1013904223u;
                partners[k++] = byHue[(state >> 8) % count].second;
            }
            for (uint32_t partner : partners) {
                const CubeColor other = cubeColor(partner);
                check(c, color, other, partner);
                check(other, partner, c, color);
            }
        }
    };
    if (wholeCube) {
        const size_t threads = std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::thread> workers;
        for (size_t t = 0; t < threads; t++)
            workers.emplace_back(work, count * t / threads, count * (t + 1) / threads);
        for (std::thread &w : workers)
            w.join();
    } else {
        work(0, count);
    }
    for (const std::string &report : reports)
        ADD_FAILURE() << report;
    EXPECT_EQ(failures.load(), 0);
}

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
    double lowEndSum = 0.0;
    int64_t chromaTighterCount = 0;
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
            const double chromaLower = dGetCIEDE2000ChromaLowerBound(bounds[i], bounds[j]);
            const double lowEnd = dGetCIEDE2000RangeLowerBound(bounds[i], bounds[j]);
            if (!(lightness <= d && !beyond && chromaLower <= d && range.lower <= d &&
                  d <= range.upper && narrow.lower <= d && d <= narrow.upper && lowEnd <= d) &&
                failures++ < 10)
                ADD_FAILURE() << "colours " << i << " and " << j << ": delta " << d << ", bounds " << lightness
                              << " " << beyond << " " << range.lower << " " << range.upper << " " << narrow.lower
                              << " " << narrow.upper << " " << lowEnd;
            if (d > 1.0) {
                lowerSum += range.lower / d;
                upperSum += range.upper / d;
                narrowWidthSum += (narrow.upper - narrow.lower) / d;
                // The plain test cannot rule out a best that lies 10% below
                // the chroma bound: the plain bound is at least that much
                // lower.
                if (!bIsCIEDE2000Beyond(bounds[i], bounds[j], chromaLower / 1.1))
                    chromaTighterCount++;
                lowEndSum += lowEnd / d;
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
    // The chroma bound is far tighter than the plain one for most pairs.
    EXPECT_GT(chromaTighterCount, ratioCount / 2);
    // Its tables cost the low end next to nothing of the range's lower end.
    EXPECT_GT(lowEndSum, 0.99 * lowerSum);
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

// ---------------------------------------------------------------------------
// The plane bound over the colours of YJK.

namespace {

PreparedColor prepared(int r, int g, int b)
{
    return oPrepareColor(rgb(r, g, b), 255.0, DeltaMethod::CIEDE2000);
}

// Pixel colours: greys and near-greys (no hue or a tiny one), the corners of
// the cube (the largest chromas) and random ones.
std::vector<PreparedColor> quickPixelColors()
{
    std::vector<PreparedColor> colors;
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
        const int32_t key = (table[n].R >> 3) << 10 | (table[n].G >> 3) << 5 | (table[n].B >> 3);
        if (!seen[key]) {
            seen[key] = true;
            yjk.push_back(oPrepareColor(table[n], 255.0, DeltaMethod::CIEDE2000));
        }
    }
    const std::vector<PreparedColor> pixels = quickPixelColors();
    int64_t failures = 0, useful = 0;
    for (const PreparedColor &c : yjk)
        for (const PreparedColor &p : pixels) {
            const double bound = dGetCIEDE2000QuickBound(c, p);
            failures += bound > exactDelta(c, p) || dGetCIEDE2000QuickBound(p, c) > exactDelta(p, c);
            useful += bound > 0.2 * exactDelta(c, p);
        }
    EXPECT_EQ(failures, 0);
    // A bound far below every delta would rule nothing out.
    EXPECT_GT(useful, static_cast<int64_t>(yjk.size() * pixels.size() / 2));
}
