#include "color.h"
#include "palette.h"
#include "test_support.h"
#include "yjk.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Palette building written out step by step with the literal dColorDelta for
// every delta and no shortcut of any kind: what the fast builder must match
// bit for bit.
class ReferenceBuilder {
public:
    uint32_t count;
    Color colors[16];
    double exponent;
    uint32_t usedBins;
    HistogramBin histogram[kHistogramBins];
    HistogramBin saved[kHistogramBins];
    uint32_t method;
    double brightnessWeight;

    explicit ReferenceBuilder(const Palette &start)
        : count(start.count), exponent(start.exponent), usedBins(start.usedBins), method(0),
          brightnessWeight(0.0)
    {
        memcpy(colors, start.colors, sizeof(colors));
        vClearHistogram(histogram);
        vClearHistogram(saved);
    }

    // The arguments, a cleared histogram and the region.
    void vStart(const Image &picture, const Rect *rect, double exp, uint32_t deltaMethod, double weight, int32_t *x0,
                int32_t *y0, int32_t *w, int32_t *h)
    {
        exponent = exp;
        method = deltaMethod;
        brightnessWeight = weight;
        vClearHistogram(histogram);
        usedBins = 0;
        *x0 = 0;
        *y0 = 0;
        *w = picture.width;
        *h = picture.height;
        if (rect) {
            *x0 = rect->x > 0 ? rect->x : 0;
            *y0 = rect->y > 0 ? rect->y : 0;
            *w = rect->width < picture.width ? rect->width : picture.width;
            *h = rect->height < picture.height ? rect->height : picture.height;
        }
    }

    void vFromImage(const Image &picture, uint32_t wanted, const Rect *rect, double exp, uint32_t deltaMethod,
                    double weight)
    {
        int32_t x0, y0, w, h;
        vStart(picture, rect, exp, deltaMethod, weight, &x0, &y0, &w, &h);
        count = wanted < 1 ? 1 : (wanted > 16 ? 16 : wanted);
        for (int32_t y = y0; y < y0 + h; y++)
            for (int32_t x = x0; x < x0 + w; x++)
                vAddWeight(iBinOf(picture.oGetPixel(x, y)), 1.0);
        vFinish();
    }

    void vForYJK(const Image &picture, const Rect *rect, uint32_t yjkMethod, double exp, double yjkExponent,
                 uint32_t deltaMethod, double weight)
    {
        int32_t x0, y0, w, h;
        vStart(picture, rect, exp, deltaMethod, weight, &x0, &y0, &w, &h);
        count = 16;
        for (int32_t y = y0; y < y0 + h; y++)
            for (int32_t x = x0; x < x0 + w; x += 4) {
                Color pixels[4], shown[4];
                uint8_t bytes[4];
                for (int i = 0; i < 4; i++)
                    pixels[i] = picture.oGetPixel(x + i, y);
                vConvertRGBToYJK(pixels, bytes, shown, yjkMethod, 1, yjkExponent, deltaMethod, weight);
                for (int i = 0; i < 4; i++) {
                    const double d = dColorDelta(&pixels[i].R, &shown[i].R, exponent, 255.0, method, weight);
                    if (d != 0.0)
                        vAddWeight(iBinOf(pixels[i]), d);
                }
            }
        vFinish();
    }

    void vAddWeight(int bin, double amount)
    {
        if (histogram[bin].weight == 0.0) {
            usedBins++;
            histogram[bin].used = 1;
            histogram[bin].nearest = kNoBin;
            histogram[bin].second = kNoBin;
        }
        histogram[bin].weight += amount;
    }

    static int iBinOf(const Color &c)
    {
        return ((c.R * 7 + 127) / 255) << 6 | ((c.G * 7 + 127) / 255) << 3 | (c.B * 7 + 127) / 255;
    }

    void vFinish()
    {
        memcpy(saved, histogram, sizeof(saved));
        vCreatePalette();
        vRefineByDescent();
        vRefineByComponentSearch();
        if (count == 0)
            return;
        for (uint32_t k = 0; k < count; k++) {
            colors[k].R = static_cast<uint8_t>((colors[k].R * 255 + 3) / 7);
            colors[k].G = static_cast<uint8_t>((colors[k].G * 255 + 3) / 7);
            colors[k].B = static_cast<uint8_t>((colors[k].B * 255 + 3) / 7);
        }
        for (uint32_t k = count; k < 16; k++)
            colors[k] = colors[k - 1];
    }

private:
    static void vLevels(int bin, uint8_t out[3])
    {
        out[0] = static_cast<uint8_t>(bin >> 6 & 7);
        out[1] = static_cast<uint8_t>(bin >> 3 & 7);
        out[2] = static_cast<uint8_t>(bin & 7);
    }

