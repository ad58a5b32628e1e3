#include "palette.h"

#include "error.h"
#include "keptblocks.h"
#include "portable.h"
#include "threadpool.h"
#include "yjk.h"
#include "yjkconverter.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

inline int32_t iBinOfLevels(int32_t r, int32_t g, int32_t b)
{
    return r << 6 | g << 3 | b;
}

inline int32_t iBinOfColor(const Color &color)
{
    return iBinOfLevels(iComponentToLevel(color.R), iComponentToLevel(color.G), iComponentToLevel(color.B));
}

inline int32_t iBinOfEntry(const Color &entry)
{
    return iBinOfLevels(entry.R, entry.G, entry.B);
}

// 512 flags, one per bin, visited in index order.
struct BinSet {
    uint64_t words[kHistogramBins / 64];

    void vAdd(int32_t bin) { words[bin >> 6] |= uint64_t(1) << (bin & 63); }
    void vRemove(int32_t bin) { words[bin >> 6] &= ~(uint64_t(1) << (bin & 63)); }

    template <typename Visit> void vForEach(Visit visit) const
    {
        for (int32_t w = 0; w < kHistogramBins / 64; w++) {
            uint64_t bits = words[w];
            while (bits) {
                visit(w * 64 + iCountTrailingZeros64(bits));
                bits &= bits - 1;
            }
        }
    }
};

// The region of a picture that a palette is built from. Positions outside
// the picture read as opaque black.
struct Region {
    int64_t x0;
    int64_t y0;
    int64_t width;
    int64_t height;
};

Region oGetRegion(const Image *picture, const Rect *rect)
{
    Region region = {0, 0, picture->width, picture->height};
    if (rect) {
        region.x0 = rect->x > 0 ? rect->x : 0;
        region.y0 = rect->y > 0 ? rect->y : 0;
        region.width = rect->width < picture->width ? rect->width : picture->width;
        region.height = rect->height < picture->height ? rect->height : picture->height;
    }
    return region;
}

} // namespace

// The working data of one build: the deltas between level colours, each
// measured once when first asked for (keyed by the ordered pair, since a
// delta is not bitwise symmetric for every method), and the bookkeeping that
// lets the reduction and the refinements visit only what a step changes.
struct PaletteBuild {
    uint32_t method;
    double brightnessWeight;
    double exponent;
    PreparedColor levelColors[kHistogramBins];
    // By ordered pair of bins, 4.5 MB in all: taken from the kept blocks,
    // since fresh pages, faulted in on first use, would cost as much as the
    // build itself (a palette is built for every preview).
    KeptArray<double> raw;    // exponent 1.0
    KeptArray<double> raised; // the build's exponent
    KeptArray<uint8_t> known; // bit 0: raw measured, bit 1: raised

    // The reduction: the used bins in index order. Only bins that were used
    // when it began keep nearest bins. A bin without weight would add
    // exactly +0.0 to any removal cost (its nearest and second are picked
    // only at finite deltas, so its term is a finite difference times 0.0)
    // and has no pixels to move.
    std::vector<int32_t> candidates;
    BinSet nearestOf[kHistogramBins]; // such bins whose nearest is the bin
    BinSet secondOf[kHistogramBins];  // such bins whose second is the bin

    // The refinements: the bins of the saved histogram with weight, in index
    // order, and for the entry being tried, the nearest-entry search over the
    // other entries split at it: the search's state after the entries before
    // it, and the first smallest delta among the entries after it.
    int32_t savedCount;
    int32_t savedBins[kHistogramBins];
    double savedWeights[kHistogramBins];
    int32_t entryBins[kPaletteSize];
    double earlierBest[kHistogramBins];
    int32_t earlierIndex[kHistogramBins];
    double laterBest[kHistogramBins];
    int32_t laterIndex[kHistogramBins];

    PaletteBuild(double exponent, uint32_t method, double brightnessWeight)
        : method(method), brightnessWeight(brightnessWeight), exponent(exponent),
          raw(kHistogramBins * kHistogramBins), raised(kHistogramBins * kHistogramBins),
          known(kHistogramBins * kHistogramBins), savedCount(0)
    {
        if (!raw.get() || !raised.get() || !known.get())
            throw std::bad_alloc();
        memset(known.get(), 0, kHistogramBins * kHistogramBins);
        for (int32_t bin = 0; bin < kHistogramBins; bin++) {
            const uint8_t levels[3] = {static_cast<uint8_t>(bin >> 6 & 7), static_cast<uint8_t>(bin >> 3 & 7),
                                       static_cast<uint8_t>(bin & 7)};
            vPrepareColor(levels, 7.0, method, &levelColors[bin]);
        }
        memset(nearestOf, 0, sizeof(nearestOf));
        memset(secondOf, 0, sizeof(secondOf));
    }

