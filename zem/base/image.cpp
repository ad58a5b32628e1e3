#include "image.h"

#include "error.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

uint8_t *poAllocatePictureBytes(size_t size)
{
    if (size == 0)
        size = 1;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Large pages are 2 MB; below a few of them the plain block is as good.
    constexpr size_t kLargePage = size_t{2} << 20;
    if (size >= 4 * kLargePage) {
        void *block = nullptr;
        if (posix_memalign(&block, kLargePage, size) != 0)
            return nullptr;
        // A hint only: where the system has no large page to give, the block
        // works all the same.
        madvise(block, size & ~(kLargePage - 1), MADV_HUGEPAGE);
        return static_cast<uint8_t *>(block);
    }
#endif
    return static_cast<uint8_t *>(malloc(size));
}

bool bCheckPictureSize(int64_t width, int64_t height, int64_t bytesPerPixel, const char *file,
                       const char *function, int line)
{
    if (width >= 1 && height >= 1 && bytesPerPixel >= 1 && bytesPerPixel <= 4 && width <= kMaxPicturePixels &&
        height <= kMaxPicturePixels && width * height <= kMaxPicturePixels &&
        width * height <= kMaxPictureBytes / bytesPerPixel)
        return true;
    vReportError(file, function, line, "Picture size %lld x %lld is not supported.",
                 static_cast<long long>(width), static_cast<long long>(height));
    return false;
}

Image::Image(int32_t width, int32_t height, uint32_t bytesPerPixel, uint32_t fill, double pixelAspectRatio)
    : width(width), height(height), bytesPerPixel(bytesPerPixel), pixels(nullptr),
      pixelAspectRatio(pixelAspectRatio), ditherMode(0), ditherMatrix(nullptr), ditherLow(0), ditherHigh(0)
{
    // The program's own callers never ask for more; a picture that would
    // overflow the accessors' arithmetic becomes empty instead.
    int64_t size = static_cast<int64_t>(width) * height * bytesPerPixel;
    if (width < 0 || height < 0 || bytesPerPixel < 1 || bytesPerPixel > 4 || size > kMaxPictureBytes) {
        vReportError("image", "Image::Image", __LINE__, "Picture size %d x %d is not supported.", width, height);
        this->width = 0;
        this->height = 0;
        size = 0;
    }
    // A black picture comes zeroed from calloc, which for a large one maps
    // pages that are zero already: no page is touched until it is written,
    // and a picture that is mostly left black (a damaged file's rows after
    // its data) costs only what is written. Other pictures are written whole
    // at once and take large pages.
    pixels = fill == 0 ? static_cast<uint8_t *>(calloc(size > 0 ? static_cast<size_t>(size) : 1, 1))
                       : poAllocatePictureBytes(static_cast<size_t>(size));
    if (!pixels) {
        vReportError("image", "Image::Image", __LINE__, "Out of memory for a picture of %d x %d.", width, height);
        this->width = 0;
        this->height = 0;
        pixels = static_cast<uint8_t *>(malloc(1));
        size = 0;
    }
    if (fill == 1) {
        const Color white = {255, 255, 255, 255};
        const Color black = {0, 0, 0, 255};
        for (int32_t y = 0; y < this->height; y++)
            for (int32_t x = 0; x < this->width; x++)
                vSetPixel(x, y, ((x + y) & 1) == 0 ? white : black);
    }
}

Image::~Image()
{
    free(pixels);
    free(ditherMatrix);
}

Image *Image::poClone() const
{
    Image *clone = new Image(width, height, bytesPerPixel, 2, pixelAspectRatio);
    if (clone->width == width && clone->height == height)
        memcpy(clone->pixels, pixels, static_cast<size_t>(width) * height * bytesPerPixel);
    return clone;
}

// Bayer index matrix of size n (a power of two), entry x + y*n: B_2m is made
// of the quadrants 4B_m, 4B_m+2 (top) and 4B_m+3, 4B_m+1 (bottom).
static void vBuildBayerIndexes(int32_t n, int32_t *indexes)
{
    indexes[0] = 0;
    for (int32_t m = 1; m < n; m *= 2) {
        int32_t next[64];
        const int32_t size = m * 2;
        for (int32_t y = 0; y < m; y++) {
            for (int32_t x = 0; x < m; x++) {
                const int32_t b = 4 * indexes[x + y * m];
                next[x + y * size] = b;
                next[(x + m) + y * size] = b + 2;
                next[x + (y + m) * size] = b + 3;
                next[(x + m) + (y + m) * size] = b + 1;
            }
        }
        memcpy(indexes, next, sizeof(int32_t) * size * size);
    }
}

void Image::vSetDithering(uint32_t mode, double bayerFactor, double lowThreshold, double highThreshold)
{
    free(ditherMatrix);
    ditherMatrix = nullptr;
    ditherMode = mode;
    ditherLow = iTruncateToInt32(lowThreshold * 255);
    ditherHigh = iTruncateToInt32(highThreshold * 255);
    if (mode < 2 || mode > 4)
        return;
    const int32_t n = mode == 2 ? 2 : (mode == 3 ? 4 : 8);
    int32_t indexes[64];
    vBuildBayerIndexes(n, indexes);
    ditherMatrix = static_cast<int32_t *>(malloc(sizeof(int32_t) * n * n));
    if (!ditherMatrix) {
        ditherMode = 0;
        return;
    }
    for (int32_t i = 0; i < n * n; i++) {
        const double t = static_cast<double>(indexes[i]) / static_cast<double>(n * n) - 0.5;
        const double v = (bayerFactor * t) * 255.0;
        // An offset beyond +-255 reads exactly as +-255 once the component
        // is clamped; holding it there keeps the sum in oGetPixel in range
        // for any factor from the settings store.
        int32_t d = iRoundHalfAway(v);
        ditherMatrix[i] = d < -255 ? -255 : (d > 255 ? 255 : d);
    }
}
