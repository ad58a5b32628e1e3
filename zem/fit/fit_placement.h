#ifndef ZEM_FIT_PLACEMENT_H
#define ZEM_FIT_PLACEMENT_H

#include "image.h"

#include <cstdint>

// Where Image::vFit puts the scaled source in the output, worked out from
// the sizes, the two pixel aspects and the FitMode alone, before any pixel
// is touched.
struct FitPlacement {
    // False when the source cannot be placed (an empty picture, an aspect
    // that is not a positive number, a scaled size that cannot be held): it
    // was reported, and the output shows only the fill.
    bool bPlaced;
    // The top-left corner of the scaled source in output pixels, before the
    // horizontal shift; wide enough that the shift cannot overflow it.
    int64_t x;
    int64_t y;
    // The size the source is resized to (its own size for "None").
    int64_t width;
    int64_t height;
};

// The placement of a width x height source of pixel aspect aspect and
// bytesPerPixel (which bounds the scaled picture that can be held) in an
// outWidth x outHeight output of pixel aspect outAspect. A fitMode outside
// FitMode is reported and placed as "Fit". Reports go out as from
// Image::vFit.
FitPlacement oPlaceScaledSource(int32_t width, int32_t height, double aspect, uint32_t bytesPerPixel,
                                int32_t outWidth, int32_t outHeight, double outAspect, uint32_t fitMode);

// The part of an outWidth x outHeight output that a picture placed at (x, y)
// with the given size covers: the left and top edges held to 0, the right
// and bottom ones to the output's, each value saturated to an i32. A picture
// wholly outside keeps a width or height of 0 or less.
Rect oClipToOutput(int64_t x, int64_t y, int64_t width, int64_t height, int32_t outWidth, int32_t outHeight);

#endif
