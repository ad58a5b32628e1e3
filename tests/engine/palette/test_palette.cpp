/*
 * Checks palette arithmetic and the Palette and PreparedPalette types: conversion between 0..255
 * components and eight levels, what construction and copying keep, how vSetColorCount shrinks and
 * grows the active entries, nearest-colour search with ties, counts and unknown delta methods, and
 * the choice of a fixed palette from ConversionSettings. The main search test holds
 * Palette::iGetNearestColorIndex, iFindNearestColorIndex and PreparedPalette to literalNearest, a
 * plain loop over dColorDelta, for every method including the one past the last. Random inputs
 * come from seeded generators, so runs repeat.
 */
#include "palette.h"
#include "preparedpalette.h"
#include "test_support.h"

#include <cfloat>
#include <cstring>
#include <memory>
#include <random>

namespace {

// The nearest-colour search written out with the literal delta.
int32_t literalNearest(Color color, const Color *colors, uint32_t n, double scale, uint32_t method,
                       double brightnessWeight)
{
    // The strict comparison keeps the lowest index among equal deltas, and with n 0 the loop is
    // skipped and 0 comes back.
    double best = DBL_MAX;
    int32_t result = 0;
    for (uint32_t i = 0; i < n; i++) {
        const double d = dColorDelta(&color.R, &colors[i].R, 1.0, scale, method, brightnessWeight);
        if (d < best) {
            best = d;
            result = static_cast<int32_t>(i);
        }
    }
    return result;
}

// Red rises by 16 while green falls by 16, so each entry is distinct, and alpha equals the index
// so tests can see all four bytes carried.
Palette distinctPalette()
{
    Palette palette;
    for (int i = 0; i < 16; i++)
        palette.colors[i] = Color{static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16),
                                  static_cast<uint8_t>(i * 5), static_cast<uint8_t>(i)};
    return palette;
}

} // namespace

// The cases give the level boundaries, 18 to 19 for level 1 and 236 to 237 for level 7. Components
// are level * 255 / 7 rounded to the nearest: level 2 is 72.86, hence 73.
TEST(PaletteLevels, ComponentAndLevelRules)
{
    struct Case {
        int component;
        int level;
    } toLevel[] = {{0, 0}, {18, 0}, {19, 1}, {54, 1}, {55, 2}, {92, 3}, {100, 3},
                   {128, 4}, {164, 5}, {201, 6}, {236, 6}, {237, 7}, {255, 7}};
    for (const Case &c : toLevel)
        EXPECT_EQ(iComponentToLevel(c.component), c.level) << "component " << c.component;
    const int components[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    for (int level = 0; level < 8; level++)
        EXPECT_EQ(iLevelToComponent(level), components[level]) << "level " << level;
    // Through both rules every component lands on the nearest of the eight.
    for (int v = 0; v <= 255; v++) {
        const int back = iLevelToComponent(iComponentToLevel(v));
        for (int c : components)
            EXPECT_LE(abs(back - v), abs(c - v)) << "component " << v;
    }
}

TEST(Palette, ConstructorsAndAccess)
{
    // A default palette has 16 black entries with alpha 0, count 16, and histograms whose bins are
    // empty and refer to kNoBin.
    Palette empty;
    EXPECT_EQ(empty.count, 16u);
    EXPECT_EQ(empty.exponent, 0.0);
    EXPECT_EQ(empty.usedBins, 0u);
    for (int i = 0; i < 16; i++)
        EXPECT_TRUE(colorIs(*empty.poGetColor(i), 0, 0, 0, 0));
    for (const HistogramBin *bins : {empty.histogram, empty.savedHistogram})
        for (int i = 0; i < kHistogramBins; i++) {
            ASSERT_EQ(bins[i].used, 0);
            ASSERT_EQ(bins[i].weight, 0.0);
            ASSERT_EQ(bins[i].error, 0.0);
            ASSERT_EQ(bins[i].nearest, kNoBin);
            ASSERT_EQ(bins[i].second, kNoBin);
        }

    Color source[16];
    for (int i = 0; i < 16; i++)
        source[i] = Color{static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 2),
                          static_cast<uint8_t>(i + 3)};
    Palette copied(source);
    EXPECT_EQ(copied.count, 16u);
    EXPECT_EQ(memcmp(copied.colors, source, sizeof(source)), 0); // all four bytes
    // poGetColor gives a pointer into colors, so a write through it changes the entry itself.
    copied.poGetColor(5)->R = 99;
    EXPECT_EQ(copied.colors[5].R, 99);

    // A copy carries its bin references along as indexes.
    copied.histogram[3].nearest = 7;
    Palette again = copied;
    EXPECT_EQ(again.histogram[3].nearest, 7);
    EXPECT_TRUE(colorIs(again.colors[5], 99, 6, 7, 8));
}