    double dBinDelta(int a, int b) const
    {
        uint8_t ca[3], cb[3];
        vLevels(a, ca);
        vLevels(b, cb);
        return dColorDelta(ca, cb, exponent, 7.0, method, brightnessWeight);
    }

    // The bins left become the entries in bin order (each keeping the A of
    // the entry it lands in), then go largest weight first, equal weights
    // staying in bin order: a stable sort by falling weight.
    void vCreatePalette()
    {
        if (usedBins > count)
            vReduceBins(count);
        struct Entry {
            Color color;
            double weight;
        };
        std::vector<Entry> entries;
        for (int i = 0; i < kHistogramBins; i++)
            if (histogram[i].used && entries.size() < 16) {
                Entry e = {colors[entries.size()], histogram[i].weight};
                uint8_t levels[3];
                vLevels(i, levels);
                e.color.R = levels[0];
                e.color.G = levels[1];
                e.color.B = levels[2];
                entries.push_back(e);
            }
        count = static_cast<uint32_t>(entries.size());
        if (count == 0)
            return;
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.weight > b.weight; });
        for (uint32_t k = 0; k < count; k++)
            colors[k] = entries[k].color;
        for (uint32_t k = count; k < 16; k++)
            colors[k] = colors[k - 1];
    }

    void vReduceBins(uint32_t wanted)
    {
        for (int bin = 0; bin < kHistogramBins; bin++)
            vFindNearestBins(bin);
        for (uint32_t n = 0; n < usedBins - wanted; n++) {
            int removed = kNoBin;
            for (int bin = 0; bin < kHistogramBins; bin++)
                if (histogram[bin].used && (removed == kNoBin || histogram[bin].error < histogram[removed].error))
                    removed = bin;
            if (removed == kNoBin)
                break;
            histogram[removed].used = 0;
            for (int bin = 0; bin < kHistogramBins; bin++)
                if (histogram[bin].nearest == removed || histogram[bin].second == removed)
                    vFindNearestBins(bin);
        }
        for (int bin = 0; bin < kHistogramBins; bin++) {
            if (histogram[bin].used) {
                histogram[bin].nearest = histogram[bin].second = kNoBin;
            } else {
                if (histogram[bin].nearest != kNoBin)
                    histogram[histogram[bin].nearest].weight += histogram[bin].weight;
                histogram[bin].weight = 0.0;
            }
        }
    }

    void vFindNearestBins(int bin)
    {
        double best1 = DBL_MAX, best2 = DBL_MAX;
        int first = kNoBin, second = kNoBin;
        for (int b = 0; b < kHistogramBins; b++) {
            if (!histogram[b].used)
                continue;
            const double d = dBinDelta(bin, b);
            if (d <= best1) {
                second = first;
                best2 = best1;
                first = b;
                best1 = d;
            } else if (d <= best2) {
                second = b;
                best2 = d;
            }
        }
        const int old = histogram[bin].nearest;
        histogram[bin].nearest = first;
        histogram[bin].second = second;
        if (old != kNoBin)
            histogram[old].error = dBinError(old);
        if (first != kNoBin)
            histogram[first].error = dBinError(first);
    }

    double dBinError(int target) const
    {
        double sum = 0.0;
        for (int b = 0; b < kHistogramBins; b++)
            if (histogram[b].nearest == target && histogram[b].second != kNoBin)
                sum += fabs(dBinDelta(target, b) - dBinDelta(histogram[b].second, b)) * histogram[b].weight;
        return sum;
    }

    double dPaletteError() const
    {
        double sum = 0.0;
        for (int bin = 0; bin < kHistogramBins; bin++) {
            if (saved[bin].weight == 0.0)
                continue;
            uint8_t levels[3];
            vLevels(bin, levels);
            double best = DBL_MAX;
            uint32_t n = 0;
            for (uint32_t i = 0; i < count; i++) {
                const double d = dColorDelta(levels, &colors[i].R, 1.0, 7.0, method, brightnessWeight);
                if (d < best) {
                    best = d;
                    n = i;
                }
            }
            sum += saved[bin].weight * dColorDelta(levels, &colors[n].R, exponent, 7.0, method, brightnessWeight);
        }
        return sum;
    }

    static uint8_t *pcComponent(Color &c, int k) { return k == 0 ? &c.R : (k == 1 ? &c.G : &c.B); }

    void vRefineByDescent()
    {
        bool changed = true;
        while (changed) {
            changed = false;
            double e = dPaletteError();
            if (count == 0)
                return;
            for (uint32_t i = 0; i < count; i++)
                for (int k = 0; k < 3; k++) {
                    uint8_t *level = pcComponent(colors[i], k);
                    const int v = *level;
                    double eDown = DBL_MAX, eUp = DBL_MAX;
                    if (v > 0) {
                        *level = static_cast<uint8_t>(v - 1);
                        eDown = dPaletteError();
                    }
                    if (v < 7) {
                        *level = static_cast<uint8_t>(v + 1);
                        eUp = dPaletteError();
                    }
                    *level = static_cast<uint8_t>(v);
                    if (e > eUp || e > eDown) {
                        const int to = eDown > eUp ? v + 1 : v - 1;
                        if (to < 0 || to > 7)
                            continue; // errors past the largest double
                        changed = true;
                        *level = static_cast<uint8_t>(to);
                        e = to > v ? eUp : eDown;
                    }
                }
        }
    }

    void vRefineByComponentSearch()
    {
        for (uint32_t i = 0; i < count; i++)
            for (int k = 0; k < 3; k++) {
                uint8_t *level = pcComponent(colors[i], k);
                int bestLevel = 0;
                double best = 0.0;
                for (int l = 0; l < 8; l++) {
                    *level = static_cast<uint8_t>(l);
                    const double e = dPaletteError();
                    if (l == 0 || e < best) {
                        best = e;
                        bestLevel = l;
                    }
                }
                *level = static_cast<uint8_t>(bestLevel);
            }
    }
};

