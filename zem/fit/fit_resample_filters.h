#ifndef ZEM_FIT_RESAMPLE_FILTERS_H
#define ZEM_FIT_RESAMPLE_FILTERS_H

// What the resampling filters behind Image::vResize share. Each filter is a
// file of its own: fit_resample_nearest.cpp, fit_resample_linear.cpp,
// fit_resample_box.cpp and fit_resample_bicubic.cpp; fit_resample.cpp
// chooses among them.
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

#include "image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

// The filters: the pixels of source resized to newWidth x newHeight, in a
// new buffer of the source's bytes per pixel that the caller frees with
// free(); null when the resize cannot be made (reported). The bicubic one
// also gives null, unreported, for the size the source has and for an empty
// size.
uint8_t *poResizeNearest(const Image &source, int32_t newWidth, int32_t newHeight);
uint8_t *poResizeBilinear(const Image &source, int32_t newWidth, int32_t newHeight);
uint8_t *poResizeBox(const Image &source, int32_t newWidth, int32_t newHeight);
uint8_t *poResizeBicubic(const Image &source, int32_t newWidth, int32_t newHeight);

// A resampler may be called with any size; the ones from vFit are already
// checked, these are for direct callers: false, reported as from function
// and line, for a size that cannot be made.
bool bCanResize(const Image &image, int32_t newWidth, int32_t newHeight, const char *function, int line);

// Target rows per piece of work: enough that handing a piece to a thread
// costs little beside it. rowCost is the work of one target row in
// source-pixel visits times channels.
int64_t iRowsPerPiece(int64_t rowCost);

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
inline constexpr ByteValues kByteValues;

#endif
