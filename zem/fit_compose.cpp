// The fitted picture made from the scaled source and the margins around it.

#include "fit_compose.h"

#include <cstring>

namespace {

// Paints columns x0..x1-1 of picture row y of a 3-byte output with the fill
// kind of the Image constructor: 0 black, 1 the one-pixel checkerboard that
// is white where x+y is even; any other kind leaves the bytes as they are.
void vPaintFill(uint8_t *row, int32_t y, int32_t x0, int32_t x1, uint32_t fill)
{
    if (x0 >= x1)
        return;
    if (fill == 0) {
        memset(row + static_cast<size_t>(x0) * 3, 0, static_cast<size_t>(x1 - x0) * 3);
    } else if (fill == 1) {
        uint8_t *p = row + static_cast<size_t>(x0) * 3;
        for (int32_t x = x0; x < x1; x++) {
            const uint8_t v = ((x ^ y) & 1) == 0 ? 255 : 0;
            p[0] = v;
            p[1] = v;
            p[2] = v;
            p += 3;
        }
    }
}

// count pixels of picture row sy of scaled from column sx0 on, as RGB.
void vCopyRow(const Image &scaled, int32_t sx0, int32_t sy, int32_t count, bool bDithered, uint8_t *o)
{
    if (bDithered) {
        for (int32_t k = 0; k < count; k++) {
            const Color c = scaled.oGetPixel(sx0 + k, sy);
            o[0] = c.R;
            o[1] = c.G;
            o[2] = c.B;
            o += 3;
        }
        return;
    }
    const int32_t b = static_cast<int32_t>(scaled.bytesPerPixel);
    const uint8_t *p = scaled.pixels + (static_cast<size_t>(scaled.height - 1 - sy) * scaled.width + sx0) * b;
    if (b == 3) {
        memcpy(o, p, static_cast<size_t>(count) * 3);
    } else if (b == 4) {
        for (int32_t k = 0; k < count; k++, o += 3, p += 4) {
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
        }
    } else {
        // Grey, with or without alpha: the grey byte becomes R, G and B.
        for (int32_t k = 0; k < count; k++, o += 3, p += b) {
            o[0] = p[0];
            o[1] = p[0];
            o[2] = p[0];
        }
    }
}

} // namespace

void vComposeFit(const Image *scaled, int64_t x, int64_t y, uint8_t *out, int32_t outWidth, int32_t outHeight,
                 uint32_t fill)
{
    const size_t outStride = static_cast<size_t>(outWidth) * 3;
    if (!scaled) {
        for (int32_t oy = 0; oy < outHeight; oy++)
            vPaintFill(out + static_cast<size_t>(outHeight - 1 - oy) * outStride, oy, 0, outWidth, fill);
        return;
    }
    // The covered part of the output, from the size the source really has
    // (a resize that could not be made leaves it as it was).
    const int64_t left = x < 0 ? 0 : x;
    const int64_t right = x + scaled->width < outWidth ? x + scaled->width : outWidth;
    const int64_t top = y < 0 ? 0 : y;
    const int64_t bottom = y + scaled->height < outHeight ? y + scaled->height : outHeight;
    const bool bDithered = bHasOrderedDither(*scaled);
    for (int32_t oy = 0; oy < outHeight; oy++) {
        uint8_t *outRow = out + static_cast<size_t>(outHeight - 1 - oy) * outStride;
        if (oy < top || oy >= bottom || left >= right) {
            vPaintFill(outRow, oy, 0, outWidth, fill);
            continue;
        }
        const int32_t x0 = static_cast<int32_t>(left);
        const int32_t x1 = static_cast<int32_t>(right);
        vPaintFill(outRow, oy, 0, x0, fill);
        vPaintFill(outRow, oy, x1, outWidth, fill);
        vCopyRow(*scaled, static_cast<int32_t>(x0 - x), static_cast<int32_t>(oy - y), x1 - x0, bDithered,
                 outRow + static_cast<size_t>(x0) * 3);
    }
}