bool bSameBits(double a, double b)
{
    return memcmp(&a, &b, sizeof(double)) == 0;
}

bool bSameBin(const HistogramBin &a, const HistogramBin &b)
{
    return a.used == b.used && bSameBits(a.weight, b.weight) && bSameBits(a.error, b.error) &&
           a.nearest == b.nearest && a.second == b.second;
}

// Everything a caller or a later build could see is the same. Bins that never
// held weight may keep no nearest bins in the fast builder: they give nothing
// to any cost.
void vExpectSameBuild(const Palette &fast, const ReferenceBuilder &reference)
{
    ASSERT_EQ(fast.count, reference.count);
    for (int k = 0; k < 16; k++)
        ASSERT_EQ(memcmp(&fast.colors[k], &reference.colors[k], sizeof(Color)), 0)
            << "entry " << k << ": " << int(fast.colors[k].R) << " " << int(fast.colors[k].G) << " "
            << int(fast.colors[k].B) << " against " << int(reference.colors[k].R) << " "
            << int(reference.colors[k].G) << " " << int(reference.colors[k].B);
    ASSERT_EQ(fast.usedBins, reference.usedBins);
    ASSERT_TRUE(bSameBits(fast.exponent, reference.exponent));
    for (int bin = 0; bin < kHistogramBins; bin++) {
        const HistogramBin &f = fast.histogram[bin], &r = reference.histogram[bin];
        ASSERT_TRUE(bSameBin(fast.savedHistogram[bin], reference.saved[bin])) << "saved bin " << bin;
        ASSERT_EQ(f.used, r.used) << "bin " << bin;
        ASSERT_TRUE(bSameBits(f.weight, r.weight)) << "bin " << bin;
        ASSERT_TRUE(bSameBits(f.error, r.error)) << "bin " << bin << ": " << f.error << " against " << r.error;
        if (reference.saved[bin].used) {
            ASSERT_EQ(f.nearest, r.nearest) << "bin " << bin;
            ASSERT_EQ(f.second, r.second) << "bin " << bin;
        }
    }
}

// A picture holding each colour the given number of times, row by row.
struct Patch {
    Color color;
    int32_t pixels;
};

Image *poMakePatchImage(const std::vector<Patch> &patches, int32_t width = 16)
{
    int32_t total = 0;
    for (const Patch &p : patches)
        total += p.pixels;
    const int32_t height = (total + width - 1) / width;
    Image *image = new Image(width, height > 0 ? height : 1, 3, 0, 1.0);
    int32_t n = 0;
    for (const Patch &p : patches)
        for (int32_t i = 0; i < p.pixels; i++, n++)
            image->vSetPixel(n % width, n / width, p.color);
    // Positions past the last patch stay black: callers count them in or
    // leave them out with a rectangle.
    return image;
}

