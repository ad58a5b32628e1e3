// Fitting a picture into an output size: placed by fit_placement, resized by
// the filters of fit_resample, painted into the output by fit_compose.

#include "image.h"

#include "fit_compose.h"
#include "fit_placement.h"
#include "fit_resample.h"

#include <cstdlib>

void Image::vFit(int32_t outWidth, int32_t outHeight, double outAspect, uint32_t fitMode, uint32_t filter, Rect *rect,
                 uint32_t fill, int32_t hShift)
{
    Rect scratchRect = {0, 0, 0, 0};
    Rect &placed = rect ? *rect : scratchRect;
    if (!bCheckPictureSize(outWidth, outHeight, 3, "fit", "Image::vFit", __LINE__)) {
        placed = Rect{0, 0, 0, 0};
        return;
    }

    FitPlacement placement =
        oPlaceScaledSource(width, height, pixelAspectRatio, bytesPerPixel, outWidth, outHeight, outAspect, fitMode);
    if (placement.bPlaced) {
        vResize(static_cast<int32_t>(placement.width), static_cast<int32_t>(placement.height), filter);
        placement.x += hShift;
    }

    // The scaled source may be the output byte for byte (the display fit, a
    // fill or a fit of a picture of the output's shape): then its pixels are
    // kept and no output is made. Not even allocated: an untouched block of
    // picture size still makes the allocator hand back fresh pages to the
    // next picture, which costs more than the fit.
    const bool bKeep = placement.bPlaced && placement.x == 0 && placement.y == 0 && width == outWidth &&
                       height == outHeight && bytesPerPixel == 3 && !bHasOrderedDither(*this);
    if (!bKeep) {
        uint8_t *out = poAllocatePixels(outWidth, outHeight, 3, "Image::vFit", __LINE__);
        if (!out) {
            // The picture may be scaled already, but it is not fitted.
            placed = Rect{0, 0, 0, 0};
            return;
        }
        vComposeFit(placement.bPlaced ? this : nullptr, placement.x, placement.y, out, outWidth, outHeight, fill);
        vTakePixels(*this, out, outWidth, outHeight);
    }
    bytesPerPixel = 3;
    pixelAspectRatio = outAspect;
    free(ditherMatrix);
    ditherMatrix = nullptr;
    ditherMode = 0;
    ditherLow = 0;
    ditherHigh = 0;

    placed = placement.bPlaced ? oClipToOutput(placement.x, placement.y, placement.width, placement.height, outWidth,
                                               outHeight)
                               : Rect{0, 0, 0, 0};
}