    // dColorDelta (level colour of first, level colour of second, 1.0, 7.0,
    // method, brightnessWeight).
    double dGetRaw(int32_t first, int32_t second)
    {
        const int32_t k = first * kHistogramBins + second;
        if (!(known[k] & 1)) {
            raw[k] = dPreparedColorDelta(levelColors[first], levelColors[second], 1.0, method, brightnessWeight);
            known[k] |= 1;
        }
        return raw[k];
    }

    // The same with the build's exponent.
    double dGetRaised(int32_t first, int32_t second)
    {
        const int32_t k = first * kHistogramBins + second;
        if (!(known[k] & 2)) {
            const double d = dGetRaw(first, second);
            raised[k] = exponent == 1.0 ? d : pow(d, exponent);
            known[k] |= 2;
        }
        return raised[k];
    }

    void vCollectSavedBins(const HistogramBin *saved)
    {
        savedCount = 0;
        for (int32_t bin = 0; bin < kHistogramBins; bin++)
            if (saved[bin].weight != 0.0) {
                savedBins[savedCount] = bin;
                savedWeights[savedCount] = saved[bin].weight;
                savedCount++;
            }
    }

    void vTakeEntries(const Palette &palette)
    {
        for (uint32_t k = 0; k < palette.count; k++)
            entryBins[k] = iBinOfEntry(palette.colors[k]);
    }

    // The first of entries begin..end-1 with the smallest delta to bin, if
    // that is below *best: it goes to *best and *index, which stay as they
    // are otherwise.
    void vFindNearestEntry(int32_t bin, int32_t begin, int32_t end, double *best, int32_t *index)
    {
        for (int32_t k = begin; k < end; k++) {
            const double d = dGetRaw(bin, entryBins[k]);
            if (d < *best) {
                *best = d;
                *index = k;
            }
        }
    }

    // The palette error: for each saved bin, the first entry with the
    // smallest delta (exponent 1.0), then weight times the raised delta to
    // it, summed in bin order.
    double dGetPaletteError(uint32_t count)
    {
        double sum = 0.0;
        for (int32_t s = 0; s < savedCount; s++) {
            const int32_t bin = savedBins[s];
            double best = DBL_MAX;
            int32_t nearest = 0;
            vFindNearestEntry(bin, 0, static_cast<int32_t>(count), &best, &nearest);
            sum += savedWeights[s] * dGetRaised(bin, entryBins[nearest]);
        }
        return sum;
    }

    // Splits the nearest-entry search of every saved bin at entry, so that
    // trying colours for that entry costs one delta per bin. A search that
    // keeps a strictly smaller delta ends, after the entries past entry, on
    // the first of them with their smallest delta if that is below what it
    // held, and on what it held otherwise.
    void vPrepareTrials(int32_t entry, uint32_t count)
    {
        for (int32_t s = 0; s < savedCount; s++) {
            const int32_t bin = savedBins[s];
            double best = DBL_MAX;
            int32_t index = 0;
            vFindNearestEntry(bin, 0, entry, &best, &index);
            earlierBest[s] = best;
            earlierIndex[s] = index;
            best = INFINITY;
            index = kNoBin;
            vFindNearestEntry(bin, entry + 1, static_cast<int32_t>(count), &best, &index);
            laterBest[s] = best;
            laterIndex[s] = index;
        }
    }

    // The palette error with entry set to the level colour of trialBin.
    double dGetTrialError(int32_t entry, int32_t trialBin)
    {
        double sum = 0.0;
        for (int32_t s = 0; s < savedCount; s++) {
            const int32_t bin = savedBins[s];
            const double d = dGetRaw(bin, trialBin);
            double best = earlierBest[s];
            int32_t index = earlierIndex[s];
            if (d < best) {
                best = d;
                index = entry;
            }
            if (laterBest[s] < best)
                index = laterIndex[s];
            sum += savedWeights[s] * dGetRaised(bin, index == entry ? trialBin : entryBins[index]);
        }
        return sum;
    }
};