Color oLevelColor(int r, int g, int b)
{
    return Color{static_cast<uint8_t>(iLevelToComponent(r)), static_cast<uint8_t>(iLevelToComponent(g)),
                 static_cast<uint8_t>(iLevelToComponent(b)), 255};
}

void vCompareBuild(const Image &picture, uint32_t wanted, const Rect *rect, double exponent, uint32_t method,
                   double brightnessWeight)
{
    Palette fast;
    fast.colors[3] = Color{9, 8, 7, 6}; // kept when nothing is found
    std::unique_ptr<ReferenceBuilder> reference(new ReferenceBuilder(fast));
    fast.vCreateFromImage(&picture, wanted, rect, exponent, method, brightnessWeight);
    reference->vFromImage(picture, wanted, rect, exponent, method, brightnessWeight);
    vExpectSameBuild(fast, *reference);
}

std::string sMethodName(uint32_t method)
{
    return method < DeltaMethod::Count ? DeltaMethod::kTexts[method] : "unknown method";
}

} // namespace

// The worked cases: one colour, fewer colours than wanted, ordering ties.
TEST(PaletteBuilder, FewColoursAreTakenAsTheyAre)
{
    {
        std::unique_ptr<Image> flat(poMakePatchImage({{Color{200, 30, 30, 255}, 64}}));
        Palette palette;
        palette.vCreateFromImage(flat.get(), 16, nullptr, 1.0, DeltaMethod::RGB, 1.0);
        EXPECT_EQ(palette.count, 1u);
        EXPECT_EQ(palette.usedBins, 1u);
        EXPECT_EQ(palette.histogram[5 << 6 | 1 << 3 | 1].weight, 64.0);
        for (int k = 0; k < 16; k++)
            EXPECT_TRUE(colorIs(palette.colors[k], 182, 36, 36, 0)) << "entry " << k;
        palette.vSetColorCount(16);
        for (int k = 0; k < 16; k++)
            EXPECT_TRUE(colorIs(palette.colors[k], 182, 36, 36, 0)) << "entry " << k;
    }
    // By pixel count, largest first; equal counts in bin order (red level,
    // then green, then blue): blue (bin 7) before grey (bin 73), green (bin
    // 56) before red (bin 448).
    struct Case {
        uint32_t wanted;
        uint32_t method;
    } cases[] = {{16, DeltaMethod::RGB}, {4, DeltaMethod::CIEDE2000}, {4, DeltaMethod::Oklab}};
    std::unique_ptr<Image> four(poMakePatchImage(
        {{Color{255, 0, 0, 255}, 3}, {Color{0, 0, 255, 255}, 5}, {Color{0, 255, 0, 255}, 3}, {Color{40, 30, 36, 255}, 5}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(sMethodName(c.method));
        Palette palette;
        palette.vCreateFromImage(four.get(), c.wanted, nullptr, 2.0, c.method, 1.0);
        ASSERT_EQ(palette.count, 4u);
        EXPECT_TRUE(colorIs(palette.colors[0], 0, 0, 255, 0));
        EXPECT_TRUE(colorIs(palette.colors[1], 36, 36, 36, 0));
        EXPECT_TRUE(colorIs(palette.colors[2], 0, 255, 0, 0));
        EXPECT_TRUE(colorIs(palette.colors[3], 255, 0, 0, 0));
        for (int k = 4; k < 16; k++)
            EXPECT_TRUE(colorIs(palette.colors[k], 255, 0, 0, 0)) << "entry " << k;
    }
}

// Three weights, each shared by several bins: the order is by pixel count,
// largest first, and within a count by bin index (R << 6 | G << 3 | B of the
// levels). The bins and their counts:
//   (0,0,1) = 1: 2   (0,2,0) = 16: 3   (1,0,0) = 64: 2
//   (2,2,2) = 146: 3   (5,0,5) = 325: 1   (7,7,7) = 511: 3
// give 16, 146, 511 (count 3), then 1, 64 (count 2), then 325 (count 1);
// levels 0, 1, 2, 5, 7 show as 0, 36, 73, 182, 255.
TEST(PaletteBuilder, EqualCountsKeepBinOrder)
{
    std::unique_ptr<Image> picture(poMakePatchImage({{oLevelColor(0, 0, 1), 2},
                                                     {oLevelColor(0, 2, 0), 3},
                                                     {oLevelColor(1, 0, 0), 2},
                                                     {oLevelColor(2, 2, 2), 3},
                                                     {oLevelColor(5, 0, 5), 1},
                                                     {oLevelColor(7, 7, 7), 3}},
                                                    14));
    const int want[6][3] = {{0, 73, 0}, {73, 73, 73}, {255, 255, 255}, {0, 0, 36}, {36, 0, 0}, {182, 0, 182}};
    for (uint32_t method : {DeltaMethod::RGB, DeltaMethod::CIEDE2000}) {
        SCOPED_TRACE(sMethodName(method));
        Palette palette;
        palette.vCreateFromImage(picture.get(), 16, nullptr, 1.0, method, 1.0);
        ASSERT_EQ(palette.count, 6u);
        for (int k = 0; k < 16; k++) {
            const int *w = want[k < 6 ? k : 5];
            EXPECT_TRUE(colorIs(palette.colors[k], w[0], w[1], w[2], 0)) << "entry " << k;
        }
    }
}

// With one bin too many, the bin that costs least to send to its nearest
// other bin goes, and its pixels go with it to that bin.
TEST(PaletteBuilder, OneBinTooManyMergesTheCheapest)
{
    std::vector<Patch> patches;
    // 16 colours far apart, 10 pixels each, in ascending bin order.
    const int spread[16][3] = {{0, 0, 0}, {0, 0, 7}, {0, 4, 2}, {0, 7, 0}, {0, 7, 7}, {2, 2, 5}, {2, 6, 3},
                               {3, 0, 4}, {4, 4, 4}, {4, 7, 1}, {5, 2, 0}, {5, 5, 7}, {7, 0, 0}, {7, 0, 7},
                               {7, 3, 3}, {7, 7, 7}};
    for (const auto &c : spread)
        patches.push_back({oLevelColor(c[0], c[1], c[2]), 10});
    // One pixel next to (4, 4, 4).
    patches.push_back({oLevelColor(4, 4, 3), 1});
    std::unique_ptr<Image> picture(poMakePatchImage(patches, 23));
    for (uint32_t method = 0; method < DeltaMethod::Count; method++) {
        SCOPED_TRACE(sMethodName(method));
        Palette palette;
        palette.vCreateFromImage(picture.get(), 16, nullptr, 1.0, method, 1.0);
        ASSERT_EQ(palette.count, 16u);
        EXPECT_EQ(palette.usedBins, 17u);
        // (4, 4, 4) now holds 11 pixels and comes first; the rest keep bin
        // order.
        EXPECT_TRUE(colorIs(palette.colors[0], 146, 146, 146, 0));
        int k = 1;
        for (const auto &c : spread) {
            if (c[0] == 4 && c[1] == 4 && c[2] == 4)
                continue;
            const Color want = oLevelColor(c[0], c[1], c[2]);
            EXPECT_TRUE(colorIs(palette.colors[k], want.R, want.G, want.B, 0)) << "entry " << k;
            k++;
        }
        EXPECT_EQ(palette.histogram[4 << 6 | 4 << 3 | 4].weight, 11.0);
        EXPECT_EQ(palette.histogram[4 << 6 | 4 << 3 | 3].weight, 0.0);
        EXPECT_EQ(palette.histogram[4 << 6 | 4 << 3 | 3].used, 0);
    }
}

// The histogram covers the placed rectangle only, and reads dithered pixels.
TEST(PaletteBuilder, RegionAndOrderedDither)
{
    // A white picture with black margins: columns 4..15 of 20 are white.
    Image picture(20, 4, 3, 0, 1.0);
    for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 4; x < 16; x++)
            picture.vSetPixel(x, y, Color{255, 255, 255, 255});
    const Color white = {255, 255, 255, 0}, black = {0, 0, 0, 0};
    struct Case {
        const char *what;
        Rect rect;
        bool whole;
        uint32_t count;
        Color first, second;
    } cases[] = {
        {"placed rectangle", {4, 0, 12, 4}, false, 1, white, white},
        {"whole picture: 48 white, 32 black", {0, 0, 0, 0}, true, 2, white, black},
        {"a negative corner counts from 0, the size is held to the picture's", {-3, -2, 50, 50}, false, 2, white,
         black},
        {"past the picture reads black: 16 white, 32 black", {12, 0, 12, 4}, false, 2, black, white},
        {"no width", {4, 0, 0, 4}, false, 0, white, white},
        {"negative height", {4, 0, 12, -4}, false, 0, white, white},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Palette palette;
        if (c.count == 0)
            palette.colors[0] = Color{1, 2, 3, 4};
        palette.vCreateFromImage(&picture, 16, c.whole ? nullptr : &c.rect, 1.0, DeltaMethod::RGB, 1.0);
        ASSERT_EQ(palette.count, c.count);
        if (c.count == 0) {
            // Nothing found: the entries stay as they were until the caller
            // sets the count.
            EXPECT_TRUE(colorIs(palette.colors[0], 1, 2, 3, 4));
            palette.vSetColorCount(16);
            for (int k = 0; k < 16; k++)
                EXPECT_TRUE(colorIs(palette.colors[k], 1, 2, 3, 4));
            continue;
        }
        EXPECT_EQ(memcmp(&palette.colors[0], &c.first, sizeof(Color)), 0);
        for (int k = 1; k < 16; k++)
            EXPECT_EQ(memcmp(&palette.colors[k], &c.second, sizeof(Color)), 0) << "entry " << k;
    }

    // Grey 135 is level 4; the 2x2 dither (-13, 0, 6, -6) takes a quarter of
    // it down to 122, level 3.
    Image grey(8, 8, 3, 0, 1.0);
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 8; x++)
            grey.vSetPixel(x, y, Color{135, 135, 135, 255});
    Palette plain;
    plain.vCreateFromImage(&grey, 16, nullptr, 1.0, DeltaMethod::RGB, 1.0);
    EXPECT_EQ(plain.count, 1u);
    grey.vSetDithering(DitheringMode::Bayer2x2, 0.1, 0.0, 1.0);
    Palette dithered;
    dithered.vCreateFromImage(&grey, 16, nullptr, 1.0, DeltaMethod::RGB, 1.0);
    ASSERT_EQ(dithered.count, 2u);
    EXPECT_EQ(dithered.savedHistogram[3 << 6 | 3 << 3 | 3].weight, 16.0);
    EXPECT_EQ(dithered.savedHistogram[4 << 6 | 4 << 3 | 4].weight, 48.0);
    EXPECT_TRUE(colorIs(dithered.colors[0], 146, 146, 146, 0));
    EXPECT_TRUE(colorIs(dithered.colors[1], 109, 109, 109, 0));
}

