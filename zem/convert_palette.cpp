#include "converters.h"

#include "ciede2000bound.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <new>

// ---------------------------------------------------------------------------
// Line buffers.

RowPackers::RowPackers(ByteBuffer *even, ByteBuffer *odd, uint32_t packerMode) : even_(nullptr), odd_(nullptr)
{
    if (even) {
        even_ = new Packer(packerMode, 0);
        even_->vReset(even, 8);
    }
    if (odd) {
        odd_ = new Packer(packerMode, 0);
        odd_->vReset(odd, 8);
    }
}

RowPackers::~RowPackers()
{
    vFinish();
}

void RowPackers::vFinish()
{
    if (even_) {
        even_->vFlush();
        delete even_;
        even_ = nullptr;
    }
    if (odd_) {
        odd_->vFlush();
        delete odd_;
        odd_ = nullptr;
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
            std::fill(keys_, keys_ + kSlots, kEmpty);
        else {
            delete[] keys_;
            delete[] values_;
            keys_ = nullptr;
            values_ = nullptr;
        }
    }
    ~ChoiceCache()
    {
        delete[] keys_;
        delete[] values_;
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
    static uint32_t iSlot(uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }
    uint32_t *keys_;
    uint8_t *values_;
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
        int32_t order[PreparedPalette::kMaxEntries];
        for (int32_t i = 0; i < count_; i++) {
            lightness[i] = dGetCIEDE2000LightnessBound(c.v[0], palette_.oGetEntry(i).v[0]);
            int32_t k = i;
            for (; k > 0 && lightness[order[k - 1]] > lightness[i]; k--)
                order[k] = order[k - 1];
            order[k] = i;
        }
        const CIEDE2000BoundColor searched = oPrepareCIEDE2000Bound(c);
        // The least delta is at most upper.
        double upper = DBL_MAX;
        int32_t left[PreparedPalette::kMaxEntries];
        double lower[PreparedPalette::kMaxEntries];
        int32_t n = 0;
        for (int32_t k = 0; k < count_; k++) {
            const int32_t i = order[k];
            // The later entries have larger bounds still.
            if (lightness[i] > upper)
                break;
            if (bIsCIEDE2000Beyond(searched, bounds_[i], upper))
                continue;
            const CIEDE2000Range range = oGetCIEDE2000Range(searched, bounds_[i]);
            if (range.lower > upper)
                continue;
            if (range.upper < upper)
                upper = range.upper;
            left[n] = i;
            lower[n] = range.lower;
            n++;
        }
        int32_t m = 0;
        for (int32_t k = 0; k < n; k++)
            if (!(lower[k] > upper))
                left[m++] = left[k];
        // One entry left is the one whose upper bound is the least: its delta
        // is below every other.
        if (m == 1 && upper < DBL_MAX)
            return left[0];
        double best = DBL_MAX;
        int32_t result = 0;
        for (int32_t k = 0; k < m; k++) {
            const int32_t i = left[k];
            const PreparedColor &e = palette_.oGetEntry(i);
            const double d = dGetCIEDE2000WithChroma(c.v[0], c.v[1], c.v[2], c.w, e.v[0], e.v[1], e.v[2], e.w);
            if (d < best || (d == best && i < result)) {
                best = d;
                result = i;
            }
        }
        return result;
    }

private:
    const PreparedPalette &palette_;
    int32_t count_;
    CIEDE2000BoundColor bounds_[PreparedPalette::kMaxEntries];
};

// The per-pixel frame of the palette-index converter; choose gives the
// palette index of a colour.
template <typename Choose>
void vConvertIndexes(const Image *source, const Palette *palette, int32_t bits, ErrorDiffusion *diffusion,
                     const RowPackers &packers, Image *preview, Choose choose)
{
    for (int32_t y = 0; y < source->height; y++) {
        Packer *packer = bits > 0 ? packers.poGetPacker(y) : nullptr;
        for (int32_t x = 0; x < source->width; x++) {
            Color c = source->oGetPixel(x, y);
            diffusion->vAddError(x, c);
            const int32_t index = choose(c);
            const Color &chosen = palette->colors[index];
            diffusion->vSpreadError(x, c, chosen);
            if (preview)
                preview->vSetPixel(x, y, chosen);
            if (packer)
                packer->vWrite(static_cast<uint32_t>(index), static_cast<uint8_t>(bits));
        }
        diffusion->vNextRow();
    }
}

} // namespace

