// The stand-in for a system without the retro-format decoder library: it
// decodes nothing, so every dropped file goes on to the program's own
// readers.
#include "retrodecoder.h"

struct RetroDecoder {};

RetroDecoder *poNewRetroDecoder()
{
    return new RetroDecoder;
}

bool bDecodeRetroPicture(RetroDecoder *, const char *, const uint8_t *, int32_t)
{
    return false;
}

int32_t iGetRetroPictureWidth(const RetroDecoder *)
{
    return 0;
}

int32_t iGetRetroPictureHeight(const RetroDecoder *)
{
    return 0;
}

const uint32_t *puGetRetroPicturePixels(const RetroDecoder *)
{
    return nullptr;
}

void vDeleteRetroDecoder(RetroDecoder *decoder)
{
    delete decoder;
}