// The wanted count is held to 1..16, so no more than 16 entries are ever
// collected and nothing is reported.
TEST(PaletteBuilder, WantedCountIsHeld)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(48, 36, 5));
    struct Case {
        uint32_t wanted;
        uint32_t count;
    } cases[] = {{0, 1}, {1, 1}, {40, 16}, {0xFFFFFFFFu, 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted);
        Palette palette;
        testing::internal::CaptureStderr();
        palette.vCreateFromImage(photo.get(), c.wanted, nullptr, 1.0, DeltaMethod::RGB, 1.0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(palette.count, c.count);
        Palette same;
        same.vCreateFromImage(photo.get(), c.count, nullptr, 1.0, DeltaMethod::RGB, 1.0);
        EXPECT_EQ(memcmp(palette.colors, same.colors, sizeof(palette.colors)), 0);
    }
}

// The comparisons with the literal steps, one test per method.
class PaletteBuilderByMethod : public testing::TestWithParam<uint32_t> {};

// Photo-like pictures, plain and dithered, with exponent 1.0 and another one:
// the fast builder gives the literal steps' palette.
TEST_P(PaletteBuilderByMethod, PhotosMatchTheLiteralSteps)
{
    const uint32_t method = GetParam();
    struct Picture {
        int32_t width, height;
        uint32_t seed;
        uint32_t dither;
        uint32_t wanted;
    } pictures[] = {{36, 28, 2, DitheringMode::None, 16}, {30, 24, 9, DitheringMode::Bayer4x4, 4}};
    for (const Picture &p : pictures) {
        std::unique_ptr<Image> photo(poMakePhotoLikeImage(p.width, p.height, p.seed));
        photo->vSetDithering(p.dither, 0.1, 0.0, 1.0);
        const Rect placed = {2, 1, p.width - 4, p.height - 2};
        for (double exponent : {1.0, 2.5}) {
            SCOPED_TRACE("exponent " + std::to_string(exponent) + " seed " + std::to_string(p.seed));
            vCompareBuild(*photo, p.wanted, &placed, exponent, method, 0.7);
        }
    }
}