// vSetColorCount clamps n to 0..16 and makes that the count; every entry from index max(min(old
// count, n), 1) on becomes a copy of the entry just below that index. From 3 to 16, entries 3 to
// 15 copy entry 2; from 5 to 40, entries 5 to 15 copy entry 4.
TEST(Palette, SetColorCount)
{
    struct Case {
        const char *what;
        uint32_t startCount;
        int32_t n;
        uint32_t count;
        int copiedFrom; // entries from copiedFrom+1 on repeat entry copiedFrom
    } cases[] = {
        {"16 down to 4", 16, 4, 4, 3},
        {"3 up to 16", 3, 16, 16, 2},
        {"0 up to 16 repeats entry 0", 0, 16, 16, 0},
        {"16 stays 16", 16, 16, 16, 15},
        {"to 0", 16, 0, 0, 0},
        {"negative is held to 0", 16, -3, 0, 0},
        {"above 16 is held to 16", 5, 40, 16, 4},
    };
    const Palette start = distinctPalette();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Palette palette = start;
        palette.count = c.startCount;
        palette.vSetColorCount(c.n);
        EXPECT_EQ(palette.count, c.count);
        for (int k = 0; k < 16; k++) {
            // Entries up to copiedFrom must be untouched.
            const Color &want = start.colors[k <= c.copiedFrom ? k : c.copiedFrom];
            EXPECT_TRUE(colorIs(palette.colors[k], want.R, want.G, want.B, want.A)) << "entry " << k;
        }
    }

    // Shrinking loses the entries past the count for good.
    Palette palette = start;
    palette.vSetColorCount(4);
    palette.vSetColorCount(16);
    for (int k = 4; k < 16; k++)
        EXPECT_EQ(memcmp(&palette.colors[k], &start.colors[3], sizeof(Color)), 0);
}

TEST(Palette, NearestColourTiesAndCount)
{
    Palette palette = distinctPalette();
    palette.colors[7] = palette.colors[3];
    const Color onThree = palette.colors[3];
    // Entries 3 and 7 hold the same colour, and the lower index wins.
    EXPECT_EQ(palette.iGetNearestColorIndex(onThree, DeltaMethod::RGB, 0.0), 3);

    // (100, 0, 0) lies exactly between entries 2 and 5.
    palette.colors[2] = Color{90, 0, 0, 0};
    palette.colors[5] = Color{110, 0, 0, 0};
    for (uint32_t method : {DeltaMethod::RGB, DeltaMethod::Tessel})
        EXPECT_EQ(palette.iGetNearestColorIndex(Color{100, 0, 0, 255}, method, 0.0), 2);

    // With count 0 both the palette's search and iFindNearestColorIndex return 0.
    palette.count = 0;
    EXPECT_EQ(palette.iGetNearestColorIndex(Color{255, 255, 255, 255}, DeltaMethod::LAB, 1.0), 0);
    EXPECT_EQ(iFindNearestColorIndex(Color{1, 2, 3, 0}, palette.colors, 0, 255.0, DeltaMethod::RGB, 0.0), 0);
    // Only entries below the count are searched.
    palette.count = 2;
    EXPECT_LT(palette.iGetNearestColorIndex(palette.colors[9], DeltaMethod::RGB, 0.0), 2);
    // A count past the 16 entries searches the 16.
    palette.count = 40;
    EXPECT_EQ(palette.iGetNearestColorIndex(palette.colors[15], DeltaMethod::RGB, 0.0), 15);
    EXPECT_EQ(PreparedPalette(palette, DeltaMethod::RGB, 0.0).iGetCount(), 16u);
    // An unknown method makes every delta 0: the first entry wins.
    palette.count = 16;
    EXPECT_EQ(palette.iGetNearestColorIndex(palette.colors[9], DeltaMethod::Count, 0.0), 0);
}

