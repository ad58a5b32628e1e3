// The retro-format decoder backed by the system's RECOIL library.
#include "retrodecoder.h"

#include <recoil.h>

// The handle's type is taken from what RECOIL_New returns, so it need not be spelled out here.
struct RetroDecoder {
    decltype(RECOIL_New()) decoder;
};

RetroDecoder *poNewRetroDecoder()
{
    RetroDecoder *retro = new RetroDecoder{RECOIL_New()};
    // When the library cannot make a decoder, the wrapper is freed and null is returned. Every
    // later call accepts that null: it decodes nothing and reports a 0 x 0 picture with no pixels.
    if (retro->decoder == nullptr) {
        delete retro;
        return nullptr;
    }
    return retro;
}

bool bDecodeRetroPicture(RetroDecoder *retro, const char *path, const uint8_t *bytes, int32_t count)
{
    return retro != nullptr && RECOIL_Decode(retro->decoder, path, bytes, count);
}

int32_t iGetRetroPictureWidth(const RetroDecoder *retro)
{
    return retro == nullptr ? 0 : RECOIL_GetWidth(retro->decoder);
}

int32_t iGetRetroPictureHeight(const RetroDecoder *retro)
{
    return retro == nullptr ? 0 : RECOIL_GetHeight(retro->decoder);
}

// The library hands out 32-bit values; only their low 24 bits are read.
const uint32_t *puGetRetroPicturePixels(const RetroDecoder *retro)
{
    return retro == nullptr ? nullptr : reinterpret_cast<const uint32_t *>(RECOIL_GetPixels(retro->decoder));
}

void vDeleteRetroDecoder(RetroDecoder *retro)
{
    // Freeing the null that a failed poNewRetroDecoder returns does nothing.
    if (retro == nullptr)
        return;
    RECOIL_Delete(retro->decoder);
    delete retro;
}
