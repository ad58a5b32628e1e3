// Fitting a picture into an output size: placed by fit_placement, resized by
// the filters of fit_resample, painted into the output by fit_compose.
//
// The source is only read. Image::vFit replaces a picture's own pixels with
// its fit; poFitCopy makes the fit of a picture that stays as it is, with
// no copy of it at its own size.

#include "fit.h"

#include "fit_compose.h"
#include "fit_placement.h"
#include "fit_resample.h"
#include "mallocblock.h"
#include "outofmemory.h"
#include "settings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The source scaled to its placed size: a buffer of its own, or (null) the
// source's pixels when no resize was made.
struct Scaled {
    MallocBlock<uint8_t[]> owned;
    int32_t width;
    int32_t height;
};

// The placement and the scaled source; false when the output size is
// refused (reported), which leaves the picture as it is.
bool bScale(const Image &source, const FitParameters &p, FitPlacement *placement, Scaled *scaled)
{
    if (!bCheckPictureSize(p.outWidth, p.outHeight, 3, "fit", "Image::vFit", __LINE__))
        return false;
    *placement = oPlaceScaledSource(source.width, source.height, source.pixelAspectRatio, source.bytesPerPixel,
                                    p.outWidth, p.outHeight, p.outAspect, p.fitMode);
    *scaled = Scaled{nullptr, source.width, source.height};
    if (placement->bPlaced) {
        const int32_t width = static_cast<int32_t>(placement->width);
        const int32_t height = static_cast<int32_t>(placement->height);
        if (uint8_t *resized = poResizePixels(source, width, height, p.filter))
            *scaled = Scaled{MallocBlock<uint8_t[]>(resized), width, height};
        placement->x += p.hShift;
    }
    return true;
}

// The scaled source may be the output byte for byte (the display fit, a fill
// or a fit of a picture of the output's shape): then its pixels are kept and
// no output is made. Not even allocated: an untouched block of picture size
// still makes the allocator hand back fresh pages to the next picture, which
// costs more than the fit.
bool bScaledIsOutput(const FitPlacement &placement, const Scaled &scaled, const FitParameters &p,
                     uint32_t bytesPerPixel, bool bDithered)
{
    return placement.bPlaced && placement.x == 0 && placement.y == 0 && scaled.width == p.outWidth &&
           scaled.height == p.outHeight && bytesPerPixel == 3 && !bDithered;
}

Rect oPlaced(const FitPlacement &placement, const FitParameters &p)
{
    return placement.bPlaced ? oClipToOutput(placement.x, placement.y, placement.width, placement.height,
                                             p.outWidth, p.outHeight)
                             : Rect{0, 0, 0, 0};
}

// The output, painted from the scaled source (read through the dither of
// dither when given); null when its buffer cannot be had (reported).
uint8_t *poCompose(const Image &source, const FitPlacement &placement, const Scaled &scaled,
                   const FitParameters &p, const Image *dither)
{
    MallocBlock<uint8_t[]> out(poAllocatePixels(p.outWidth, p.outHeight, 3, "Image::vFit", __LINE__));
    if (!out)
        return nullptr;
    const ScaledPixels pixels = {scaled.owned ? scaled.owned.get() : source.pixels, scaled.width, scaled.height,
                                 source.bytesPerPixel, dither};
    vComposeFit(placement.bPlaced ? &pixels : nullptr, placement.x, placement.y, out.get(), p.outWidth,
                p.outHeight, p.fill);
    return out.release();
}

// An empty picture of the given aspect, whose pixels the caller replaces;
// null, reported, when even that cannot be had.
std::unique_ptr<Image> poEmptyPicture(uint32_t bytesPerPixel, double aspect)
{
    std::unique_ptr<Image> picture(new (std::nothrow) Image(0, 0, bytesPerPixel, 2, aspect));
    if (!picture)
        vReportError("fit", "poEmptyPicture", __LINE__, "Out of memory for a picture.");
    return picture;
}

// What poClone makes, without letting a failed allocation throw.
std::unique_ptr<Image> poCopyOf(const Image &source)
{
    std::unique_ptr<Image> copy = poEmptyPicture(source.bytesPerPixel, source.pixelAspectRatio);
    if (!copy)
        return nullptr;
    const size_t size = static_cast<size_t>(source.width) * source.height * source.bytesPerPixel;
    uint8_t *pixels = poAllocatePixels(source.width, source.height, source.bytesPerPixel, "Image::poClone",
                                       __LINE__);
    if (!pixels)
        return copy;
    memcpy(pixels, source.pixels, size);
    vTakePixels(*copy, pixels, source.width, source.height);
    return copy;
}

} // namespace

void Image::vFit(int32_t outWidth, int32_t outHeight, double outAspect, uint32_t fitMode, uint32_t filter, Rect *rect,
                 uint32_t fill, int32_t hShift)
{
    Rect scratchRect = {0, 0, 0, 0};
    Rect &placed = rect ? *rect : scratchRect;
    const FitParameters p = {outWidth, outHeight, outAspect, fitMode, filter, fill, hShift};
    FitPlacement placement;
    Scaled scaled;
    if (!bScale(*this, p, &placement, &scaled)) {
        placed = Rect{0, 0, 0, 0};
        return;
    }
    const bool bDithered = bHasOrderedDither(*this);
    if (bScaledIsOutput(placement, scaled, p, bytesPerPixel, bDithered)) {
        if (scaled.owned)
            vTakePixels(*this, scaled.owned.release(), scaled.width, scaled.height);
    } else {
        uint8_t *out = poCompose(*this, placement, scaled, p, bDithered ? this : nullptr);
        if (scaled.owned)
            vTakePixels(*this, scaled.owned.release(), scaled.width, scaled.height);
        if (!out) {
            // The picture may be scaled already, but it is not fitted.
            placed = Rect{0, 0, 0, 0};
            return;
        }
        vTakePixels(*this, out, outWidth, outHeight);
    }
    bytesPerPixel = 3;
    pixelAspectRatio = outAspect;
    free(ditherMatrix);
    ditherMatrix = nullptr;
    ditherMode = 0;
    ditherLow = 0;
    ditherHigh = 0;
    placed = oPlaced(placement, p);
}