// Small histograms on a coarse lattice with equal counts, so that deltas,
// removal costs, weights and refinement errors tie often: every tie rule of
// the literal steps decides the same way in the fast builder.
TEST_P(PaletteBuilderByMethod, TiesMatchTheLiteralSteps)
{
    const uint32_t method = GetParam();
    std::mt19937 random(11);
    for (int trial = 0; trial < 12; trial++) {
        std::uniform_int_distribution<int> lattice(0, 3), pixels(1, 2), howMany(2, 24), wantedCount(1, 8);
        const int colours = howMany(random);
        std::vector<Patch> patches;
        for (int i = 0; i < colours; i++) {
            // Levels 1, 3, 5, 7 or grey steps: equal offsets in every direction.
            const int step = trial % 3 == 0 ? 2 : 1;
            const int r = 1 + step * lattice(random), g = 1 + step * lattice(random), b = 1 + step * lattice(random);
            patches.push_back({oLevelColor(r > 7 ? 7 : r, g > 7 ? 7 : g, b > 7 ? 7 : b), pixels(random)});
        }
        std::unique_ptr<Image> picture(poMakePatchImage(patches, 8));
        const uint32_t wanted = static_cast<uint32_t>(wantedCount(random));
        for (double exponent : {1.0, 0.5}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " exponent " + std::to_string(exponent));
            vCompareBuild(*picture, wanted, nullptr, exponent, method, trial % 2 ? 1.0 : 0.0);
        }
    }

    // Two pairs at equal distance: removal costs and the nearest bins tie.
    std::unique_ptr<Image> pairs(poMakePatchImage({{oLevelColor(2, 0, 0), 2},
                                                   {oLevelColor(4, 0, 0), 2},
                                                   {oLevelColor(0, 2, 0), 2},
                                                   {oLevelColor(0, 4, 0), 2}},
                                                  8));
    for (uint32_t wanted : {1u, 2u, 3u}) {
        SCOPED_TRACE("wanted " + std::to_string(wanted));
        vCompareBuild(*pairs, wanted, nullptr, 1.0, method, 1.0);
    }
}

