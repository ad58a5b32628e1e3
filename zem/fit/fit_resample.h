#ifndef ZEM_FIT_RESAMPLE_H
#define ZEM_FIT_RESAMPLE_H

#include "image.h"

#include <cstdint>

// The resampling behind Image::vResize and its kin: fit_resample.cpp chooses
// among the filters of fit_resample_filters.h.

// The pixels of source resized to newWidth x newHeight as Image::vResize
// would make them (by ResizeFilter), in a new buffer of the source's bytes
// per pixel that the caller frees with free(); source is only read. Null
// when the picture would stay as it is: the size is already that, the
// filter is unknown, the bicubic filter is asked for an empty size, or the
// resize cannot be made (reported).
uint8_t *poResizePixels(const Image &source, int32_t newWidth, int32_t newHeight, uint32_t filter);

// These two hand a new pixel buffer to a picture, for the filters and for
// Image::vFit alike.

// A buffer for width x height pixels of bytesPerPixel bytes (at least one
// byte); null, reported as from function and line, when it cannot be had.
uint8_t *poAllocatePixels(int64_t width, int64_t height, int64_t bytesPerPixel, const char *function, int line);

// Frees the picture's pixel buffer and makes pixels, of width x height
// pixels of the picture's own format, its new one.
void vTakePixels(Image &image, uint8_t *pixels, int32_t width, int32_t height);

#endif
