#ifndef ZEM_FIT_COMPOSE_H
#define ZEM_FIT_COMPOSE_H

#include "image.h"

#include <cstdint>

// Whether reading picture applies an ordered dither (oGetPixel folds it in).
inline bool bHasOrderedDither(const Image &picture)
{
    return picture.ditherMode >= 2 && picture.ditherMode <= 4 && picture.ditherMatrix;
}

// The scaled source that a fit places: pixels stored as a picture's are, of
// width x height and bytesPerPixel, read through the ordered dither of
// dither when that is given (the picture being fitted, when it has one).
struct ScaledPixels {
    const uint8_t *pixels;
    int32_t width;
    int32_t height;
    uint32_t bytesPerPixel;
    const Image *dither;
};

// Paints a whole outWidth x outHeight fitted picture of 3 bytes a pixel into
// out (stored bottom-up, as every picture): scaled, when given, with its
// top-left corner at (x, y) of the output and cut to it, read as oGetPixel
// reads it (grey becomes R, G and B, alpha is dropped, the ordered dither is
// applied), and the fill kind of the Image constructor (0 black, 1 the
// checkerboard) wherever it does not reach. scaled is only read. The rows
// are shared out over the worker threads.
void vComposeFit(const ScaledPixels *scaled, int64_t x, int64_t y, uint8_t *out, int32_t outWidth,
                 int32_t outHeight, uint32_t fill);

#endif