// The screen 10 palette weights each pixel by how badly YJK shows it; the
// groups of 4 count from the region's left edge, the last one reaching past
// it into the black outside the picture.
TEST_P(PaletteBuilderByMethod, ScreenTenMatchesTheLiteralSteps)
{
    const uint32_t method = GetParam();
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(34, 20, 6));
    photo->vSetDithering(DitheringMode::Bayer2x2, 0.1, 0.0, 1.0);
    struct Case {
        uint32_t yjkMethod;
        double exponent, yjkExponent;
        Rect rect;
    } cases[] = {{RGB2YJKMethod::AreaSearch, 1.0, 1.0, {3, 1, 30, 18}},
                 {RGB2YJKMethod::Standard, 2.0, 1.0, {0, 0, 34, 20}},
                 {RGB2YJKMethod::GradientDescent, 1.0, 1.5, {1, 2, 33, 17}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(RGB2YJKMethod::kTexts[c.yjkMethod]) + " exponent " + std::to_string(c.exponent) +
                     " YJK exponent " + std::to_string(c.yjkExponent));
        Palette fast;
        std::unique_ptr<ReferenceBuilder> reference(new ReferenceBuilder(fast));
        fast.vCreateForYJK(photo.get(), &c.rect, c.yjkMethod, c.exponent, c.yjkExponent, method, 0.8);
        reference->vForYJK(*photo, &c.rect, c.yjkMethod, c.exponent, c.yjkExponent, method, 0.8);
        vExpectSameBuild(fast, *reference);
        EXPECT_EQ(fast.count, 16u);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, PaletteBuilderByMethod, testing::Range(0u, uint32_t(DeltaMethod::Count)),
                         [](const testing::TestParamInfo<uint32_t> &info) {
                             return std::string(DeltaMethod::kTexts[info.param]);
                         });

