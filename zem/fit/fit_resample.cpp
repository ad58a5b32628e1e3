// The choice among the resampling filters behind Image::vResize (each in a
// file of its own, see fit_resample_filters.h), and the handing over of the
// pixels they make.

#include "fit_resample.h"

#include "error.h"
#include "fit_resample_filters.h"
#include "settings.h"

#include <cstdlib>

// The caller's function and line go into the report, so it names the fit or clone that asked. The
// byte count is width × height × bytesPerPixel, for example 1920 × 1080 × 3 = 6,220,800.
uint8_t *poAllocatePixels(int64_t width, int64_t height, int64_t bytesPerPixel, const char *function, int line)
{
    uint8_t *pixels = poAllocatePictureBytes(static_cast<size_t>(width * height * bytesPerPixel));
    if (!pixels)
        vReportError("fit", function, line, "Out of memory for a picture of %lld x %lld.",
                     static_cast<long long>(width), static_cast<long long>(height));
    return pixels;
}

// The old buffer is freed before the new one is taken, so pixels must never be the image's own
// buffer. Only width and height are set here; bytesPerPixel stays as the caller leaves it.
void vTakePixels(Image &image, uint8_t *pixels, int32_t width, int32_t height)
{
    free(image.pixels);
    image.pixels = pixels;
    image.width = width;
    image.height = height;
}

// Null means no new buffer: the size is unchanged, the filter is unknown, or the filter made none.
// Callers then keep the source's pixels.
uint8_t *poResizePixels(const Image &source, int32_t newWidth, int32_t newHeight, uint32_t filter)
{
    if (newWidth == source.width && newHeight == source.height)
        return nullptr;
    switch (filter) {
    case ResizeFilter::Auto:
        // Auto shrinks with the box filter when either side gets smaller, for example 800 × 600 to
        // 400 × 900. It enlarges bilinearly only when neither side shrinks.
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

// A null result leaves the picture's pixels and size untouched, so a skipped or failed resize
// changes nothing here.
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
