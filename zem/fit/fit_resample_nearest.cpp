// The nearest filter of Image::vResize: each target pixel copies one source
// pixel. What the filters share is in fit_resample_filters.h.

#include "fit_resample_filters.h"

#include "fit_resample.h"
#include "mallocblock.h"
#include "threadpool.h"

#include <cstring>

namespace {

// Nearest: target index i of n maps to (i*(size-1) + (n-1)/2) / (n-1), so the
// first and last target rows and columns take the first and last source ones.
inline int64_t iNearestIndex(int64_t i, int64_t sourceSize, int64_t targetSize)
{
    if (targetSize <= 1)
        return 0;
    return (i * (sourceSize - 1) + (targetSize - 1) / 2) / (targetSize - 1);
}

template <int B>
void vNearestRows(const uint8_t *source, int64_t sourceWidth, int64_t sourceHeight, uint8_t *target, int64_t n,
                  int64_t m, const int64_t *columnOffsets, int64_t firstRow, int64_t endRow)
{
    const size_t sourceStride = static_cast<size_t>(sourceWidth) * B;
    const size_t targetStride = static_cast<size_t>(n) * B;
    int64_t previousRow = -1;
    for (int64_t j = firstRow; j < endRow; j++) {
        const int64_t sy = iNearestIndex(j, sourceHeight, m);
        uint8_t *out = target + static_cast<size_t>(j) * targetStride;
        if (sy == previousRow) {
            // Enlarging repeats rows: the previous target row is the same bytes.
            memcpy(out, out - targetStride, targetStride);
            continue;
        }
        previousRow = sy;
        const uint8_t *in = source + static_cast<size_t>(sy) * sourceStride;
        for (int64_t i = 0; i < n; i++) {
            const uint8_t *p = in + columnOffsets[i];
            for (int c = 0; c < B; c++)
                out[c] = p[c];
            out += B;
        }
    }
}

} // namespace

uint8_t *poResizeNearest(const Image &source, int32_t newWidth, int32_t newHeight)
{
    if (!bCanResize(source, newWidth, newHeight, "Image::vResize", __LINE__))
        return nullptr;
    const int64_t b = source.bytesPerPixel;
    Scratch<int64_t> columnOffsets(static_cast<size_t>(newWidth));
    MallocBlock<uint8_t[]> target(
        columnOffsets.bOk() ? poAllocatePixels(newWidth, newHeight, b, "Image::vResize", __LINE__) : nullptr);
    if (!target)
        return nullptr;
    for (int64_t i = 0; i < newWidth; i++)
        columnOffsets[i] = iNearestIndex(i, source.width, newWidth) * b;
    const int32_t workers = iGetWorkerCount(newHeight, iRowsPerPiece(static_cast<int64_t>(newWidth) * b));
    vForBytesPerPixel(source.bytesPerPixel, [&](auto B) {
        vParallelFor(newHeight, workers, [&](int32_t, int64_t first, int64_t end) {
            vNearestRows<B.value>(source.pixels, source.width, source.height, target.get(), newWidth, newHeight,
                                  columnOffsets.get(), first, end);
        });
    });
    return target.release();
}
