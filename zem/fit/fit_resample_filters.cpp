// The checks and the sharing out of work that every resampling filter
// takes.

#include "fit_resample_filters.h"

#include "error.h"

bool bCanResize(const Image &image, int32_t newWidth, int32_t newHeight, const char *function, int line)
{
    // Taken in 64 bits, so the product cannot overflow; a zero width or height passes here and
    // makes an empty picture.
    if (newWidth < 0 || newHeight < 0 ||
        static_cast<int64_t>(newWidth) * newHeight > kMaxPictureBytes / static_cast<int64_t>(image.bytesPerPixel)) {
        vReportError("fit", function, line, "Picture size %d x %d is not supported.", newWidth, newHeight);
        return false;
    }
    // Only a non-empty target needs source pixels to read, so an empty source may still be resized
    // to an empty size.
    if (newWidth > 0 && newHeight > 0 && (image.width < 1 || image.height < 1)) {
        vReportError("fit", function, line, "An empty picture cannot be resized to %d x %d.", newWidth, newHeight);
        return false;
    }
    return true;
}

int64_t iRowsPerPiece(int64_t rowCost)
{
    const int64_t kWorkPerPiece = int64_t{1} << 18;
    // For example, a rowCost of 1000 gives 262144 / 1000 = 262 rows; 2^18 or more gives one row,
    // and a cost of zero or below counts as 1.
    return rowCost >= kWorkPerPiece ? 1 : kWorkPerPiece / (rowCost > 0 ? rowCost : 1);
}