// Exponents where raised deltas overflow or a colour's delta to itself is
// infinite, a NaN exponent, and a method whose deltas are all 0: the fast
// builder still decides as the literal steps do, and a level never leaves
// 0..7.
TEST(PaletteBuilder, DegenerateDeltasMatchTheLiteralSteps)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(20, 16, 4));
    // Dark colours only: the deltas from the bright bins without weight
    // overflow long before those between the dark ones do.
    std::vector<Patch> patches;
    for (int i = 0; i < 12; i++)
        patches.push_back({oLevelColor(i % 3, i / 3 % 2, i / 6), 1 + i % 4});
    std::unique_ptr<Image> dark(poMakePatchImage(patches, 6));
    struct Case {
        const Image *picture;
        uint32_t method;
        double exponent;
    } cases[] = {{photo.get(), DeltaMethod::LAB, 300.0},   {photo.get(), DeltaMethod::CIEDE2000, 200.0},
                 {photo.get(), DeltaMethod::RGB, -1.0},    {photo.get(), DeltaMethod::Tessel, 0.0},
                 {photo.get(), DeltaMethod::Count, 1.0},   {photo.get(), DeltaMethod::Oklab, NAN},
                 {photo.get(), DeltaMethod::LAB, 49.0},    {dark.get(), DeltaMethod::LAB, 80.0},
                 {dark.get(), DeltaMethod::CIEDE2000, 90.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(sMethodName(c.method) + " exponent " + std::to_string(c.exponent) +
                     (c.picture == dark.get() ? " dark" : " photo"));
        vCompareBuild(*c.picture, 4, nullptr, c.exponent, c.method, 1.0);
        Palette palette;
        palette.vCreateFromImage(c.picture, 4, nullptr, c.exponent, c.method, 1.0);
        for (int k = 0; k < 16; k++)
            for (uint8_t v : {palette.colors[k].R, palette.colors[k].G, palette.colors[k].B})
                EXPECT_EQ(iLevelToComponent(iComponentToLevel(v)), v);
    }
}

TEST(PaletteBuilder, ScreenTenGoesToWhatYJKCannotShow)
{
    // Black, which YJK shows exactly, adds nothing: the palette is left as it
    // was with count 0.
    Image black(16, 4, 3, 0, 1.0);
    Palette none;
    none.colors[0] = Color{5, 6, 7, 0};
    none.vCreateForYJK(&black, nullptr, RGB2YJKMethod::AreaSearch, 1.0, 1.0, DeltaMethod::RGB, 1.0);
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.usedBins, 0u);
    EXPECT_TRUE(colorIs(none.colors[0], 5, 6, 7, 0));
    none.vSetColorCount(16);
    for (int k = 0; k < 16; k++)
        EXPECT_TRUE(colorIs(none.colors[k], 5, 6, 7, 0));

    // One red pixel in each group of dark green: YJK shares its chrominance
    // over the group, so the red pixels weigh most, and the green ones, shown
    // well, weigh little or nothing.
    Image mixed(16, 4, 3, 0, 1.0);
    for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 16; x++)
            mixed.vSetPixel(x, y, x % 4 == 1 ? Color{255, 0, 0, 255} : Color{0, 73, 0, 255});
    for (uint32_t method = 0; method < DeltaMethod::Count; method++) {
        SCOPED_TRACE(sMethodName(method));
        Palette palette;
        palette.vCreateForYJK(&mixed, nullptr, RGB2YJKMethod::AreaSearch, 1.0, 1.0, method, 1.0);
        ASSERT_GE(palette.count, 1u);
        EXPECT_TRUE(colorIs(palette.colors[0], 255, 0, 0, 0));
        const HistogramBin &red = palette.savedHistogram[7 << 6];
        const HistogramBin &green = palette.savedHistogram[2 << 3];
        EXPECT_GT(red.weight, green.weight);
    }
}

// A palette can be built again: nothing of the previous build leaks in.
TEST(PaletteBuilder, BuildingAgainStartsAfresh)
{
    std::unique_ptr<Image> first(poMakePhotoLikeImage(32, 24, 1));
    std::unique_ptr<Image> second(poMakePhotoLikeImage(32, 24, 8));
    Palette reused;
    reused.vCreateFromImage(first.get(), 16, nullptr, 1.0, DeltaMethod::LAB, 1.0);
    reused.vCreateFromImage(second.get(), 5, nullptr, 1.5, DeltaMethod::Tessel, 0.5);
    Palette fresh;
    fresh.vCreateFromImage(second.get(), 5, nullptr, 1.5, DeltaMethod::Tessel, 0.5);
    EXPECT_EQ(memcmp(reused.colors, fresh.colors, sizeof(fresh.colors)), 0);
    EXPECT_EQ(reused.count, fresh.count);
    for (int bin = 0; bin < kHistogramBins; bin++)
        ASSERT_TRUE(bSameBin(reused.histogram[bin], fresh.histogram[bin])) << "bin " << bin;
}
