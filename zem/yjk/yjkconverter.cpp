/*
 * Converts groups of four pixels to YJK bytes, sending the searching methods through a YJKCache of
 * measured errors and shared error tables, and every other case through vConvertRGBToYJK. The
 * constructors and vSetArguments store the arguments, drop tables of another DeltaMethod, and let
 * vMakeCache build or update the cache, which is forgotten whenever the arguments change. vConvert
 * orders the pixels, estimates a start, loads each pixel into the cache and picks an error type by
 * DeltaMethod for bSearchFast. bSearchFast runs the gradient descent, the block search or the cell
 * window search. The group is then rendered, and the pixels' errors are read back from the cells
 * where the search measured them.
 */
#include "yjkconverter.h"

#include "ciede2000bound.h"
#include "settings.h"
#include "yjkblocks.h"
#include "yjkcache.h"
#include "yjkcells.h"
#include "yjkraising.h"
#include "yjksearch.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The fast path relies on an exponent that keeps distinct errors apart (see
// kYJKRaisingBand); others are measured plainly.
constexpr double kFastExponentLow = 1e-3;
constexpr double kFastExponentHigh = 1e3;

// The descent's bounds with the costly method: the lightness bound, then
// the tight one; a measured error is its own bound.
template <typename Error>
struct DescentBound {
    // Stage 0 uses the cheap dBound, stage 1 the tight dTightBound.
    static constexpr int32_t kStages = 2;
    const YJKCache &e;
    const Error &error;
    double operator()(int32_t i, int32_t y, int32_t j, int32_t k, int32_t stage) const
    {
        const uint32_t entry = static_cast<uint32_t>(iYJKTableIndex(y, j, k));
        const YJKMeasured &m = e.oGetMemo(i, entry);
        // A memo is valid only when its stamp matches the slot's current memo stamp and it holds
        // this very table entry; its value is then a measured error, so it serves as an exact
        // bound.
        if (m.stamp == e.memoStamp[e.iSlot(i)] && m.entry == entry)
            return m.value;
        const double b = stage == 0 ? error.dBound(i, y, j, k) : error.dTightBound(i, y, j, k);
        if (e.exponent == 1.0)
            return b;
        // The memo holds errors passed through dApplyExponent, so with another exponent the bound
        // is raised with dRaiseLowerBound to be compared with them.
        return dRaiseLowerBound(b, e.exponent);
    }
};

// True when the cells of the (J, K) found hold the pixels' errors.
template <typename Error>
bool bSearchFast(YJKCache &e, const Error &error, uint32_t method, const int32_t *order, const int32_t *estimate,
                 int32_t estimateJ, int32_t estimateK, int32_t *y, int32_t *j, int32_t *k)
{
    if (method == RGB2YJKMethod::GradientDescent) {
        if constexpr (Error::kBounded) {
            // Measured errors are kept: the passes and the conversions of a
            // group come back to the same candidates.
            vDescendYJK(
                y, j, k, e.yStep,
                [&](int32_t i, int32_t yy, int32_t jj, int32_t kk) {
                    const uint32_t entry = static_cast<uint32_t>(iYJKTableIndex(yy, jj, kk));
                    YJKMeasured &m = e.oGetMemo(i, entry);
                    // A memo with an older stamp or another entry is overwritten, so a new stamp
                    // for the slot drops all its memos without clearing them.
                    if (m.stamp != e.memoStamp[e.iSlot(i)] || m.entry != entry) {
                        m.entry = entry;
                        m.stamp = e.memoStamp[e.iSlot(i)];
                        m.value = dApplyExponent(error.dDelta(i, yy, jj, kk), e.exponent);
                    }
                    return m.value;
                },
                DescentBound<Error>{e, error});
        } else {
            vDescendYJK(y, j, k, e.yStep, [&](int32_t i, int32_t yy, int32_t jj, int32_t kk) {
                return dApplyExponent(error.dDelta(i, yy, jj, kk), e.exponent);
            });
        }
        // The descent leaves the cells unfilled, so false keeps vConvert from reading deltas out
        // of them.
        return false;
    }
    const YJKSearchRanges w =
        oGetYJKSearchRanges(estimate, estimateJ, estimateK, method == RGB2YJKMethod::BruteForce, e.yStep);
    if constexpr (!Error::kBounded) {
        // Errors without bounds use the block search for AreaSearch; it also leaves the cells
        // unfilled.
        if (method == RGB2YJKMethod::AreaSearch) {
            vSearchBlocks(e, error, w, estimateJ, estimateK, y, j, k);
            return false;
        }
    }
    return bSearchCells(e, error, w, estimateJ, estimateK, order, y, j, k);
}

