#ifndef ZEM_ERRORDIFFUSION_H
#define ZEM_ERRORDIFFUSION_H

#include "colorerror.h"
#include "image.h"
#include "mallocblock.h"

#include <cstdint>
#include <cstring>

// Carries the difference between the wanted and the chosen colour of each
// pixel on to the pixels still to come (right, below-left, below and
// below-right, weighted by the pixel aspect), and sums the squared
// differences for the ColorError. One object per conversion: for each row,
// for each column in increasing order, vAddError, choose, vSpreadError; then
// vNextRow after the row.
//
// Columns outside 0..width-1 never reach the rows or the sums: a converter
// that works in blocks may step past the right edge of a cut picture, and
// those positions are not part of the picture.
class ErrorDiffusion {
public:
    // The columns x-1..x+8 that vSaveWindow and vRestoreWindow copy.
    static constexpr int32_t kWindowEntries = 10;

    // Squared differences of R, G, B. 64 bits: at 512 x 424 a 32-bit sum can
    // overflow.
    int64_t sums[3];
    int64_t savedSums[3];
    uint8_t enabled; // error is carried (the factor is not 0)
    double savedCurrent[kWindowEntries][3];
    double savedNext[kWindowEntries][3];
    double weightRight;
    double weightDiagonal; // each of below-left and below-right
    double weightBelow;
    int32_t width;
    int32_t height;

    // pixelAspectRatio is pixel width over height; one that is not a positive
    // finite number is reported and taken as 1.0.
    ErrorDiffusion(int32_t width, int32_t height, double pixelAspectRatio, double factor);
    // A diffusion of the size and weights of whole, with sums of its own,
    // that carries into rows it does not own: a worker of a wavefront, which
    // points it at the rows of the row it converts with vCarryInto.
    struct CarrierOf {
        const ErrorDiffusion &whole;
    };
    explicit ErrorDiffusion(CarrierOf carrier);
    ErrorDiffusion(const ErrorDiffusion &) = delete;
    ErrorDiffusion &operator=(const ErrorDiffusion &) = delete;

    // The doubles of one row of carried error: R, G and B of each column and
    // of one column past the last.
    size_t iGetRowEntries() const { return (static_cast<size_t>(width) + 1) * 3; }

    // Adds the error carried into column x, rounded half away from zero, to
    // R, G and B of c, each clamped to 0..255.
    inline void vAddError(int32_t x, Color &c) const;
    // wanted is the colour after vAddError, chosen the one shown. Sums the
    // squared differences (always) and carries them on (when enabled). A is
    // never read.
    inline void vSpreadError(int32_t x, const Color &wanted, const Color &chosen);
    // What vAddError (x+1, c) would make of c after vSpreadError (x, wanted,
    // chosen), to the bit, with nothing changed: a converter that tries
    // choices can follow one to the next column without carrying it out.
    inline void vAddErrorAfterSpread(int32_t x, const Color &wanted, const Color &chosen, Color &c) const;
    void vNextRow();
    // Save and put back the carried error of columns x-1..x+8 (within the
    // row) of both rows, and the sums: a converter can try a choice for up to
    // 8 pixels from x and undo it.
    inline void vSaveWindow(int32_t x);
    inline void vRestoreWindow(int32_t x);
    ColorError oGetColorError() const;

    // The carried error of the row being converted and of the following one
    // (width+1 entries of R, G and B each), null when none is carried.
    double *pdGetCurrentRow() const { return currentRow_; }
    double *pdGetNextRow() const { return nextRow_; }
    // A carrier's rows from now on: current and next, of width+1 entries
    // each, owned by the caller and kept for as long as this carries into
    // them. Nothing when no error is carried.
    void vCarryInto(double *current, double *next)
    {
        if (!enabled)
            return;
        currentRow_ = current;
        nextRow_ = next;
    }

private:
    bool bInRow(int32_t x) const { return static_cast<uint32_t>(x) < static_cast<uint32_t>(width); }
    static inline uint8_t iAddCarried(uint8_t component, double carried);
    inline void vGetWindow(int32_t x, int64_t *first, int64_t *count) const;

    // width+1 entries of R, G, B each: the error carried into each column of
    // the row being converted and of the following row. Entry width takes
    // what the last column spills right; no pixel reads it. Null when no
    // error is carried. They take turns in the two blocks of rowBlocks_, or
    // point into a wavefront's rows (vCarryInto).
    double *currentRow_;
    double *nextRow_;
    MallocBlock<double[]> rowBlocks_[2];
};

