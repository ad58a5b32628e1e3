// The bilinear filter of Image::vResize: each target pixel weighs the four
// source pixels around its place, in integers. What the filters share is in
// fit_resample_filters.h.

#include "fit_resample_filters.h"

#include "fit_resample.h"
#include "mallocblock.h"
#include "threadpool.h"

#include <climits>

namespace {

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

} // namespace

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