// The prepared searches give the index of the literal loop, ties included.
TEST(Palette, NearestColourMatchesTheLiteralSearch)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    auto randomColor = [&]() {
        return Color{static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                     static_cast<uint8_t>(byte(random)), 255};
    };
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(40, 30));
    // The loop runs through DeltaMethod::Count itself, so the unknown method, whose deltas are all
    // 0, is compared too.
    for (uint32_t method = 0; method <= DeltaMethod::Count; method++) {
        for (int trial = 0; trial < 6; trial++) {
            Palette palette;
            for (int i = 0; i < 16; i++)
                palette.colors[i] = randomColor();
            if (trial >= 2)
                palette.colors[11] = palette.colors[4]; // a tie that the lower index must win
            if (trial >= 4)
                palette.vSetColorCount(trial == 4 ? 4 : 1);
            const PreparedPalette prepared(palette, method, 0.6);
            int mismatches = 0;
            for (int32_t y = 0; y < photo->height; y++)
                for (int32_t x = 0; x < photo->width; x++) {
                    // Every seventh diagonal is exactly entry 4's colour, which from trial 2 on
                    // ties with entry 11.
                    const Color c = (x + y) % 7 == 0 ? palette.colors[4] : photo->oGetPixel(x, y);
                    const int32_t want = literalNearest(c, palette.colors, palette.count, 255.0, method, 0.6);
                    if (palette.iGetNearestColorIndex(c, method, 0.6) != want ||
                        prepared.iGetNearestIndex(c) != want)
                        mismatches++;
                }
            EXPECT_EQ(mismatches, 0) << "method " << method << " trial " << trial;
        }

        // Level colours over scale 7, as palette building searches them.
        Color levels[16];
        for (int i = 0; i < 16; i++)
            levels[i] = Color{static_cast<uint8_t>(i * 3 % 8), static_cast<uint8_t>(i * 5 % 8),
                              static_cast<uint8_t>(i % 8), 0};
        // Ten entries at scale 7 are searched; vSetEntry changes entry 9 of the prepared palette,
        // and the same change in levels keeps the literal search in step.
        PreparedPalette prepared(levels, 10, 7.0, method, 1.0);
        prepared.vSetEntry(9, Color{7, 7, 7, 0});
        levels[9] = Color{7, 7, 7, 0};
        for (int bin = 0; bin < kHistogramBins; bin++) {
            // The bin index holds red in bits 6 to 8, green in 3 to 5 and blue in 0 to 2: bin 83
            // is 1, 2, 3.
            const Color c = {static_cast<uint8_t>(bin >> 6 & 7), static_cast<uint8_t>(bin >> 3 & 7),
                             static_cast<uint8_t>(bin & 7), 0};
            const int32_t want = literalNearest(c, levels, 10, 7.0, method, 1.0);
            ASSERT_EQ(iFindNearestColorIndex(c, levels, 10, 7.0, method, 1.0), want) << "method " << method;
            ASSERT_EQ(prepared.iGetNearestIndex(c), want) << "method " << method << " bin " << bin;
        }
    }
}

// vGetPalette copies the table chosen by PaletteType into colors, leaves the palette as it was for
// Auto and unknown types, and keeps the count, which each case presets to 5.
TEST(Palette, GetPaletteBySettings)
{
    ConversionSettings settings;
    settings.vSetDefaults();
    for (int i = 0; i < 16; i++)
        settings.CustomPalette[i] = Color{static_cast<uint8_t>(i), 1, 2, 3};
    struct Case {
        uint32_t type;
        const Color *expected; // null: the palette stays as it was
    } cases[] = {
        {PaletteType::Auto, nullptr},         {PaletteType::Custom, settings.CustomPalette},
        {PaletteType::MSX1, kMSX1Palette},    {PaletteType::MSX2, kMSX2Palette},
        {PaletteType::Grey, kGreyPalette},    {PaletteType::Count, nullptr},
    };
    const Palette before = distinctPalette();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        settings.PaletteType = c.type;
        Palette palette = before;
        palette.count = 5;
        settings.vGetPalette(&palette);
        EXPECT_EQ(memcmp(palette.colors, c.expected ? c.expected : before.colors, sizeof(palette.colors)), 0);
        EXPECT_EQ(palette.count, 5u);
    }
    settings.PaletteType = PaletteType::Grey;
    Palette grey = before;
    settings.vGetPalette(&grey);
    // The grey table has black with alpha 0 in entries 8 to 15.
    for (int i = 8; i < 16; i++)
        EXPECT_TRUE(colorIs(grey.colors[i], 0, 0, 0, 0));
}