inline uint8_t ErrorDiffusion::iAddCarried(uint8_t component, double carried)
{
    // Rounded half away from zero. Past +-255 the clamp below gives the same
    // component, so n is bounded to +-256 first; not a number adds nothing.
    int32_t n;
    if (carried > -256.0 && carried < 256.0)
        n = static_cast<int32_t>(carried >= 0.0 ? carried + 0.5 : carried - 0.5);
    else
        n = carried >= 256.0 ? 256 : (carried <= -256.0 ? -256 : 0);
    const int32_t v = component + n;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline void ErrorDiffusion::vAddError(int32_t x, Color &c) const
{
    if (!enabled || !bInRow(x))
        return;
    const double *e = currentRow_ + 3 * static_cast<int64_t>(x);
    c.R = iAddCarried(c.R, e[0]);
    c.G = iAddCarried(c.G, e[1]);
    c.B = iAddCarried(c.B, e[2]);
}

inline void ErrorDiffusion::vSpreadError(int32_t x, const Color &wanted, const Color &chosen)
{
    if (!bInRow(x))
        return;
    const int32_t d[3] = {wanted.R - chosen.R, wanted.G - chosen.G, wanted.B - chosen.B};
    sums[0] += d[0] * d[0];
    sums[1] += d[1] * d[1];
    sums[2] += d[2] * d[2];
    if (!enabled)
        return;
    const double e[3] = {static_cast<double>(d[0]), static_cast<double>(d[1]), static_cast<double>(d[2])};
    double *right = currentRow_ + 3 * (static_cast<int64_t>(x) + 1);
    double *below = nextRow_ + 3 * static_cast<int64_t>(x);
    for (int k = 0; k < 3; k++) {
        right[k] += e[k] * weightRight;
        below[k] += e[k] * weightBelow;
        below[3 + k] += e[k] * weightDiagonal;
    }
    if (x > 0)
        for (int k = 0; k < 3; k++)
            below[k - 3] += e[k] * weightDiagonal;
}

inline void ErrorDiffusion::vAddErrorAfterSpread(int32_t x, const Color &wanted, const Color &chosen,
                                                 Color &c) const
{
    if (!enabled || !bInRow(x + 1))
        return;
    const double *e = currentRow_ + 3 * (static_cast<int64_t>(x) + 1);
    if (!bInRow(x)) {
        c.R = iAddCarried(c.R, e[0]);
        c.G = iAddCarried(c.G, e[1]);
        c.B = iAddCarried(c.B, e[2]);
        return;
    }
    // The same operations as the carry to the right in vSpreadError.
    c.R = iAddCarried(c.R, e[0] + static_cast<double>(wanted.R - chosen.R) * weightRight);
    c.G = iAddCarried(c.G, e[1] + static_cast<double>(wanted.G - chosen.G) * weightRight);
    c.B = iAddCarried(c.B, e[2] + static_cast<double>(wanted.B - chosen.B) * weightRight);
}

inline void ErrorDiffusion::vGetWindow(int32_t x, int64_t *first, int64_t *count) const
{
    const int64_t start = x > 0 ? static_cast<int64_t>(x) - 1 : 0;
    const int64_t last = static_cast<int64_t>(x) + (kWindowEntries - 2);
    const int64_t end = last < width - 1 ? last : static_cast<int64_t>(width) - 1;
    *first = start;
    *count = end >= start ? end - start + 1 : 0;
}

inline void ErrorDiffusion::vSaveWindow(int32_t x)
{
    memcpy(savedSums, sums, sizeof(sums));
    int64_t first, count;
    vGetWindow(x, &first, &count);
    if (!currentRow_ || count == 0)
        return;
    memcpy(savedCurrent, currentRow_ + 3 * first, static_cast<size_t>(count) * 3 * sizeof(double));
    memcpy(savedNext, nextRow_ + 3 * first, static_cast<size_t>(count) * 3 * sizeof(double));
}

inline void ErrorDiffusion::vRestoreWindow(int32_t x)
{
    memcpy(sums, savedSums, sizeof(sums));
    int64_t first, count;
    vGetWindow(x, &first, &count);
    if (!currentRow_ || count == 0)
        return;
    memcpy(currentRow_ + 3 * first, savedCurrent, static_cast<size_t>(count) * 3 * sizeof(double));
    memcpy(nextRow_ + 3 * first, savedNext, static_cast<size_t>(count) * 3 * sizeof(double));
}

#endif
