#ifndef ZEM_FIT_RESAMPLE_H
#define ZEM_FIT_RESAMPLE_H

#include "image.h"

#include <cstdint>

// The resampling filters are Image::vResize and its kin (fit_resample.cpp).
// These two hand a new pixel buffer to a picture, for the filters and for
// Image::vFit alike.

// A buffer for width x height pixels of bytesPerPixel bytes (at least one
// byte); null, reported as from function and line, when it cannot be had.
uint8_t *poAllocatePixels(int64_t width, int64_t height, int64_t bytesPerPixel, const char *function, int line);

// Frees the picture's pixel buffer and makes pixels, of width x height
// pixels of the picture's own format, its new one.
void vTakePixels(Image &image, uint8_t *pixels, int32_t width, int32_t height);

#endif