namespace {

void vAddWeight(Palette *palette, int32_t bin, double amount)
{
    HistogramBin &h = palette->histogram[bin];
    if (h.weight == 0.0) {
        palette->usedBins++;
        h.used = 1;
        h.nearest = kNoBin;
        h.second = kNoBin;
    }
    h.weight += amount;
}

uint8_t *poGetComponent(Color *color, int32_t component)
{
    return component == 0 ? &color->R : (component == 1 ? &color->G : &color->B);
}

// The bin of entry with one component set to level.
int32_t iBinWithLevel(const Color &entry, int32_t component, int32_t level)
{
    return iBinOfLevels(component == 0 ? level : entry.R, component == 1 ? level : entry.G,
                        component == 2 ? level : entry.B);
}

} // namespace

void Palette::vCreateFromImage(const Image *picture, uint32_t wanted, const Rect *rect, double exponent,
                               uint32_t deltaMethod, double brightnessWeight)
{
    this->exponent = exponent;
    count = wanted < 1 ? 1 : (wanted > kPaletteSize ? kPaletteSize : wanted);
    vClearHistogram(histogram);
    usedBins = 0;
    const Region region = oGetRegion(picture, rect);
    for (int64_t y = region.y0; y < region.y0 + region.height; y++)
        for (int64_t x = region.x0; x < region.x0 + region.width; x++)
            vAddWeight(this, iBinOfColor(picture->oGetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y))),
                       1.0);
    vBuildFromHistogram(deltaMethod, brightnessWeight);
}

namespace {

// The weight of what YJK cannot show, for rows first..end-1 of region: each
// group of 4 from the region's left edge (the last may reach past it) is
// converted, and each pixel whose shown colour differs by a delta d that is
// not 0 gives weigh (bin, d), in pixel order.
template <typename Weigh>
void vWeighYJKRows(const Image *picture, const Region &region, int64_t first, int64_t end, YJKConverter &converter,
                   double exponent, uint32_t deltaMethod, double brightnessWeight, Weigh weigh)
{
    for (int64_t y = region.y0 + first; y < region.y0 + end; y++)
        for (int64_t x = region.x0; x < region.x0 + region.width; x += 4) {
            Color pixels[4];
            for (int32_t i = 0; i < 4; i++)
                pixels[i] = picture->oGetPixel(static_cast<int32_t>(x + i), static_cast<int32_t>(y));
            uint8_t bytes[4];
            Color shown[4];
            converter.vConvert(pixels, bytes, shown);
            for (int32_t i = 0; i < 4; i++) {
                const double d = dPreparedColorDelta(oPrepareColor(pixels[i], 255.0, deltaMethod),
                                                     oPrepareColor(shown[i], 255.0, deltaMethod), exponent,
                                                     deltaMethod, brightnessWeight);
                if (d != 0.0)
                    weigh(iBinOfColor(pixels[i]), d);
            }
        }
}

// The rows a worker should have at least: a row of groups costs a YJK
// search each.
constexpr int64_t kYJKRowsPerWorker = 8;

} // namespace

void Palette::vCreateForYJK(const Image *picture, const Rect *rect, uint32_t method, double exponent,
                            double yjkExponent, uint32_t deltaMethod, double brightnessWeight)
{
    this->exponent = exponent;
    count = kPaletteSize;
    vClearHistogram(histogram);
    usedBins = 0;
    const Region region = oGetRegion(picture, rect);
    const int64_t groups = region.width > 0 ? (region.width + 3) / 4 : 0;
    const int64_t rowEntries = groups * 4;
    // Rows of groups in pieces that need nothing from each other, each taken
    // by whichever thread is free.
    int32_t workers = 1;
    if (groups > 0)
        workers = iGetYJKWorkerCount(method, deltaMethod, region.height, kYJKRowsPerWorker);
    // On several workers each pixel's bin and delta are kept, and added to
    // the histogram afterwards in pixel order: the same sums.
    std::unique_ptr<int16_t[]> bins;
    std::unique_ptr<double[]> deltas;
    std::unique_ptr<std::unique_ptr<YJKConverter>[]> converters;
    if (workers > 1) {
        const size_t entries = static_cast<size_t>(rowEntries * region.height);
        bins.reset(new (std::nothrow) int16_t[entries]);
        deltas.reset(new (std::nothrow) double[entries]);
        converters.reset(new (std::nothrow) std::unique_ptr<YJKConverter>[workers]);
        if (!bins || !deltas || !converters)
            workers = 1;
    }
    if (workers <= 1) {
        YJKConverter converter(method, 1, yjkExponent, deltaMethod, brightnessWeight);
        vWeighYJKRows(picture, region, 0, region.height, converter, exponent, deltaMethod, brightnessWeight,
                      [&](int32_t bin, double d) { vAddWeight(this, bin, d); });
    } else {
        for (int32_t w = 0; w < workers; w++)
            converters[w].reset(new YJKConverter(method, 1, yjkExponent, deltaMethod, brightnessWeight));
        vParallelFor(region.height, workers, [&](int32_t worker, int64_t first, int64_t end) {
            // A row's pixels that give no weight end it with bin kNoBin.
            for (int64_t row = first; row < end; row++) {
                int16_t *rowBins = bins.get() + row * rowEntries;
                double *rowDeltas = deltas.get() + row * rowEntries;
                int64_t n = 0;
                vWeighYJKRows(picture, region, row, row + 1, *converters[worker], exponent, deltaMethod,
                              brightnessWeight, [&](int32_t bin, double d) {
                                  rowBins[n] = static_cast<int16_t>(bin);
                                  rowDeltas[n] = d;
                                  n++;
                              });
                if (n < rowEntries)
                    rowBins[n] = kNoBin;
            }
        });
        for (int64_t row = 0; row < region.height; row++) {
            const int16_t *rowBins = bins.get() + row * rowEntries;
            const double *rowDeltas = deltas.get() + row * rowEntries;
            for (int64_t n = 0; n < rowEntries && rowBins[n] != kNoBin; n++)
                vAddWeight(this, rowBins[n], rowDeltas[n]);
        }
    }
    vBuildFromHistogram(deltaMethod, brightnessWeight);
}