// Compares bit patterns, so a NaN argument counts as unchanged against the same NaN, while 0.0 and
// -0.0 count as different.
bool bSameBits(double a, double b)
{
    return memcmp(&a, &b, sizeof(a)) == 0;
}

} // namespace

YJKConverter::YJKConverter(uint32_t method, uint8_t screen10, double exponent, uint32_t deltaMethod,
                           double brightnessWeight)
    : YJKConverter(oGetYJKErrorTables(method, deltaMethod), method, screen10, exponent, deltaMethod,
                   brightnessWeight)
{
}

YJKConverter::YJKConverter(std::shared_ptr<const YJKErrorTables> tables, uint32_t method, uint8_t screen10,
                           double exponent, uint32_t deltaMethod, double brightnessWeight)
    : method_(method), screen10_(screen10), exponent_(exponent), deltaMethod_(deltaMethod),
      brightnessWeight_(brightnessWeight), tables_(std::move(tables))
{
    // Tables of another DeltaMethod are dropped so they are never read; the cache is then not made
    // and every conversion goes the plain way.
    if (tables_ && tables_->iGetDeltaMethod() != deltaMethod)
        tables_.reset();
    vMakeCache();
    if (cache_)
        cache_->vForget();
}

YJKConverter::~YJKConverter()
{
}

void YJKConverter::vMakeCache()
{
    if (!bIsYJKSearch(method_) || !tables_)
        return;
    if (!cache_) {
        // On failure cache_ stays null, bIsFast is false and vConvert converts plainly.
        cache_.reset(new (std::nothrow) YJKCache());
        if (!cache_)
            return;
    }
    // Raised errors are kept in the cells, so the unraised CIEDE2000 error for vConvert's deltas
    // needs its own array; without it deltas stay NaN.
    if (deltaMethod_ == DeltaMethod::CIEDE2000 && exponent_ != 1.0 && !cache_->cellDeltas)
        cache_->cellDeltas.reset(new (std::nothrow) double[static_cast<size_t>(YJKCache::kSlots) * YJKCache::kCells]);
    if (deltaMethod_ == DeltaMethod::CIEDE2000 && !cache_->cellBounds)
        cache_->cellBounds.reset(new (std::nothrow)
                                     double[static_cast<size_t>(YJKCache::kSlots) * YJKCache::kCells *
                                            YJKCache::kKeptBounds]);
    cache_->deltaMethod = deltaMethod_;
    cache_->exponent = exponent_;
    cache_->brightnessWeight = brightnessWeight_;
    // With screen10 only every second Y is tried.
    cache_->yStep = screen10_ ? 2 : 1;
}

void YJKConverter::vSetArguments(uint32_t method, uint8_t screen10, double exponent, uint32_t deltaMethod,
                                 double brightnessWeight)
{
    // Compared before the members are overwritten; only a real change makes the cache forget.
    const bool same = method == method_ && screen10 == screen10_ && bSameBits(exponent, exponent_) &&
                      deltaMethod == deltaMethod_ && bSameBits(brightnessWeight, brightnessWeight_);
    method_ = method;
    screen10_ = screen10;
    exponent_ = exponent;
    deltaMethod_ = deltaMethod;
    brightnessWeight_ = brightnessWeight;
    // Tables are fetched again only for a searching method whose tables are missing or of another
    // DeltaMethod.
    if (bIsYJKSearch(method) && (!tables_ || tables_->iGetDeltaMethod() != deltaMethod))
        tables_ = oGetYJKErrorTables(method, deltaMethod);
    if (!same && cache_)
        cache_->vForget();
    // Called last, so the cache gets the new exponent, yStep and DeltaMethod, and is made if the
    // method now searches.
    vMakeCache();
}

