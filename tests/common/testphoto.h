#ifndef ZEM_TESTPHOTO_H
#define ZEM_TESTPHOTO_H

#include "image.h"

#include <cstdint>

// A deterministic RGB picture that behaves like a photograph for the
// converters: smooth gradients, hard edges, shapes of many colours and fine
// noise. Pixel aspect 1.0. The caller deletes it.
Image *poMakePhotoLikeImage(int32_t width, int32_t height, uint32_t seed = 1);

#endif
