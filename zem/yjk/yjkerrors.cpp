/*
 * Builds the lookup tables the YJK errors read for one DeltaMethod: clamped levels, blue levels,
 * grey component levels, and for each YJK table entry its prepared data (coordinates, CIEDE2000
 * colours with keys and bounds, or brightness). A failed allocation leaves the tables unusable.
 * oGetYJKErrorTables hands out one shared instance under a mutex, vTabulateWhite fills the
 * CIEDE2000 deltas against white once, and vPreparePixel prepares a pixel, with per-level squared
 * differences for RGB and Tessel.
 */
#include "yjkerrors.h"

#include "settings.h"
#include "threadpool.h"
#include "yjkclamp.h"

#include <mutex>
#include <new>

YJKErrorTables::YJKErrorTables(uint32_t deltaMethod)
    : deltaMethod_(deltaMethod), usable_(false), distinctCount_(0), whiteDeltas_(nullptr)
{
    // Indexed by v + 32: v = -5 gives 0 and v = 40 gives 31.
    for (int32_t v = -32; v <= 62; v++)
        levels_.clamp[v + 32] = static_cast<int8_t>(iClampYJK(v, 0, 31));
    // Indexed by n + 93, and integer division truncates toward zero: n = -3 gives 0, n = 6 gives
    // 2, n = 251 gives 63, clamped to 31.
    for (int32_t n = -93; n <= 251; n++)
        levels_.blue[n + 93] = static_cast<int8_t>(iClampYJK((n + 2) / 4, 0, 31));
    for (int32_t v = 0; v < 32; v++) {
        const uint8_t e = ucExpandYJKComponent(v);
        levels_.component[v] = oPrepareColor(Color{e, e, e, 255}, 255.0, DeltaMethod::RGB).v[0];
    }
    // An unknown DeltaMethod gets only the levels and stays unusable.
    if (deltaMethod >= DeltaMethod::Count)
        return;
    if (deltaMethod == DeltaMethod::RGB) {
        usable_ = true;
        return;
    }

    switch (deltaMethod) {
    case DeltaMethod::XYZ:
    case DeltaMethod::LAB:
    case DeltaMethod::Oklab:
        coordinates_.reset(new (std::nothrow) double[static_cast<size_t>(kYJKTableSize) * 3]);
        if (!coordinates_)
            return;
        break;
    case DeltaMethod::CIEDE2000:
        colors_.reset(new (std::nothrow) PreparedColor[kYJKTableSize]);
        keys_.reset(new (std::nothrow) uint16_t[kYJKTableSize]);
        bounds_.reset(new (std::nothrow) CIEDE2000BoundColor[kColorKeys]);
        distinctKeys_.reset(new (std::nothrow) uint16_t[kColorKeys]);
        // On failure usable_ stays false; the unique_ptrs free whatever was made.
        if (!colors_ || !keys_ || !bounds_ || !distinctKeys_)
            return;
        break;
    default:
        brightness_.reset(new (std::nothrow) double[kYJKTableSize]);
        if (!brightness_)
            return;
        break;
    }

    // Clamping makes many entries show the same colour, so each colour is
    // prepared once.
    std::unique_ptr<PreparedColor[]> distinct(new (std::nothrow) PreparedColor[kColorKeys]);
    // The () zero-initialises made, so every key starts unprepared.
    std::unique_ptr<uint8_t[]> made(new (std::nothrow) uint8_t[kColorKeys]());
    if (!distinct || !made)
        return;
    const Color *table = poGetYJKToRGBTable();
    for (int32_t n = 0; n < kYJKTableSize; n++) {
        const Color &c = table[n];
        const int32_t key = iColorKey(c);
        if (!made[key]) {
            distinct[key] = oPrepareColor(c, 255.0, deltaMethod);
            // bounds_ exists only for CIEDE2000; distinctKeys_ then lists each key present once,
            // in table order, with distinctCount_ its length.
            if (bounds_) {
                bounds_[key] = oPrepareCIEDE2000Bound(distinct[key]);
                distinctKeys_[distinctCount_++] = static_cast<uint16_t>(key);
            }
            made[key] = 1;
        }
        const PreparedColor &p = distinct[key];
        // The table filled follows from which array the switch above allocated.
        if (coordinates_) {
            coordinates_[3 * n] = p.v[0];
            coordinates_[3 * n + 1] = p.v[1];
            coordinates_[3 * n + 2] = p.v[2];
        } else if (colors_) {
            colors_[n] = p;
            keys_[n] = static_cast<uint16_t>(key);
        } else {
            brightness_[n] = p.w;
        }
    }
    usable_ = true;
}

