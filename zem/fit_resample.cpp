// The resampling filters behind Image::vResize: nearest, bilinear, box and
// bicubic, and the choice among them.
//
// Every conversion and every repaint of the preview runs through here, so the
// filters precompute what depends on one axis only (source indexes, weights,
// cell overlaps) once per resize and keep the per-pixel loops free of
// allocation and of work that does not change across a row or a column. The
// arithmetic of each output byte stays exactly that of the plain per-pixel
// formulas: the same integer expressions and the same floating-point
// operations in the same order.
//
// Each filter is a pass over a range of target rows (firstRow to endRow) that
// only reads the source and the axis tables and writes nothing but those rows
// and the scratch it is handed (the bilinear partial sums, the bicubic
// weighted rows): passes over separate ranges, each with scratch of its own,
// do not meet, so the target rows are shared out over the worker threads
// with scratch for each worker. A pass starts afresh at its first row, so
// a row comes out the same whichever pass makes it.
//
// The source is only read: a fit resizes straight from the picture it is
// given, which is never copied first.

#include "fit_resample.h"

#include "error.h"
#include "mallocblock.h"
#include "settings.h"
#include "threadpool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

// A table that lives for one resize; freed on every way out.
template <typename T> class Scratch {
public:
    explicit Scratch(size_t count) : data_(static_cast<T *>(malloc((count > 0 ? count : 1) * sizeof(T)))) {}
    ~Scratch() { free(data_); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    bool bOk() const { return data_ != nullptr; }
    T &operator[](size_t i) { return data_[i]; }
    T *get() { return data_; }

private:
    T *data_;
};

// Calls f with the bytes per pixel as a compile-time constant (1 to 4), so
// that the channel loops of the filters are unrolled.
template <typename F> void vForBytesPerPixel(uint32_t bytesPerPixel, F f)
{
    switch (bytesPerPixel) {
    case 1:
        f(std::integral_constant<int, 1>());
        break;
    case 2:
        f(std::integral_constant<int, 2>());
        break;
    case 3:
        f(std::integral_constant<int, 3>());
        break;
    default:
        f(std::integral_constant<int, 4>());
        break;
    }
}

// A resampler may be called with any size; the ones from vFit are already
// checked, these are for direct callers.
bool bCanResize(const Image &image, int32_t newWidth, int32_t newHeight, const char *function, int line)
{
    if (newWidth < 0 || newHeight < 0 ||
        static_cast<int64_t>(newWidth) * newHeight > kMaxPictureBytes / static_cast<int64_t>(image.bytesPerPixel)) {
        vReportError("fit", function, line, "Picture size %d x %d is not supported.", newWidth, newHeight);
        return false;
    }
    if (newWidth > 0 && newHeight > 0 && (image.width < 1 || image.height < 1)) {
        vReportError("fit", function, line, "An empty picture cannot be resized to %d x %d.", newWidth, newHeight);
        return false;
    }
    return true;
}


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

// Bilinear: for each target column the two source columns and their integer
// weights (dx-fx, fx); the same along rows. The value is
// ((p00*wx0 + p01*wx1)*wy0 + (p10*wx0 + p11*wx1)*wy1) / (dx*dy): the two inner
// sums depend on the source row and the target column only, so they are made
// once per source row into a row of partial sums and reused by every target
// row that reads that source row. Integer products are exact, so this is the
// same value.
struct LinearTap {
    int64_t offset0; // byte offset of the first source pixel
    int64_t offset1; // of the second
    int64_t weight0;
    int64_t weight1;
};

void vLinearTaps(int64_t sourceSize, int64_t targetSize, int64_t stride, LinearTap *taps)
{
    // Along an axis of target size 1 the index is 0 and nothing is
    // interpolated: weights (1, 0) over a divisor of 1 give exactly that.
    const int64_t d = targetSize > 1 ? targetSize - 1 : 1;
    for (int64_t i = 0; i < targetSize; i++) {
        const int64_t a = targetSize > 1 ? i * (sourceSize - 1) : 0;
        const int64_t s = a / d;
        const int64_t f = a % d;
        const int64_t s1 = s < sourceSize - 1 ? s + 1 : s;
        taps[i] = LinearTap{s * stride, s1 * stride, d - f, f};
    }
}

template <int B, typename T>
void vLinearRow(const uint8_t *sourceRow, const LinearTap *columns, int64_t n, T *partial)
{
    for (int64_t i = 0; i < n; i++) {
        const uint8_t *p0 = sourceRow + columns[i].offset0;
        const uint8_t *p1 = sourceRow + columns[i].offset1;
        const T w0 = static_cast<T>(columns[i].weight0);
        const T w1 = static_cast<T>(columns[i].weight1);
        for (int c = 0; c < B; c++)
            partial[c] = p0[c] * w0 + p1[c] * w1;
        partial += B;
    }
}

// Truncating division by the divisor of a whole resize, for dividends below
// 2^31 (every size up to about 2900x2900): (n*multiplier) >> shift with the
// multiplier rounded up is exact there, and vectorises where a division
// does not.
class SmallDivider {
public:
    explicit SmallDivider(int64_t divisor)
    {
        int l = 0;
        while ((int64_t(1) << l) < divisor)
            l++;
        shift_ = 31 + l;
        multiplier_ = static_cast<uint32_t>(((uint64_t(1) << shift_) + static_cast<uint64_t>(divisor) - 1) /
                                            static_cast<uint64_t>(divisor));
    }
    uint8_t operator()(uint32_t total) const
    {
        // total <= 255*divisor, so the quotient is a byte.
        return static_cast<uint8_t>((static_cast<uint64_t>(total) * multiplier_) >> shift_);
    }

private:
    uint32_t multiplier_;
    int shift_;
};

// The same for any dividend below 2^52: the quotient through the reciprocal
// is off by at most one, and the remainder puts it right.
class LargeDivider {
public:
    explicit LargeDivider(int64_t divisor) : divisor_(divisor), reciprocal_(1.0 / static_cast<double>(divisor)) {}
    uint8_t operator()(int64_t total) const
    {
        int64_t q = static_cast<int64_t>(static_cast<double>(total) * reciprocal_);
        const int64_t r = total - q * divisor_;
        if (r < 0)
            q--;
        else if (r >= divisor_)
            q++;
        return static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
    }

private:
    int64_t divisor_;
    double reciprocal_;
};

template <int B, typename T, typename Divider>
void vLinearRows(const uint8_t *source, int64_t sourceWidth, int64_t sourceHeight, uint8_t *target, int64_t n,
                 int64_t m, const LinearTap *columns, int64_t firstRow, int64_t endRow, T *partialA, T *partialB)
{
    const int64_t dx = n > 1 ? n - 1 : 1;
    const int64_t dy = m > 1 ? m - 1 : 1;
    const Divider divide(dx * dy);
    const size_t sourceStride = static_cast<size_t>(sourceWidth) * B;
    const size_t width = static_cast<size_t>(n) * B;
    // The rows of partial sums held, by source row (-1: none yet).
    int64_t rowA = -1, rowB = -1;
    for (int64_t j = firstRow; j < endRow; j++) {
        const int64_t a = m > 1 ? j * (sourceHeight - 1) : 0;
        const int64_t sy = a / dy;
        const int64_t fy = a % dy;
        const int64_t sy1 = sy < sourceHeight - 1 ? sy + 1 : sy;
        const T wy0 = static_cast<T>(dy - fy);
        const T wy1 = static_cast<T>(fy);
        // Keep the row of sy in A and that of sy1 in B, making only those
        // that are not held yet.
        if (rowA != sy) {
            if (rowB == sy) {
                T *t = partialA;
                partialA = partialB;
                partialB = t;
                rowB = rowA;
            } else {
                vLinearRow<B>(source + static_cast<size_t>(sy) * sourceStride, columns, n, partialA);
            }
            rowA = sy;
        }
        if (rowB != sy1) {
            vLinearRow<B>(source + static_cast<size_t>(sy1) * sourceStride, columns, n, partialB);
            rowB = sy1;
        }
        uint8_t *out = target + static_cast<size_t>(j) * width;
        for (size_t k = 0; k < width; k++)
            out[k] = divide(partialA[k] * wy0 + partialB[k] * wy1);
    }
}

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

// Every byte as a double: a table read is cheaper than a conversion in the
// innermost loops, and gives the same value.
struct ByteValues {
    double value[256];
    constexpr ByteValues() : value()
    {
        for (int i = 0; i < 256; i++)
            value[i] = i;
    }
};
constexpr ByteValues kByteValues;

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

// Target rows per piece of work: enough that handing a piece to a thread
// costs little beside it. rowCost is the work of one target row in
// source-pixel visits times channels.
int64_t iRowsPerPiece(int64_t rowCost)
{
    const int64_t kWorkPerPiece = int64_t{1} << 18;
    return rowCost >= kWorkPerPiece ? 1 : kWorkPerPiece / (rowCost > 0 ? rowCost : 1);
}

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

uint8_t *poResizeBilinear(const Image &source, int32_t newWidth, int32_t newHeight)
{
    if (!bCanResize(source, newWidth, newHeight, "Image::vResizeBilinear", __LINE__))
        return nullptr;
    const int64_t b = source.bytesPerPixel;
    const size_t rowValues = static_cast<size_t>(newWidth) * b;
    // The largest dividend is 255*dx*dy; below 2^31 the sums fit 32 bits.
    const int64_t dx = newWidth > 1 ? newWidth - 1 : 1;
    const int64_t dy = newHeight > 1 ? newHeight - 1 : 1;
    const bool bSmall = 255 * dx * dy <= INT32_MAX;
    const size_t partialBytes = 2 * rowValues * (bSmall ? sizeof(uint32_t) : sizeof(int64_t));
    const int32_t workers = iGetWorkerCount(newHeight, iRowsPerPiece(4 * static_cast<int64_t>(rowValues)));
    Scratch<LinearTap> columns(static_cast<size_t>(newWidth));
    Scratch<uint8_t> partial(partialBytes * static_cast<size_t>(workers));
    MallocBlock<uint8_t[]> target(columns.bOk() && partial.bOk()
                                      ? poAllocatePixels(newWidth, newHeight, b, "Image::vResizeBilinear", __LINE__)
                                      : nullptr);
    if (!target)
        return nullptr;
    if (newWidth < 1 || newHeight < 1)
        return target.release();
    vLinearTaps(source.width, newWidth, b, columns.get());
    auto run = [&](auto sum, auto divider) {
        using T = decltype(sum);
        using Divider = decltype(divider);
        vForBytesPerPixel(source.bytesPerPixel, [&](auto B) {
            vParallelFor(newHeight, workers, [&](int32_t worker, int64_t first, int64_t end) {
                T *sums = reinterpret_cast<T *>(partial.get() + partialBytes * static_cast<size_t>(worker));
                vLinearRows<B.value, T, Divider>(source.pixels, source.width, source.height, target.get(),
                                                 newWidth, newHeight, columns.get(), first, end, sums,
                                                 sums + rowValues);
            });
        });
    };
    if (bSmall)
        run(uint32_t{}, SmallDivider(1));
    else
        run(int64_t{}, LargeDivider(1));
    return target.release();
}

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

} // namespace

