/*
 * Turns the pixel aspect and factor into the right, below and diagonal weights, owns the two rows
 * of carried error that vNextRow swaps, and turns the summed squared differences into the
 * ColorError. A carrier copies only size, weights and the enabled flag; its rows come from
 * vCarryInto.
 */
#include "errordiffusion.h"

#include "error.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

ErrorDiffusion::ErrorDiffusion(int32_t width, int32_t height, double pixelAspectRatio, double factor)
    : sums{0, 0, 0}, savedSums{0, 0, 0}, enabled(factor != 0.0),
      savedCurrent{}, savedNext{}, weightRight(0.0), weightDiagonal(0.0), weightBelow(0.0),
      width(width > 0 ? width : 0), height(height > 0 ? height : 0), currentRow_(nullptr), nextRow_(nullptr)
{
    double k = pixelAspectRatio;
    if (!(k > 0.0) || !std::isfinite(k)) {
        vReportError("errordiffusion", "ErrorDiffusion::ErrorDiffusion", __LINE__,
                     "Pixel aspect ratio %g is not usable: 1.0 is taken.", pixelAspectRatio);
        k = 1.0;
    }
    // The weights sum to factor: below times (1 + a + 2b). At aspect 1.0, a = 1 and b = 0.5, so
    // below and right each get factor/3 and each diagonal factor/6.
    const double a = 1.0 / k;
    const double b = 1.0 / (k + 1.0);
    weightBelow = factor / ((b + b) + (a + 1.0));
    weightRight = weightBelow * a;
    weightDiagonal = weightBelow * b;

    // Without a carry the rows are never read, so they are not made.
    if (!enabled)
        return;
    const size_t entries = iGetRowEntries();
    rowBlocks_[0].reset(static_cast<double *>(calloc(entries, sizeof(double))));
    rowBlocks_[1].reset(static_cast<double *>(calloc(entries, sizeof(double))));
    if (!rowBlocks_[0] || !rowBlocks_[1]) {
        vReportError("errordiffusion", "ErrorDiffusion::ErrorDiffusion", __LINE__,
                     "Out of memory for the error rows of width %d: no error is carried.", this->width);
        rowBlocks_[0].reset();
        rowBlocks_[1].reset();
        // Disabled, vAddError and vSpreadError never touch the null rows; only the sums go on.
        enabled = 0;
        return;
    }
    currentRow_ = rowBlocks_[0].get();
    nextRow_ = rowBlocks_[1].get();
}

// With enabled set, vCarryInto must give rows before any vAddError, which reads currentRow_.
ErrorDiffusion::ErrorDiffusion(CarrierOf carrier)
    : sums{0, 0, 0}, savedSums{0, 0, 0}, enabled(carrier.whole.enabled), savedCurrent{}, savedNext{},
      weightRight(carrier.whole.weightRight), weightDiagonal(carrier.whole.weightDiagonal),
      weightBelow(carrier.whole.weightBelow), width(carrier.whole.width), height(carrier.whole.height),
      currentRow_(nullptr), nextRow_(nullptr)
{
}

void ErrorDiffusion::vNextRow()
{
    if (!currentRow_)
        return;
    // The following row becomes the current one, and the old current row,
    // cleared, the following one.
    double *row = currentRow_;
    currentRow_ = nextRow_;
    nextRow_ = row;
    // vSpreadError only adds into the next row, so the swapped-in block must lose the finished
    // row's error.
    memset(nextRow_, 0, iGetRowEntries() * sizeof(double));
}

ColorError ErrorDiffusion::oGetColorError() const
{
    const int64_t n = static_cast<int64_t>(width) * height;
    // An empty picture has no difference to average.
    if (n == 0)
        return ColorError{0.0, 0.0, 0.0};
    // Root mean square per component: sums[0] of 400 over 100 pixels gives 2.0.
    return ColorError{sqrt(static_cast<double>(sums[0]) / static_cast<double>(n)),
                      sqrt(static_cast<double>(sums[1]) / static_cast<double>(n)),
                      sqrt(static_cast<double>(sums[2]) / static_cast<double>(n))};
}
