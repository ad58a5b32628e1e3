#include "converters.h"

#include "boundednearest.h"
#include "ciede2000bound.h"
#include "hash.h"
#include "portable.h"
#include "preparedpalette.h"
#include "wavefront.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <new>

// ---------------------------------------------------------------------------
// Line buffers.

RowPackers::RowPackers(ByteBuffer *even, ByteBuffer *odd, uint32_t packerMode)
{
    if (even) {
        even_.reset(new Packer(packerMode, 0));
        even_->vReset(even, 8);
    }
    if (odd) {
        odd_.reset(new Packer(packerMode, 0));
        odd_->vReset(odd, 8);
    }
}

RowPackers::~RowPackers()
{
    vFinish();
}

void RowPackers::vPackRows(const uint8_t *codes, int32_t width, int32_t height, int32_t bits) const
{
    for (int32_t y = 0; y < height; y++) {
        Packer *packer = poGetPacker(y);
        if (!packer)
            continue;
        const uint8_t *rowCodes = codes + static_cast<int64_t>(y) * width;
        for (int32_t x = 0; x < width; x++)
            packer->vWrite(rowCodes[x], static_cast<uint8_t>(bits));
    }
}

void RowPackers::vFinish()
{
    if (even_) {
        even_->vFlush();
        even_.reset();
    }
    if (odd_) {
        odd_->vFlush();
        odd_.reset();
    }
}

// ---------------------------------------------------------------------------
// Shared by the converters of this file.

namespace {

// What a converter chooses for a pixel depends on its R, G and B alone. For
// the slow methods a small direct-mapped cache of the colours met so far
// spares the search for a colour that comes again, giving the very choice
// the search gave. Without storage (out of memory) it finds nothing.
class ChoiceCache {
public:
    static constexpr uint32_t kSlotBits = 15;
    static constexpr uint32_t kSlots = 1u << kSlotBits;
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu; // never a 24-bit colour

    ChoiceCache() : keys_(new (std::nothrow) uint32_t[kSlots]), values_(new (std::nothrow) uint8_t[kSlots])
    {
        if (keys_ && values_)
            std::fill(keys_.get(), keys_.get() + kSlots, kEmpty);
        else {
            keys_.reset();
            values_.reset();
        }
    }
    ChoiceCache(const ChoiceCache &) = delete;
    ChoiceCache &operator=(const ChoiceCache &) = delete;

    static uint32_t iKey(const Color &c) { return static_cast<uint32_t>(c.R) << 16 | c.G << 8 | c.B; }

    bool bFind(uint32_t key, uint8_t *value) const
    {
        if (!keys_)
            return false;
        const uint32_t slot = iSlot(key);
        if (keys_[slot] != key)
            return false;
        *value = values_[slot];
        return true;
    }
    void vStore(uint32_t key, uint8_t value)
    {
        if (!keys_)
            return;
        const uint32_t slot = iSlot(key);
        keys_[slot] = key;
        values_[slot] = value;
    }

private:
    static uint32_t iSlot(uint32_t key) { return iHashSlot(key, kSlotBits); }
    std::unique_ptr<uint32_t[]> keys_;
    std::unique_ptr<uint8_t[]> values_;
};

} // namespace

// ---------------------------------------------------------------------------
// Palette indexes.

int32_t iGetPaletteIndexBits(uint32_t count)
{
    int32_t bits = 0;
    while (count > 1) {
        count /= 2;
        bits++;
    }
    return bits;
}

namespace {

// The nearest entry by CIEDE2000, the searched colour first. The nearest is
// the entry of least delta, the lowest index among equal deltas, whatever
// order the entries are looked at in. Taken by rising lightness bound, the
// first entries give an upper bound of the least delta that rules out most
// of the others by their lower bounds alone; only the entries that are left
// with overlapping bounds have their deltas measured.
class NearestByCIEDE2000 {
public:
    explicit NearestByCIEDE2000(const PreparedPalette &palette)
        : palette_(palette), count_(static_cast<int32_t>(palette.iGetCount()))
    {
        for (int32_t i = 0; i < count_; i++)
            bounds_[i] = oPrepareCIEDE2000Bound(palette.oGetEntry(i));
    }

