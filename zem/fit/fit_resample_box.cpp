// The box filter of Image::vResize: each target pixel is the mean of the
// source area it covers, each source pixel weighed by its overlap. What the
// filters share is in fit_resample_filters.h.

#include "fit_resample_filters.h"

#include "fit_resample.h"
#include "mallocblock.h"
#include "threadpool.h"

#include <algorithm>
#include <cmath>

namespace {

// Box: the source cells that one target cell overlaps, with the overlap along
// that axis. The cell bounds step by the reciprocal from the first visited
// cell, as in the plain per-pixel loop, and do not depend on the other axis,
// so they are made once per target column and once per target row. A zero
// overlap makes a zero weight, which the sum skips, so it is left out here.
struct BoxSpan {
    int64_t first; // index into the overlap tables
    int64_t count;
};

struct BoxCell {
    int64_t offset; // source index times the stride
    double overlap;
};

// Fills the spans and cells of one axis; without cells it only counts the
// source cells visited, which bounds the table to allocate.
int64_t iBoxCells(int64_t sourceSize, int64_t targetSize, int64_t stride, BoxSpan *spans, BoxCell *cells)
{
    const double targetStep = 1.0 / static_cast<double>(targetSize);
    const double sourceStep = 1.0 / static_cast<double>(sourceSize);
    int64_t count = 0;
    for (int64_t i = 0; i < targetSize; i++) {
        const double x0 = static_cast<double>(i) * targetStep;
        const double x1 = x0 + targetStep;
        const int64_t first = static_cast<int64_t>(floor(static_cast<double>(sourceSize) * x0));
        int64_t last = static_cast<int64_t>(floor(static_cast<double>(sourceSize) * x1));
        if (last > sourceSize - 1)
            last = sourceSize - 1;
        if (!cells) {
            count += last >= first ? last - first + 1 : 0;
            continue;
        }
        spans[i].first = count;
        double left = static_cast<double>(first) * sourceStep;
        double right = left + sourceStep;
        for (int64_t s = first; s <= last; s++) {
            const double overlap = std::max(0.0, std::min(right, x1) - std::max(left, x0));
            if (overlap != 0.0)
                cells[count++] = BoxCell{s * stride, overlap};
            left += sourceStep;
            right += sourceStep;
        }
        spans[i].count = count - spans[i].first;
    }
    return count;
}

template <int B> inline void vBoxAdd(double *sum, const uint8_t *p, double weight)
{
    for (int c = 0; c < B; c++)
        sum[c] += kByteValues.value[p[c]] * weight;
}

template <int B> inline void vBoxStore(uint8_t *out, const double *sum, double area)
{
    for (int c = 0; c < B; c++) {
        const int32_t value = iTruncateToInt32(area * sum[c] + 0.5);
        out[c] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
}

// Two neighbouring target pixels at a time: each keeps its own sums in its
// own order (row by row, the cells of a row left to right), and the two
// chains of additions run side by side instead of one after the other.
template <int B>
void vBoxRows(const uint8_t *source, uint8_t *target, int64_t n, int64_t m, const BoxSpan *columnSpans,
              const BoxCell *columnCells, const BoxSpan *rowSpans, const BoxCell *rowCells, int64_t firstRow,
              int64_t endRow)
{
    // n*m is a whole number of pixels (checked against the picture limit),
    // taken in integers and then converted.
    const double area = static_cast<double>(n * m);
    for (int64_t j = firstRow; j < endRow; j++) {
        const BoxCell *rows = rowCells + rowSpans[j].first;
        const int64_t rowCount = rowSpans[j].count;
        uint8_t *out = target + static_cast<size_t>(j * n) * B;
        int64_t i = 0;
        for (; i + 1 < n; i += 2) {
            const BoxCell *columnsA = columnCells + columnSpans[i].first;
            const BoxCell *columnsB = columnCells + columnSpans[i + 1].first;
            const int64_t countA = columnSpans[i].count;
            const int64_t countB = columnSpans[i + 1].count;
            const int64_t common = countA < countB ? countA : countB;
            double sumA[B], sumB[B];
            for (int c = 0; c < B; c++)
                sumA[c] = sumB[c] = 0.0;
            for (int64_t r = 0; r < rowCount; r++) {
                const uint8_t *row = source + rows[r].offset;
                const double oy = rows[r].overlap;
                int64_t k = 0;
                for (; k < common; k++) {
                    vBoxAdd<B>(sumA, row + columnsA[k].offset, columnsA[k].overlap * oy);
                    vBoxAdd<B>(sumB, row + columnsB[k].offset, columnsB[k].overlap * oy);
                }
                for (int64_t q = k; q < countA; q++)
                    vBoxAdd<B>(sumA, row + columnsA[q].offset, columnsA[q].overlap * oy);
                for (int64_t q = k; q < countB; q++)
                    vBoxAdd<B>(sumB, row + columnsB[q].offset, columnsB[q].overlap * oy);
            }
            vBoxStore<B>(out, sumA, area);
            vBoxStore<B>(out + B, sumB, area);
            out += 2 * B;
        }
        if (i < n) {
            const BoxCell *columns = columnCells + columnSpans[i].first;
            const int64_t count = columnSpans[i].count;
            double sum[B];
            for (int c = 0; c < B; c++)
                sum[c] = 0.0;
            for (int64_t r = 0; r < rowCount; r++) {
                const uint8_t *row = source + rows[r].offset;
                const double oy = rows[r].overlap;
                for (int64_t k = 0; k < count; k++)
                    vBoxAdd<B>(sum, row + columns[k].offset, columns[k].overlap * oy);
            }
            vBoxStore<B>(out, sum, area);
        }
    }
}

} // namespace

uint8_t *poResizeBox(const Image &source, int32_t newWidth, int32_t newHeight)
{
    if (!bCanResize(source, newWidth, newHeight, "Image::vResizeBox", __LINE__))
        return nullptr;
    const int64_t b = source.bytesPerPixel;
    const int64_t rowStride = static_cast<int64_t>(source.width) * b;
    const bool bAny = newWidth > 0 && newHeight > 0;
    const int64_t columnCellCount = bAny ? iBoxCells(source.width, newWidth, b, nullptr, nullptr) : 0;
    const int64_t rowCellCount = bAny ? iBoxCells(source.height, newHeight, rowStride, nullptr, nullptr) : 0;
    Scratch<BoxSpan> columnSpans(static_cast<size_t>(newWidth));
    Scratch<BoxSpan> rowSpans(static_cast<size_t>(newHeight));
    Scratch<BoxCell> columnCells(static_cast<size_t>(columnCellCount));
    Scratch<BoxCell> rowCells(static_cast<size_t>(rowCellCount));
    MallocBlock<uint8_t[]> target(columnSpans.bOk() && rowSpans.bOk() && columnCells.bOk() && rowCells.bOk()
                                      ? poAllocatePixels(newWidth, newHeight, b, "Image::vResizeBox", __LINE__)
                                      : nullptr);
    if (!target || !bAny)
        return target.release();
    iBoxCells(source.width, newWidth, b, columnSpans.get(), columnCells.get());
    iBoxCells(source.height, newHeight, rowStride, rowSpans.get(), rowCells.get());
    // Every target row visits its source rows across the covered columns.
    const int64_t rowCost = (rowCellCount / newHeight + 1) * (columnCellCount + newWidth) * b;
    const int32_t workers = iGetWorkerCount(newHeight, iRowsPerPiece(rowCost));
    vForBytesPerPixel(source.bytesPerPixel, [&](auto B) {
        vParallelFor(newHeight, workers, [&](int32_t, int64_t first, int64_t end) {
            vBoxRows<B.value>(source.pixels, target.get(), newWidth, newHeight, columnSpans.get(),
                              columnCells.get(), rowSpans.get(), rowCells.get(), first, end);
        });
    });
    return target.release();
}
