#ifndef ZEMUI_RETRODECODER_H
#define ZEMUI_RETRODECODER_H

#include <cstdint>

// The decoder of other retro computers' picture formats that dropped files
// are offered to first. The window reaches it only through these calls; the
// program links either the system's decoder library or a stand-in that
// decodes nothing, and the tests link a fake of their own.
struct RetroDecoder;

// A new decoder, which the caller frees with vDeleteRetroDecoder.
RetroDecoder *poNewRetroDecoder();

// Decodes the bytes of the file at path (the local 8-bit encoding); the
// decoder picks the format by the name's extension. True when a picture came
// out.
bool bDecodeRetroPicture(RetroDecoder *decoder, const char *path, const uint8_t *bytes, int32_t count);

// The decoded picture: its size, and width * height pixels 0xRRGGBB (red in
// bits 16-23, blue in bits 0-7), the top row first, left to right. The
// pixels stay valid until the decoder is freed.
int32_t iGetRetroPictureWidth(const RetroDecoder *decoder);
int32_t iGetRetroPictureHeight(const RetroDecoder *decoder);
const uint32_t *puGetRetroPicturePixels(const RetroDecoder *decoder);

// Frees the decoder and its picture; none is allowed.
void vDeleteRetroDecoder(RetroDecoder *decoder);

#endif