void Palette::vBuildFromHistogram(uint32_t deltaMethod, double brightnessWeight)
{
    memcpy(savedHistogram, histogram, sizeof(savedHistogram));
    std::unique_ptr<PaletteBuild> build(new PaletteBuild(exponent, deltaMethod, brightnessWeight));
    vCreatePalette(*build);
    vRefineByDescent(*build);
    vRefineByComponentSearch(*build);
    if (count == 0)
        return;
    for (uint32_t k = 0; k < count; k++) {
        colors[k].R = static_cast<uint8_t>(iLevelToComponent(colors[k].R));
        colors[k].G = static_cast<uint8_t>(iLevelToComponent(colors[k].G));
        colors[k].B = static_cast<uint8_t>(iLevelToComponent(colors[k].B));
    }
    // Nothing past the count may be read as a colour while it holds levels.
    for (uint32_t k = count; k < kPaletteSize; k++)
        colors[k] = colors[k - 1];
}

void Palette::vCreatePalette(PaletteBuild &build)
{
    if (usedBins > count)
        vReduceBins(count, build);
    double weights[kPaletteSize];
    count = 0;
    for (int32_t bin = 0; bin < kHistogramBins; bin++) {
        if (!histogram[bin].used)
            continue;
        if (count == kPaletteSize) {
            vReportError("palettebuilder", "Palette::vCreatePalette", __LINE__, "Error while reducing colors.");
            continue;
        }
        colors[count].R = static_cast<uint8_t>(bin >> 6 & 7);
        colors[count].G = static_cast<uint8_t>(bin >> 3 & 7);
        colors[count].B = static_cast<uint8_t>(bin & 7);
        weights[count] = histogram[bin].weight;
        count++;
    }
    if (count == 0)
        return;
    // Largest weight first; equal weights keep ascending bin order.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (uint32_t k = 0; k + 1 < count; k++)
            if (weights[k + 1] > weights[k]) {
                const Color color = colors[k];
                colors[k] = colors[k + 1];
                colors[k + 1] = color;
                const double weight = weights[k];
                weights[k] = weights[k + 1];
                weights[k + 1] = weight;
                swapped = true;
            }
    }
    for (uint32_t k = count; k < kPaletteSize; k++)
        colors[k] = colors[k - 1];
}

void Palette::vReduceBins(uint32_t wanted, PaletteBuild &build)
{
    build.candidates.clear();
    for (int32_t bin = 0; bin < kHistogramBins; bin++)
        if (histogram[bin].used)
            build.candidates.push_back(bin);
    for (int32_t bin : build.candidates)
        vFindNearestBins(bin, build);

    for (uint32_t removal = wanted; removal < usedBins && !build.candidates.empty(); removal++) {
        size_t position = 0;
        for (size_t i = 1; i < build.candidates.size(); i++)
            if (histogram[build.candidates[i]].error < histogram[build.candidates[position]].error)
                position = i;
        const int32_t removed = build.candidates[position];
        histogram[removed].used = 0;
        build.candidates.erase(build.candidates.begin() + static_cast<std::ptrdiff_t>(position));
        // Only this bin's own fields change when it is searched again, so the
        // set of bins to visit is fixed before the first visit.
        BinSet pointing;
        for (int32_t w = 0; w < kHistogramBins / 64; w++)
            pointing.words[w] = build.nearestOf[removed].words[w] | build.secondOf[removed].words[w];
        pointing.vForEach([&](int32_t bin) { vFindNearestBins(bin, build); });
    }

    for (int32_t bin = 0; bin < kHistogramBins; bin++) {
        HistogramBin &h = histogram[bin];
        if (h.used) {
            h.nearest = kNoBin;
            h.second = kNoBin;
        } else {
            // A bin left out of the search has no weight to give.
            if (h.nearest != kNoBin)
                histogram[h.nearest].weight += h.weight;
            h.weight = 0.0;
        }
    }
}