    int32_t iFind(const PreparedColor &c) const
    {
        double lightness[PreparedPalette::kMaxEntries];
        for (int32_t i = 0; i < count_; i++)
            lightness[i] = dGetCIEDE2000LightnessBound(c.v[0], palette_.oGetEntry(i).v[0]);
        Candidates candidates{*this, c, oPrepareCIEDE2000Bound(c)};
        BoundedNearest<Candidates> nearest(candidates);
        vOfferByRisingBound(nearest, lightness, count_);
        return nearest.bFound() ? nearest.iGetNearest() : 0;
    }

private:
    struct Candidates {
        static constexpr bool kRanges = true;
        const NearestByCIEDE2000 &palette;
        const PreparedColor &c;
        CIEDE2000BoundColor searched;
        bool bBeyond(int32_t i, double limit) const
        {
            return bIsCIEDE2000Beyond(searched, palette.bounds_[i], limit);
        }
        CIEDE2000Range oRange(int32_t i) const { return oGetCIEDE2000Range(searched, palette.bounds_[i]); }
        double dDelta(int32_t i) const
        {
            const PreparedColor &e = palette.palette_.oGetEntry(i);
            return dGetCIEDE2000WithChroma(c.v[0], c.v[1], c.v[2], c.w, e.v[0], e.v[1], e.v[2], e.w);
        }
        static bool bWinsTie(int32_t i, int32_t k) { return i < k; }
        static double dLimit(double best) { return best; }
    };

    const PreparedPalette &palette_;
    int32_t count_;
    CIEDE2000BoundColor bounds_[PreparedPalette::kMaxEntries];
};

// One row of the palette-index converter; choose gives the palette index
// of a colour. On the one thread the indexes go straight to the row's
// packer, on a wavefront into codes (one byte a pixel, packed in row order
// once every row is done).
template <typename Row, typename Choose>
inline void vConvertIndexRow(Row &row, const Image *source, const Palette *palette, int32_t bits,
                             const RowPackers &packers, uint8_t *codes, Image *preview, Choose &choose)
{
    const int32_t y = row.y;
    ErrorDiffusion &diffusion = row.diffusion;
    Packer *packer = Row::kOneThread && bits > 0 ? packers.poGetPacker(y) : nullptr;
    uint8_t *rowCodes = codes ? codes + static_cast<int64_t>(y) * source->width : nullptr;
    for (int32_t x = row.iColumn(); x < source->width; x++) {
        if (!row.bGoOn(x, x + 3))
            return;
        Color c = source->oGetPixel(x, y);
        diffusion.vAddError(x, c);
        const int32_t index = choose(c);
        const Color &chosen = palette->colors[index];
        diffusion.vSpreadError(x, c, chosen);
        if (preview)
            preview->vSetPixel(x, y, chosen);
        if constexpr (Row::kOneThread) {
            if (packer)
                packer->vWrite(static_cast<uint32_t>(index), static_cast<uint8_t>(bits));
        } else if (rowCodes) {
            rowCodes[x] = static_cast<uint8_t>(index);
        }
        row.vDone(x + 1);
    }
}

// The pixels a worker should have at least, so that waking it pays.
constexpr int64_t kPixelsPerWorker = 8192;

// How many workers convert source: one unless slow says the choices are
// costly and the picture is large enough to share.
int32_t iGetConverterWorkers(const Image *source, bool slow)
{
    if (!slow)
        return 1;
    const int64_t pixels = static_cast<int64_t>(source->width) * source->height;
    // Rows, not pixels, are shared out.
    const int32_t workers = iGetWorkerCount(pixels, kPixelsPerWorker);
    return workers < source->height / 2 ? workers : (source->height / 2 > 1 ? source->height / 2 : 1);
}

// One byte a pixel for the codes of a wavefront that packs, or null when
// nothing is packed (or there is no memory: then workers is set to 1).
std::unique_ptr<uint8_t[]> poMakeCodes(const Image *source, bool packs, int32_t *workers)
{
    if (*workers <= 1 || !packs)
        return nullptr;
    std::unique_ptr<uint8_t[]> codes(
        new (std::nothrow) uint8_t[static_cast<size_t>(source->width) * static_cast<size_t>(source->height)]);
    if (!codes)
        *workers = 1;
    return codes;
}

// One ChoiceCache for each worker.
std::unique_ptr<std::unique_ptr<ChoiceCache>[]> poMakeCaches(int32_t workers)
{
    std::unique_ptr<std::unique_ptr<ChoiceCache>[]> caches(new std::unique_ptr<ChoiceCache>[workers]);
    for (int32_t w = 0; w < workers; w++)
        caches[w].reset(new ChoiceCache());
    return caches;
}

} // namespace