YJKErrorTables::~YJKErrorTables()
{
}

namespace {

bool bIsWhite(const Color &c)
{
    return c.R == 255 && c.G == 255 && c.B == 255;
}

} // namespace

void YJKErrorTables::vTabulateWhite() const
{
    if (deltaMethod_ != DeltaMethod::CIEDE2000 || !usable_)
        return;
    // If the allocation fails the lambda still returns normally, so call_once never retries and
    // whiteDeltas_ stays null.
    std::call_once(whiteOnce_, [this] {
        std::unique_ptr<double[]> table(new (std::nothrow) double[kColorKeys]);
        if (!table)
            return;
        const PreparedColor white = oPrepareColor(Color{255, 255, 255, 255}, 255.0, DeltaMethod::CIEDE2000);
        // The delta as the errors measure it: the YJK colour first.
        vParallelFor(distinctCount_, iGetWorkerCount(distinctCount_, 1024), [&](int32_t, int64_t first, int64_t end) {
            for (int64_t n = first; n < end; n++) {
                const CIEDE2000BoundColor &c = bounds_[distinctKeys_[n]];
                table[distinctKeys_[n]] = dGetCIEDE2000WithChroma(c.l, c.a, c.b, c.c, white.v[0], white.v[1],
                                                                  white.v[2], white.w);
            }
        });
        whiteTable_ = std::move(table);
        // The release store publishes the filled table to the acquire load in vPreparePixel.
        whiteDeltas_.store(whiteTable_.get(), std::memory_order_release);
    });
}

void YJKErrorTables::vPreparePixel(const Color &c, YJKPixel *pixel) const
{
    pixel->prepared = oPrepareColor(c, 255.0, deltaMethod_);
    pixel->tabulated = nullptr;
    if (deltaMethod_ == DeltaMethod::CIEDE2000) {
        pixel->bound = oPrepareCIEDE2000Bound(pixel->prepared);
        if (bIsWhite(c))
            pixel->tabulated = whiteDeltas_.load(std::memory_order_acquire);
    }
    if (deltaMethod_ == DeltaMethod::RGB || deltaMethod_ == DeltaMethod::Tessel) {
        // prepared holds G, R, B over 255, in the order the delta sums their
        // squares.
        for (int32_t v = 0; v < 32; v++) {
            // Each level's squared distance from the pixel's G, R and B, so an RGB error can be
            // summed from lookups.
            pixel->green[v] = dSquare(levels_.component[v] - pixel->prepared.v[0]);
            pixel->red[v] = dSquare(levels_.component[v] - pixel->prepared.v[1]);
            pixel->blue[v] = dSquare(levels_.component[v] - pixel->prepared.v[2]);
        }
    }
}

std::shared_ptr<const YJKErrorTables> oGetYJKErrorTables(uint32_t method, uint32_t deltaMethod)
{
    // Non-searching methods and unknown DeltaMethods get no tables.
    if (!bIsYJKSearch(method) || deltaMethod >= DeltaMethod::Count)
        return nullptr;
    static std::mutex lock;
    static std::shared_ptr<const YJKErrorTables> last;
    std::lock_guard<std::mutex> guard(lock);
    if (last && last->iGetDeltaMethod() == deltaMethod)
        return last;
    // The old ones go before the new ones are made, unless a conversion
    // still holds them.
    last.reset();
    std::unique_ptr<YJKErrorTables> made(new (std::nothrow) YJKErrorTables(deltaMethod));
    // On failure last stays null, so the next call builds again.
    if (!made || !made->bIsUsable())
        return nullptr;
    // Turning made into a shared_ptr may allocate and throw bad_alloc; made then still owns the
    // tables and frees them.
    try {
        last = std::move(made);
    } catch (const std::bad_alloc &) {
        // The tables go with made when shared_ptr cannot hold them.
        return nullptr;
    }
    return last;
}