static std::unique_ptr<Image> poFitCopyUnguarded(const Image &source, const FitParameters &p, Rect *rect)
{
    Rect scratchRect = {0, 0, 0, 0};
    Rect &placed = rect ? *rect : scratchRect;
    FitPlacement placement;
    Scaled scaled;
    if (!bScale(source, p, &placement, &scaled)) {
        placed = Rect{0, 0, 0, 0};
        return poCopyOf(source);
    }
    std::unique_ptr<Image> fitted = poEmptyPicture(3, p.outAspect);
    if (!fitted) {
        placed = Rect{0, 0, 0, 0};
        return nullptr;
    }
    if (bScaledIsOutput(placement, scaled, p, source.bytesPerPixel, false) && scaled.owned) {
        vTakePixels(*fitted, scaled.owned.release(), scaled.width, scaled.height);
    } else {
        uint8_t *out = poCompose(source, placement, scaled, p, nullptr);
        if (!out) {
            // Scaled, but not fitted: what vFit leaves in a clone.
            placed = Rect{0, 0, 0, 0};
            if (!scaled.owned)
                return poCopyOf(source);
            fitted->bytesPerPixel = source.bytesPerPixel;
            fitted->pixelAspectRatio = source.pixelAspectRatio;
            vTakePixels(*fitted, scaled.owned.release(), scaled.width, scaled.height);
            return fitted;
        }
        scaled.owned.reset();
        vTakePixels(*fitted, out, p.outWidth, p.outHeight);
    }
    placed = oPlaced(placement, p);
    return fitted;
}

std::unique_ptr<Image> poFitCopy(const Image &source, const FitParameters &p, Rect *rect)
{
    return oGuardAllocation(
        "fit", "poFitCopy", __LINE__, "the fit", std::unique_ptr<Image>(),
        [&] { return poFitCopyUnguarded(source, p, rect); },
        [&] {
            if (rect)
                *rect = Rect{0, 0, 0, 0};
        });
}

bool bFitKeepsSource(const Image &source, const FitParameters &p)
{
    // Checked first, so that the placement below has nothing to report.
    if (source.bytesPerPixel != 3 || bHasOrderedDither(source) || source.width < 1 || source.height < 1 ||
        source.width != p.outWidth || source.height != p.outHeight || p.fitMode >= FitMode::Count ||
        !(std::isfinite(p.outAspect) && p.outAspect > 0.0) ||
        memcmp(&source.pixelAspectRatio, &p.outAspect, sizeof(double)) != 0)
        return false;
    const FitPlacement placement = oPlaceScaledSource(source.width, source.height, source.pixelAspectRatio,
                                                      source.bytesPerPixel, p.outWidth, p.outHeight,
                                                      p.outAspect, p.fitMode);
    return placement.bPlaced && placement.x + p.hShift == 0 && placement.y == 0 &&
           placement.width == source.width && placement.height == source.height;
}

FitCache::Key FitCache::oKeyOf(const Image &source, const FitParameters &p)
{
    Key key;
    memset(&key, 0, sizeof key);
    key.source = &source;
    key.pixels = source.pixels;
    key.width = source.width;
    key.height = source.height;
    key.bytesPerPixel = source.bytesPerPixel;
    memcpy(&key.aspectBits, &source.pixelAspectRatio, sizeof(double));
    key.p.outWidth = p.outWidth;
    key.p.outHeight = p.outHeight;
    key.p.fitMode = p.fitMode;
    key.p.filter = p.filter;
    key.p.fill = p.fill;
    key.p.hShift = p.hShift;
    memcpy(&key.outAspectBits, &p.outAspect, sizeof(double));
    return key;
}

bool FitCache::bSameKey(const Key &a, const Key &b)
{
    return a.source == b.source && a.pixels == b.pixels && a.width == b.width && a.height == b.height &&
           a.bytesPerPixel == b.bytesPerPixel && a.aspectBits == b.aspectBits && a.outAspectBits == b.outAspectBits &&
           a.p.outWidth == b.p.outWidth && a.p.outHeight == b.p.outHeight && a.p.fitMode == b.p.fitMode &&
           a.p.filter == b.p.filter && a.p.fill == b.p.fill && a.p.hShift == b.p.hShift;
}

const Image *FitCache::poGetFit(const Image &source, const FitParameters &p, Rect *rect)
{
    const Key key = oKeyOf(source, p);
    bMade_ = false;
    if (!bHave_ || !bSameKey(key, key_)) {
        vForget();
        bMade_ = true;
        bKeepsSource_ = bFitKeepsSource(source, p);
        if (bKeepsSource_)
            placed_ = Rect{0, 0, source.width, source.height};
        else
            fitted_ = poFitCopy(source, p, &placed_);
        key_ = key;
        bHave_ = bKeepsSource_ || fitted_ != nullptr;
    }
    if (rect)
        *rect = placed_;
    return bKeepsSource_ ? &source : fitted_.get();
}

void FitCache::vForget()
{
    bHave_ = false;
    bKeepsSource_ = false;
    fitted_.reset();
    placed_ = Rect{0, 0, 0, 0};
}