bool YJKConverter::bIsFast() const
{
    // The fast path relies on errors that are finite or infinite numbers at
    // least 0 and on an exponent that keeps distinct errors apart.
    return cache_ && tables_ && tables_->iGetDeltaMethod() == deltaMethod_ && deltaMethod_ < DeltaMethod::Count &&
           std::isfinite(brightnessWeight_) &&
           (exponent_ == 1.0 || (exponent_ >= kFastExponentLow && exponent_ <= kFastExponentHigh));
}

void YJKConverter::vConvert(const Color *pixels, uint8_t *bytes, Color *rendered, int32_t settled, double *deltas)
{
    // NaN first, so every path that measures nothing leaves NaN.
    if (deltas)
        for (int32_t i = 0; i < 4; i++)
            deltas[i] = NAN;
    if (!bIsYJKSearch(method_) || !bIsFast()) {
        vConvertRGBToYJK(pixels, bytes, rendered, method_, screen10_, exponent_, deltaMethod_, brightnessWeight_);
        return;
    }
    // The settled pixels first, then the others from the last.
    int32_t order[4];
    int32_t n = 0;
    for (int32_t i = 0; i < 4 && i < settled; i++)
        order[n++] = i;
    // For settled = 2 the order is {0, 1, 3, 2}; for settled = 0 or less it is {3, 2, 1, 0}.
    for (int32_t i = 3; n < 4; i--)
        order[n++] = i;

    int32_t y[4], j, k;
    vEstimateYJKStart(pixels, method_, screen10_, y, &j, &k);
    // Kept apart because y, j and k are overwritten by BruteForce's zeros and by the search.
    const int32_t estimate[4] = {y[0], y[1], y[2], y[3]};
    const int32_t estimateJ = j, estimateK = k;
    // Nothing improves on the start only when every total is at least the
    // largest double; brute force then keeps zeros.
    if (method_ == RGB2YJKMethod::BruteForce) {
        y[0] = y[1] = y[2] = y[3] = 0;
        j = k = 0;
    }
    YJKCache &e = *cache_;
    const YJKErrorTables &t = *tables_;
    // Must come before the search: the errors read each pixel from the cache.
    for (int32_t i = 0; i < 4; i++)
        e.vSetPixel(i, pixels[i], t);
    bool measured;
    switch (deltaMethod_) {
    case DeltaMethod::RGB:
        measured = bSearchFast(e, YJKRGBError{t.oGetLevels(), e.places}, method_, order, estimate, estimateJ,
                               estimateK, y, &j, &k);
        break;
    case DeltaMethod::Tessel:
        measured = bSearchFast(e,
                               YJKTesselError{t.oGetLevels(), e.places, t.pdGetTesselBrightness(), brightnessWeight_},
                               method_, order, estimate, estimateJ, estimateK, y, &j, &k);
        break;
    case DeltaMethod::CIEDE2000:
        measured = bSearchFast(e,
                               YJKCIEDE2000Error{t.poGetCIEDE2000Colors(), t.poGetCIEDE2000Bounds(),
                                                 t.piGetColorKeys(), e.places},
                               method_, order, estimate, estimateJ, estimateK, y, &j, &k);
        break;
    // Every other DeltaMethod below Count (bIsFast checks that bound) reads prepared coordinates.
    default:
        measured = bSearchFast(e, YJKCoordinateError{t.pdGetCoordinates(), e.places}, method_, order, estimate,
                               estimateJ, estimateK, y, &j, &k);
        break;
    }
    vRenderYJKGroup(y, j, k, bytes, rendered);
    // At the exponent 1.0 the cell's value is the error itself; otherwise cellDeltas holds the
    // unraised error of the Y kept.
    if (deltas && measured && (exponent_ == 1.0 || e.cellDeltas))
        for (int32_t i = 0; i < 4; i++) {
            const int32_t slot = e.iSlot(i), index = YJKCache::iCellIndex(j, k);
            deltas[i] = exponent_ == 1.0 ? e.cells[slot][index].value
                                         : e.cellDeltas[static_cast<size_t>(slot) * YJKCache::kCells + index];
        }
}
