// The bicubic filter of Image::vResize: each target pixel weighs the 4 x 4
// source pixels around its place by the bicubic kernel. What the filters
// share is in fit_resample_filters.h.

#include "fit_resample_filters.h"

#include "fit_resample.h"
#include "mallocblock.h"
#include "threadpool.h"

#include <cmath>

namespace {

// Bicubic: four clamped source indexes and their kernel weights per target
// column and per target row.
struct CubicTaps {
    int64_t offset[4];
    double weight[4];
};

void vCubicTaps(int64_t sourceSize, int64_t targetSize, int64_t stride, CubicTaps *taps)
{
    const double scale =
        targetSize > 1 ? static_cast<double>(sourceSize - 1) / static_cast<double>(targetSize - 1) : 0.0;
    for (int64_t i = 0; i < targetSize; i++) {
        const double x = static_cast<double>(i) * scale;
        const int64_t ix = static_cast<int64_t>(floor(x));
        const double fx = x - static_cast<double>(ix);
        const double weights[4] = {dBicubicKernel(fx + 1.0), dBicubicKernel(fx), dBicubicKernel(fx - 1.0),
                                   dBicubicKernel(fx - 2.0)};
        for (int k = 0; k < 4; k++) {
            int64_t s = ix - 1 + k;
            s = s < 0 ? 0 : (s > sourceSize - 1 ? sourceSize - 1 : s);
            taps[i].offset[k] = s * stride;
            taps[i].weight[k] = weights[k];
        }
    }
}

// sum/weightSum rounded half away from zero and clamped to a byte: for a
// negative value the rounding gives at most 0; otherwise it is value + 0.5
// truncated.
template <int B> inline void vCubicStore(uint8_t *out, const double *sum, double weightSum)
{
    for (int c = 0; c < B; c++) {
        const double v = weightSum != 0.0 ? sum[c] / weightSum : sum[c];
        if (!(v >= 0.0)) {
            out[c] = 0;
            continue;
        }
        const double t = v + 0.5;
        out[c] = t >= 255.0 ? 255 : static_cast<uint8_t>(static_cast<int32_t>(t));
    }
}

// Each term is (value*rowWeight)*columnWeight. The first product depends on
// the source pixel and the target row only, so when the target is not much
// narrower than the source (every source column is read by several target
// columns) the four source rows of a target row are weighted once into
// weighted[4][sourceWidth*B] and every term is one product more.
template <int B>
void vCubicRows(const uint8_t *source, int64_t sourceWidth, uint8_t *target, int64_t n, const CubicTaps *columns,
                const CubicTaps *rows, int64_t firstRow, int64_t endRow, double *weighted)
{
    const size_t rowValues = static_cast<size_t>(sourceWidth) * B;
    for (int64_t j = firstRow; j < endRow; j++) {
        const CubicTaps &row = rows[j];
        uint8_t *out = target + static_cast<size_t>(j * n) * B;
        if (weighted) {
            for (int r = 0; r < 4; r++) {
                const uint8_t *line = source + row.offset[r];
                double *w = weighted + r * rowValues;
                const double rowWeight = row.weight[r];
                for (size_t x = 0; x < rowValues; x++)
                    w[x] = kByteValues.value[line[x]] * rowWeight;
            }
        }
        for (int64_t i = 0; i < n; i++) {
            const CubicTaps &column = columns[i];
            double sum[B];
            for (int c = 0; c < B; c++)
                sum[c] = 0.0;
            double weightSum = 0.0;
            for (int r = 0; r < 4; r++) {
                const double rowWeight = row.weight[r];
                if (weighted) {
                    const double *line = weighted + r * rowValues;
                    for (int k = 0; k < 4; k++) {
                        const double *p = line + column.offset[k];
                        const double columnWeight = column.weight[k];
                        for (int c = 0; c < B; c++)
                            sum[c] += p[c] * columnWeight;
                        weightSum += rowWeight * columnWeight;
                    }
                } else {
                    const uint8_t *line = source + row.offset[r];
                    for (int k = 0; k < 4; k++) {
                        const uint8_t *p = line + column.offset[k];
                        const double columnWeight = column.weight[k];
                        for (int c = 0; c < B; c++)
                            sum[c] += kByteValues.value[p[c]] * rowWeight * columnWeight;
                        weightSum += rowWeight * columnWeight;
                    }
                }
            }
            vCubicStore<B>(out, sum, weightSum);
            out += B;
        }
    }
}

} // namespace

uint8_t *poResizeBicubic(const Image &source, int32_t newWidth, int32_t newHeight)
{
    if ((newWidth == source.width && newHeight == source.height) || newWidth < 1 || newHeight < 1)
        return nullptr;
    if (!bCanResize(source, newWidth, newHeight, "Image::vResizeBicubic", __LINE__))
        return nullptr;
    const int64_t b = source.bytesPerPixel;
    // Weighting whole source rows pays when a source column is read by at
    // least one target column on average (four taps each).
    const bool bWeightRows = source.width <= 4 * static_cast<int64_t>(newWidth);
    const size_t weightedValues = bWeightRows ? 4 * static_cast<size_t>(source.width) * b : 0;
    const int64_t rowCost = (16 * static_cast<int64_t>(newWidth) + static_cast<int64_t>(weightedValues)) * b;
    const int32_t workers = iGetWorkerCount(newHeight, iRowsPerPiece(rowCost));
    Scratch<CubicTaps> columns(static_cast<size_t>(newWidth));
    Scratch<CubicTaps> rows(static_cast<size_t>(newHeight));
    Scratch<double> weighted(weightedValues * static_cast<size_t>(workers));
    MallocBlock<uint8_t[]> target(columns.bOk() && rows.bOk() && weighted.bOk()
                                      ? poAllocatePixels(newWidth, newHeight, b, "Image::vResizeBicubic", __LINE__)
                                      : nullptr);
    if (!target)
        return nullptr;
    vCubicTaps(source.width, newWidth, b, columns.get());
    vCubicTaps(source.height, newHeight, static_cast<int64_t>(source.width) * b, rows.get());
    vForBytesPerPixel(source.bytesPerPixel, [&](auto B) {
        vParallelFor(newHeight, workers, [&](int32_t worker, int64_t first, int64_t end) {
            vCubicRows<B.value>(source.pixels, source.width, target.get(), newWidth, columns.get(), rows.get(),
                                first, end,
                                bWeightRows ? weighted.get() + weightedValues * static_cast<size_t>(worker)
                                            : nullptr);
        });
    });
    return target.release();
}

double dBicubicKernel(double x)
{
    const double t = fabs(x);
    if (t <= 1.0)
        return 1.5 * t * t * t - 2.5 * t * t + 1.0;
    if (t < 2.0)
        return -0.5 * t * t * t + 2.5 * t * t - 4.0 * t + 2.0;
    return 0.0;
}