void Palette::vFindNearestBins(int32_t bin, PaletteBuild &build)
{
    double best1 = DBL_MAX, best2 = DBL_MAX;
    int32_t first = kNoBin, second = kNoBin;
    for (int32_t b : build.candidates) {
        const double d = dGetBinDelta(bin, b, build);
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
    HistogramBin &h = histogram[bin];
    const int32_t old = h.nearest;
    if (h.nearest != kNoBin)
        build.nearestOf[h.nearest].vRemove(bin);
    if (h.second != kNoBin)
        build.secondOf[h.second].vRemove(bin);
    h.nearest = first;
    h.second = second;
    if (first != kNoBin)
        build.nearestOf[first].vAdd(bin);
    if (second != kNoBin)
        build.secondOf[second].vAdd(bin);
    if (old != kNoBin)
        histogram[old].error = dGetBinError(old, build);
    if (first != kNoBin)
        histogram[first].error = dGetBinError(first, build);
}

double Palette::dGetBinError(int32_t bin, PaletteBuild &build)
{
    double sum = 0.0;
    build.nearestOf[bin].vForEach([&](int32_t b) {
        const HistogramBin &h = histogram[b];
        if (h.second != kNoBin)
            sum += fabs(dGetBinDelta(bin, b, build) - dGetBinDelta(h.second, b, build)) * h.weight;
    });
    return sum;
}

double Palette::dGetBinDelta(int32_t binA, int32_t binB, PaletteBuild &build)
{
    return build.dGetRaised(binA, binB);
}

double Palette::dGetPaletteError(PaletteBuild &build)
{
    build.vTakeEntries(*this);
    return build.dGetPaletteError(count);
}

void Palette::vRefineByDescent(PaletteBuild &build)
{
    build.vCollectSavedBins(savedHistogram);
    bool changed = true;
    while (changed) {
        changed = false;
        double e = dGetPaletteError(build);
        if (count == 0)
            return;
        for (uint32_t i = 0; i < count; i++) {
            const int32_t entry = static_cast<int32_t>(i);
            build.vTakeEntries(*this);
            build.vPrepareTrials(entry, count);
            for (int32_t component = 0; component < 3; component++) {
                uint8_t *level = poGetComponent(&colors[i], component);
                const int32_t v = *level;
                const double eDown = v > 0 ? build.dGetTrialError(entry, iBinWithLevel(colors[i], component, v - 1))
                                           : DBL_MAX;
                const double eUp = v < 7 ? build.dGetTrialError(entry, iBinWithLevel(colors[i], component, v + 1))
                                         : DBL_MAX;
                if (!(e > eUp || e > eDown))
                    continue;
                const int32_t to = eDown > eUp ? v + 1 : v - 1;
                // Only errors beyond the largest double can point past the
                // last level; such a move is not made.
                if (to < 0 || to > 7)
                    continue;
                changed = true;
                *level = static_cast<uint8_t>(to);
                e = to > v ? eUp : eDown;
                build.entryBins[i] = iBinOfEntry(colors[i]);
            }
        }
    }
}

void Palette::vRefineByComponentSearch(PaletteBuild &build)
{
    build.vCollectSavedBins(savedHistogram);
    for (uint32_t i = 0; i < count; i++) {
        const int32_t entry = static_cast<int32_t>(i);
        build.vTakeEntries(*this);
        build.vPrepareTrials(entry, count);
        for (int32_t component = 0; component < 3; component++) {
            int32_t bestLevel = 0;
            double best = build.dGetTrialError(entry, iBinWithLevel(colors[i], component, 0));
            for (int32_t level = 1; level < 8; level++) {
                const double e = build.dGetTrialError(entry, iBinWithLevel(colors[i], component, level));
                if (e < best) {
                    best = e;
                    bestLevel = level;
                }
            }
            *poGetComponent(&colors[i], component) = static_cast<uint8_t>(bestLevel);
            build.entryBins[i] = iBinOfEntry(colors[i]);
        }
    }
}