uint8_t *poAllocatePixels(int64_t width, int64_t height, int64_t bytesPerPixel, const char *function, int line)
{
    uint8_t *pixels = poAllocatePictureBytes(static_cast<size_t>(width * height * bytesPerPixel));
    if (!pixels)
        vReportError("fit", function, line, "Out of memory for a picture of %lld x %lld.",
                     static_cast<long long>(width), static_cast<long long>(height));
    return pixels;
}

void vTakePixels(Image &image, uint8_t *pixels, int32_t width, int32_t height)
{
    free(image.pixels);
    image.pixels = pixels;
    image.width = width;
    image.height = height;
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

uint8_t *poResizePixels(const Image &source, int32_t newWidth, int32_t newHeight, uint32_t filter)
{
    if (newWidth == source.width && newHeight == source.height)
        return nullptr;
    switch (filter) {
    case ResizeFilter::Auto:
        if (newWidth < source.width || newHeight < source.height)
            return poResizeBox(source, newWidth, newHeight);
        return poResizeBilinear(source, newWidth, newHeight);
    case ResizeFilter::Nearest:
        return poResizeNearest(source, newWidth, newHeight);
    case ResizeFilter::Linear:
        return poResizeBilinear(source, newWidth, newHeight);
    case ResizeFilter::Box:
        return poResizeBox(source, newWidth, newHeight);
    case ResizeFilter::Bicubic:
        return poResizeBicubic(source, newWidth, newHeight);
    default:
        return nullptr;
    }
}

namespace {

void vTakeResized(Image &image, uint8_t *target, int32_t newWidth, int32_t newHeight)
{
    if (target)
        vTakePixels(image, target, newWidth, newHeight);
}

} // namespace

void Image::vResize(int32_t newWidth, int32_t newHeight, uint32_t filter)
{
    vTakeResized(*this, poResizePixels(*this, newWidth, newHeight, filter), newWidth, newHeight);
}

void Image::vResizeBilinear(int32_t newWidth, int32_t newHeight)
{
    vTakeResized(*this, poResizeBilinear(*this, newWidth, newHeight), newWidth, newHeight);
}

void Image::vResizeBox(int32_t newWidth, int32_t newHeight)
{
    vTakeResized(*this, poResizeBox(*this, newWidth, newHeight), newWidth, newHeight);
}

void Image::vResizeBicubic(int32_t newWidth, int32_t newHeight)
{
    vTakeResized(*this, poResizeBicubic(*this, newWidth, newHeight), newWidth, newHeight);
}