ColorError oConvertToPaletteIndexes(const Image *source, const Palette *palette, double factor, ByteBuffer *even,
                                    ByteBuffer *odd, uint32_t packerMode, Image *preview, uint32_t deltaMethod,
                                    double brightnessWeight)
{
    if (!source || !palette)
        return ColorError{0.0, 0.0, 0.0};
    // A count past the 16 entries has nothing behind it.
    const uint32_t count = palette->count < kPaletteSize ? palette->count : kPaletteSize;
    const int32_t bits = iGetPaletteIndexBits(count);
    const uint32_t searched = count < (1u << bits) ? count : (1u << bits);

    ErrorDiffusion diffusion(source->width, source->height, source->pixelAspectRatio, factor);
    RowPackers packers(even, odd, packerMode);
    const PreparedPalette prepared(palette->colors, searched, 255.0, deltaMethod, brightnessWeight);
    int32_t workers = iGetConverterWorkers(source, deltaMethod == DeltaMethod::CIEDE2000);
    const std::unique_ptr<uint8_t[]> codes = poMakeCodes(source, bits > 0 && (even || odd), &workers);

    if (deltaMethod == DeltaMethod::CIEDE2000) {
        const auto caches = poMakeCaches(workers);
        const NearestByCIEDE2000 nearest(prepared);
        vConvertRows(diffusion, workers, false, [&](auto &row, int32_t worker) {
            ChoiceCache &cache = *caches[worker];
            auto choose = [&](const Color &c) {
                const uint32_t key = ChoiceCache::iKey(c);
                uint8_t index;
                if (!cache.bFind(key, &index)) {
                    index = static_cast<uint8_t>(nearest.iFind(prepared.oPrepare(c)));
                    cache.vStore(key, index);
                }
                return static_cast<int32_t>(index);
            };
            vConvertIndexRow(row, source, palette, bits, packers, codes.get(), preview, choose);
        });
    } else {
        auto choose = [&](const Color &c) { return prepared.iGetNearestIndex(c); };
        vConvertRows(diffusion, workers, false, [&](auto &row, int32_t) {
            vConvertIndexRow(row, source, palette, bits, packers, codes.get(), preview, choose);
        });
    }
    if (codes)
        packers.vPackRows(codes.get(), source->width, source->height, bits);
    packers.vFinish();
    return diffusion.oGetColorError();
}

// ---------------------------------------------------------------------------
// Screen 8.

