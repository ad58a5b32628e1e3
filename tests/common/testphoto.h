#ifndef ZEM_TESTPHOTO_H
#define ZEM_TESTPHOTO_H

#include "image.h"
#include "palette.h"

#include <cstdint>

// A deterministic RGB picture that behaves like a photograph for the
// converters: smooth gradients, hard edges, shapes of many colours and fine
// noise. Pixel aspect 1.0. The caller deletes it.
Image *poMakePhotoLikeImage(int32_t width, int32_t height, uint32_t seed = 1);

// A 16-colour palette spread over the colours of a picture: entry i is the
// pixel (n / 16) * i + offset in reading order, n the pixel count, with the
// fourth byte 0.
Palette oMakePhotoPalette(const Image &image, int32_t offset);

#endif
