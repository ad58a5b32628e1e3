// The fitted picture made from the scaled source and the margins around it.

#include "fit_compose.h"

#include "threadpool.h"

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

// count pixels of picture row sy of scaled from column sx0 on, as RGB, read
// as Image::oGetPixel reads a pixel inside the picture.
void vCopyRow(const ScaledPixels &scaled, int32_t sx0, int32_t sy, int32_t count, uint8_t *o)
{
    const int32_t b = static_cast<int32_t>(scaled.bytesPerPixel);
    const uint8_t *p = scaled.pixels + (static_cast<size_t>(scaled.height - 1 - sy) * scaled.width + sx0) * b;
    if (scaled.dither) {
        const Image &d = *scaled.dither;
        const int32_t mask = d.ditherMode == 2 ? 1 : (d.ditherMode == 3 ? 3 : 7);
        const int32_t *matrixRow = d.ditherMatrix + (sy & mask) * (mask + 1);
        for (int32_t k = 0; k < count; k++, o += 3, p += b) {
            const int32_t offset = matrixRow[(sx0 + k) & mask];
            const uint8_t in[3] = {p[0], b >= 3 ? p[1] : p[0], b >= 3 ? p[2] : p[0]};
            for (int c = 0; c < 3; c++) {
                int32_t value = in[c];
                if (d.ditherLow <= value && value <= d.ditherHigh) {
                    value += offset;
                    value = value < 0 ? 0 : (value > 255 ? 255 : value);
                }
                o[c] = static_cast<uint8_t>(value);
            }
        }
        return;
    }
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

// Output rows per piece of work: about a quarter of a megabyte each.
int32_t iComposeWorkers(int32_t outWidth, int32_t outHeight)
{
    const int64_t rowBytes = static_cast<int64_t>(outWidth) * 3;
    const int64_t rows = rowBytes >= (int64_t{1} << 18) ? 1 : (int64_t{1} << 18) / (rowBytes > 0 ? rowBytes : 1);
    return iGetWorkerCount(outHeight, rows);
}

} // namespace

void vComposeFit(const ScaledPixels *scaled, int64_t x, int64_t y, uint8_t *out, int32_t outWidth,
                 int32_t outHeight, uint32_t fill)
{
    const size_t outStride = static_cast<size_t>(outWidth) * 3;
    const int32_t workers = iComposeWorkers(outWidth, outHeight);
    if (!scaled) {
        vParallelFor(outHeight, workers, [&](int32_t, int64_t first, int64_t end) {
            for (int32_t oy = static_cast<int32_t>(first); oy < end; oy++)
                vPaintFill(out + static_cast<size_t>(outHeight - 1 - oy) * outStride, oy, 0, outWidth, fill);
        });
        return;
    }
    // The covered part of the output, from the size the source really has
    // (a resize that could not be made leaves it as it was).
    const int64_t left = x < 0 ? 0 : x;
    const int64_t right = x + scaled->width < outWidth ? x + scaled->width : outWidth;
    const int64_t top = y < 0 ? 0 : y;
    const int64_t bottom = y + scaled->height < outHeight ? y + scaled->height : outHeight;
    vParallelFor(outHeight, workers, [&](int32_t, int64_t first, int64_t end) {
        for (int32_t oy = static_cast<int32_t>(first); oy < end; oy++) {
            uint8_t *outRow = out + static_cast<size_t>(outHeight - 1 - oy) * outStride;
            if (oy < top || oy >= bottom || left >= right) {
                vPaintFill(outRow, oy, 0, outWidth, fill);
                continue;
            }
            const int32_t x0 = static_cast<int32_t>(left);
            const int32_t x1 = static_cast<int32_t>(right);
            vPaintFill(outRow, oy, 0, x0, fill);
            vPaintFill(outRow, oy, x1, outWidth, fill);
            vCopyRow(*scaled, static_cast<int32_t>(x0 - x), static_cast<int32_t>(oy - y), x1 - x0,
                     outRow + static_cast<size_t>(x0) * 3);
        }
    });
}