ColorError oConvertToPaletteIndexes(const Image *source, const Palette *palette, double factor, ByteBuffer *even,
                                    ByteBuffer *odd, uint32_t packerMode, Image *preview, uint32_t deltaMethod,
                                    double brightnessWeight)
{
    if (!source || !palette)
        return ColorError{0.0, 0.0, 0.0};
    // A count past the 16 entries has nothing behind it.
    const uint32_t count = palette->count < 16 ? palette->count : 16;
    const int32_t bits = iGetPaletteIndexBits(count);
    const uint32_t searched = count < (1u << bits) ? count : (1u << bits);

    ErrorDiffusion diffusion(source->width, source->height, source->pixelAspectRatio, factor);
    RowPackers packers(even, odd, packerMode);
    const PreparedPalette prepared(palette->colors, searched, 255.0, deltaMethod, brightnessWeight);

    if (deltaMethod == DeltaMethod::CIEDE2000) {
        ChoiceCache cache;
        const NearestByCIEDE2000 nearest(prepared);
        vConvertIndexes(source, palette, bits, &diffusion, packers, preview, [&](const Color &c) {
            const uint32_t key = ChoiceCache::iKey(c);
            uint8_t index;
            if (!cache.bFind(key, &index)) {
                index = static_cast<uint8_t>(nearest.iFind(prepared.oPrepare(c)));
                cache.vStore(key, index);
            }
            return static_cast<int32_t>(index);
        });
    } else {
        vConvertIndexes(source, palette, bits, &diffusion, packers, preview,
                        [&](const Color &c) { return prepared.iGetNearestIndex(c); });
    }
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
// met on the way. best.bReplaces (index) tells whether candidate index has a
// strictly smaller delta than the best so far, and makes it the best if so.
template <typename Best>
inline void vSearchLevels(int32_t *r, int32_t *g, int32_t *b, Best &best)
{
    int32_t bestR = *r, bestG = *g, bestB = *b;
    for (int32_t R = iMax(*r - 4, 0); R <= iMin(bestR + 4, 7); R++)
        for (int32_t G = iMax(bestG - 4, 0); G <= iMin(bestG + 4, 7); G++)
            for (int32_t B = 0; B < 4; B++)
                if (best.bReplaces(iCandidateIndex(R, G, B))) {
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
    bool bReplaces(int32_t i)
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

// The best so far by CIEDE2000, the candidate the first colour. It keeps the
// best candidate's delta, or only bounds of it while no decision has needed
// more: a candidate's own bounds mostly tell whether its delta is smaller,
// and the two deltas are measured only when they do not.
class SmallestCIEDE2000 {
public:
    SmallestCIEDE2000(const PreparedColor *candidates, const CIEDE2000BoundColor *bounds, const PreparedColor &pixel)
        : candidates_(candidates), bounds_(bounds), pixel_(pixel), pixelBound_(oPrepareCIEDE2000Bound(pixel)),
          index_(-1), low_(DBL_MAX), high_(DBL_MAX), measured_(true)
    {
    }
    bool bReplaces(int32_t i)
    {
        if (dGetCIEDE2000LightnessBound(candidates_[i].v[0], pixel_.v[0]) > high_ ||
            bIsCIEDE2000Beyond(bounds_[i], pixelBound_, high_))
            return false;
        const CIEDE2000Range range = oGetCIEDE2000Range(bounds_[i], pixelBound_);
        if (range.lower > high_)
            return false;
        if (range.upper < low_) {
            vSetBest(i, range.lower, range.upper, false);
            return true;
        }
        if (!measured_) {
            const double best = dDelta(index_);
            vSetBest(index_, best, best, true);
        }
        const double d = dDelta(i);
        if (!(d < high_))
            return false;
        vSetBest(i, d, d, true);
        return true;
    }

private:
    double dDelta(int32_t i) const
    {
        const PreparedColor &k = candidates_[i];
        return dGetCIEDE2000WithChroma(k.v[0], k.v[1], k.v[2], k.w, pixel_.v[0], pixel_.v[1], pixel_.v[2], pixel_.w);
    }
    void vSetBest(int32_t i, double low, double high, bool measured)
    {
        index_ = i;
        low_ = low;
        high_ = high;
        measured_ = measured;
    }

    const PreparedColor *candidates_;
    const CIEDE2000BoundColor *bounds_;
    PreparedColor pixel_;
    CIEDE2000BoundColor pixelBound_;
    int32_t index_; // -1 before the first candidate: the best is then DBL_MAX
    double low_;    // the best delta lies in low_..high_
    double high_;
    bool measured_; // low_ and high_ are the best delta itself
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
            SmallestCIEDE2000 best(prepared_, bounds_, pixel);
            vSearchLevels(r, g, b, best);
        } else {
            SmallestDistance best(prepared_, pixel);
            vSearchLevels(r, g, b, best);
        }
    }

private:
    uint32_t method_;
    PreparedColor prepared_[8 * 8 * 4];
    CIEDE2000BoundColor bounds_[8 * 8 * 4];
};

} // namespace

ColorError oConvertToScreen8(const Image *source, double factor, ByteBuffer *even, ByteBuffer *odd,
                             uint32_t packerMode, Image *preview, uint32_t deltaMethod)
{
    if (!source)
        return ColorError{0.0, 0.0, 0.0};
    ErrorDiffusion diffusion(source->width, source->height, source->pixelAspectRatio, factor);
    RowPackers packers(even, odd, packerMode);
    std::unique_ptr<Screen8Candidates> candidates;
    std::unique_ptr<ChoiceCache> cache;
    if (bSearchesLevels(deltaMethod)) {
        candidates.reset(new Screen8Candidates(deltaMethod));
        cache.reset(new ChoiceCache());
    }

    for (int32_t y = 0; y < source->height; y++) {
        Packer *packer = packers.poGetPacker(y);
        for (int32_t x = 0; x < source->width; x++) {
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
            if (packer)
                packer->vWrite(static_cast<uint32_t>((g << 5) | (r << 2) | b), 8);
        }
        diffusion.vNextRow();
    }
    packers.vFinish();
    return diffusion.oGetColorError();
}
