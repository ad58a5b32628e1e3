#ifndef ZEM_FIT_COMPOSE_H
#define ZEM_FIT_COMPOSE_H

#include "image.h"

#include <cstdint>

// Whether reading picture applies an ordered dither (oGetPixel folds it in).
inline bool bHasOrderedDither(const Image &picture)
{
    return picture.ditherMode >= 2 && picture.ditherMode <= 4 && picture.ditherMatrix;
}

// Paints a whole outWidth x outHeight fitted picture of 3 bytes a pixel into
// out (stored bottom-up, as every picture): scaled, when given, with its
// top-left corner at (x, y) of the output and cut to it, read as oGetPixel
// reads it (grey becomes R, G and B, alpha is dropped, the ordered dither is
// applied), and the fill kind of the Image constructor (0 black, 1 the
// checkerboard) wherever it does not reach. scaled is only read.
void vComposeFit(const Image *scaled, int64_t x, int64_t y, uint8_t *out, int32_t outWidth, int32_t outHeight,
                 uint32_t fill);

#endif