namespace {

inline bool bSearchesLevels(uint32_t method)
{
    return method == DeltaMethod::XYZ || method == DeltaMethod::LAB || method == DeltaMethod::CIEDE2000 ||
           method == DeltaMethod::Oklab;
}

inline int32_t iCandidateIndex(int32_t r, int32_t g, int32_t b)
{
    return (r * 8 + g) * 4 + b;
}

inline Color oScreen8Color(int32_t r, int32_t g, int32_t b)
{
    return Color{static_cast<uint8_t>(iLevelToComponent(r)), static_cast<uint8_t>(iLevelToComponent(g)),
                 static_cast<uint8_t>(iGetScreen8BlueComponent(b)), 255};
}

inline int32_t iMax(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

inline int32_t iMin(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

// The levels of screen 8 searched around the nearest ones. The window
// follows the best levels found so far: R's upper end and both ends of G
// move with them, so which candidates are measured depends on the deltas
// met on the way. best.bOffer (index) tells whether candidate index has a
// strictly smaller delta than the best so far, and makes it the best if so.
template <typename Best>
inline void vSearchLevels(int32_t *r, int32_t *g, int32_t *b, Best &best)
{
    int32_t bestR = *r, bestG = *g, bestB = *b;
    for (int32_t R = iMax(*r - 4, 0); R <= iMin(bestR + 4, 7); R++)
        for (int32_t G = iMax(bestG - 4, 0); G <= iMin(bestG + 4, 7); G++)
            for (int32_t B = 0; B < 4; B++)
                if (best.bOffer(iCandidateIndex(R, G, B))) {
                    bestR = R;
                    bestG = G;
                    bestB = B;
                }
    *r = bestR;
    *g = bestG;
    *b = bestB;
}

// The best so far by a sum of squared coordinate differences.
class SmallestDistance {
public:
    SmallestDistance(const PreparedColor *candidates, const PreparedColor &pixel)
        : candidates_(candidates), pixel_(pixel), best_(DBL_MAX)
    {
    }
    bool bOffer(int32_t i)
    {
        const double d = dGetPreparedSquaredDistance(candidates_[i], pixel_);
        if (!(d < best_))
            return false;
        best_ = d;
        return true;
    }

private:
    const PreparedColor *candidates_;
    PreparedColor pixel_;
    double best_;
};

// The candidates of screen 8 by CIEDE2000, the candidate the first colour,
// in the order the window offers them: of equal deltas the first offered
// stays the best.
struct Screen8CIEDE2000Candidates {
    static constexpr bool kRanges = true;
    const PreparedColor *candidates;
    const CIEDE2000BoundColor *bounds;
    const PreparedColor &pixel;
    CIEDE2000BoundColor pixelBound;
    bool bBeyond(int32_t i, double limit) const
    {
        return dGetCIEDE2000LightnessBound(candidates[i].v[0], pixel.v[0]) > limit ||
               bIsCIEDE2000Beyond(bounds[i], pixelBound, limit);
    }
    CIEDE2000Range oRange(int32_t i) const { return oGetCIEDE2000Range(bounds[i], pixelBound); }
    double dDelta(int32_t i) const
    {
        const PreparedColor &k = candidates[i];
        return dGetCIEDE2000WithChroma(k.v[0], k.v[1], k.v[2], k.w, pixel.v[0], pixel.v[1], pixel.v[2], pixel.w);
    }
    static bool bWinsTie(int32_t, int32_t) { return false; }
    static double dLimit(double best) { return best; }
};

// The 256 colours of screen 8 prepared for one of the searching methods.
class Screen8Candidates {
public:
    explicit Screen8Candidates(uint32_t method) : method_(method)
    {
        for (int32_t r = 0; r < 8; r++)
            for (int32_t g = 0; g < 8; g++)
                for (int32_t b = 0; b < 4; b++) {
                    const int32_t i = iCandidateIndex(r, g, b);
                    prepared_[i] = oPrepareColor(oScreen8Color(r, g, b), 255.0, method);
                    if (method == DeltaMethod::CIEDE2000)
                        bounds_[i] = oPrepareCIEDE2000Bound(prepared_[i]);
                }
    }

    // Searches from the plain levels in r, g and b and leaves the levels
    // found there.
    void vSearch(const Color &c, int32_t *r, int32_t *g, int32_t *b) const
    {
        const PreparedColor pixel = oPrepareColor(c, 255.0, method_);
        if (method_ == DeltaMethod::CIEDE2000) {
            Screen8CIEDE2000Candidates candidates{prepared_, bounds_, pixel, oPrepareCIEDE2000Bound(pixel)};
            BoundedNearest<Screen8CIEDE2000Candidates> best(candidates);
            vSearchLevels(r, g, b, best);
        } else {
            vSearchByDistance(pixel, r, g, b);
        }
    }

private:
    // Kept out of line: inlined into the converter beside the CIEDE2000
    // search its loop ran some 5% slower.
    ZEM_NOINLINE void vSearchByDistance(const PreparedColor &pixel, int32_t *r, int32_t *g, int32_t *b) const
    {
        SmallestDistance best(prepared_, pixel);
        vSearchLevels(r, g, b, best);
    }

    uint32_t method_;
    PreparedColor prepared_[8 * 8 * 4];
    CIEDE2000BoundColor bounds_[8 * 8 * 4];
};

} // namespace

namespace {

// One row of screen 8; candidates and cache are null for "RGB" and
// "Tessel". On the one thread the bytes go straight to the row's packer, on
// a wavefront into codes.
template <typename Row>
inline void vConvertScreen8Row(Row &row, const Image *source, const RowPackers &packers, uint8_t *codes,
                               Image *preview, const Screen8Candidates *candidates, ChoiceCache *cache)
{
    const int32_t y = row.y;
    ErrorDiffusion &diffusion = row.diffusion;
    Packer *packer = Row::kOneThread ? packers.poGetPacker(y) : nullptr;
    uint8_t *rowCodes = codes ? codes + static_cast<int64_t>(y) * source->width : nullptr;
    for (int32_t x = row.iColumn(); x < source->width; x++) {
        if (!row.bGoOn(x, x + 3))
            return;
        Color c = source->oGetPixel(x, y);
        diffusion.vAddError(x, c);
        int32_t r = iComponentToLevel(c.R);
        int32_t g = iComponentToLevel(c.G);
        int32_t b = iGetScreen8BlueLevel(c.B);
        if (candidates) {
            const uint32_t key = ChoiceCache::iKey(c);
            uint8_t levels;
            if (!cache->bFind(key, &levels)) {
                candidates->vSearch(c, &r, &g, &b);
                levels = static_cast<uint8_t>((g << 5) | (r << 2) | b);
                cache->vStore(key, levels);
            }
            g = levels >> 5;
            r = (levels >> 2) & 7;
            b = levels & 3;
        }
        const Color chosen = oScreen8Color(r, g, b);
        diffusion.vSpreadError(x, c, chosen);
        if (preview)
            preview->vSetPixel(x, y, chosen);
        // G, R and B of 3, 3 and 2 bits fill one byte: written at once,
        // they give the same bits.
        const uint32_t byte = static_cast<uint32_t>((g << 5) | (r << 2) | b);
        if constexpr (Row::kOneThread) {
            if (packer)
                packer->vWrite(byte, 8);
        } else if (rowCodes) {
            rowCodes[x] = static_cast<uint8_t>(byte);
        }
        row.vDone(x + 1);
    }
}

} // namespace

ColorError oConvertToScreen8(const Image *source, double factor, ByteBuffer *even, ByteBuffer *odd,
                             uint32_t packerMode, Image *preview, uint32_t deltaMethod)
{
    if (!source)
        return ColorError{0.0, 0.0, 0.0};
    ErrorDiffusion diffusion(source->width, source->height, source->pixelAspectRatio, factor);
    RowPackers packers(even, odd, packerMode);
    std::unique_ptr<Screen8Candidates> candidates;
    const bool searches = bSearchesLevels(deltaMethod);
    // With the error diffused, the colours of the cheaper searches spread
    // over more of each worker's cache than one thread's, and a row waits
    // on the row above for longer than its choices take: only CIEDE2000
    // gains from more threads there.
    const bool shared = searches && (factor == 0.0 || deltaMethod == DeltaMethod::CIEDE2000);
    int32_t workers = iGetConverterWorkers(source, shared);
    const std::unique_ptr<uint8_t[]> codes = poMakeCodes(source, even || odd, &workers);
    std::unique_ptr<std::unique_ptr<ChoiceCache>[]> caches;
    if (searches) {
        candidates.reset(new Screen8Candidates(deltaMethod));
        caches = poMakeCaches(workers);
    }

    vConvertRows(diffusion, workers, false, [&](auto &row, int32_t worker) {
        vConvertScreen8Row(row, source, packers, codes.get(), preview, candidates.get(),
                           caches ? caches[worker].get() : nullptr);
    });
    if (codes)
        packers.vPackRows(codes.get(), source->width, source->height, 8);
    packers.vFinish();
    return diffusion.oGetColorError();
}
