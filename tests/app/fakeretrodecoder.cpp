/*
 * Implements the retro-decoder functions over an in-memory fake. poNewRetroDecoder allocates a
 * decoder, bDecodeRetroPicture fills it from the magic, the little-endian size words and the pixel
 * words, the getters read it back, and vDeleteRetroDecoder frees it. Each decode call is appended
 * to the shared log, and liveDecoders rises on creation and falls on deletion, so a test can check
 * that every decoder was freed. oMakeFakeRetroFile writes the same layout that the decoder reads.
 */
#include "fakeretrodecoder.h"

#include "retrodecoder.h"

#include <cstring>

struct RetroDecoder {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    // Stands for the pixels of a size too large to hold.
    uint32_t placeholder = 0;
    // Set by every accepted decode, even when no pixels were read; until then
    // puGetRetroPicturePixels returns null.
    bool hasPixels = false;
};

namespace {

// Least significant byte first: the bytes 0x10 0x00 0x00 0x00 give 16. Four bytes must be readable
// at p.
uint32_t uReadLittleEndian(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes the lowest byte first, the inverse of uReadLittleEndian.
void vAppendLittleEndian(std::vector<uint8_t> &bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

} // namespace

FakeRetroDecoderLog &oFakeRetroDecoderLog()
{
    static FakeRetroDecoderLog log;
    return log;
}

std::vector<uint8_t> oMakeFakeRetroFile(uint32_t width, uint32_t height, const std::vector<uint32_t> &pixels)
{
    // strlen leaves out the terminating null, so the file is the magic's characters, then width,
    // height and each pixel. A pixel vector shorter than width * height gives a file that decodes
    // to a size without pixels.
    std::vector<uint8_t> bytes(kFakeRetroMagic, kFakeRetroMagic + strlen(kFakeRetroMagic));
    vAppendLittleEndian(bytes, width);
    vAppendLittleEndian(bytes, height);
    for (const uint32_t pixel : pixels)
        vAppendLittleEndian(bytes, pixel);
    return bytes;
}

RetroDecoder *poNewRetroDecoder()
{
    ++oFakeRetroDecoderLog().liveDecoders;
    return new RetroDecoder;
}

bool bDecodeRetroPicture(RetroDecoder *decoder, const char *path, const uint8_t *bytes, int32_t count)
{
    // Logged before any check, so refused data is recorded too.
    oFakeRetroDecoderLog().calls.push_back({path, count});
    const size_t magic = strlen(kFakeRetroMagic);
    // Refuses a negative count, data too short for the magic and both size words, or a wrong
    // magic; nothing past count is read.
    if (count < 0 || static_cast<size_t>(count) < magic + 8 || memcmp(bytes, kFakeRetroMagic, magic) != 0)
        return false;
    const uint32_t width = uReadLittleEndian(bytes + magic);
    const uint32_t height = uReadLittleEndian(bytes + magic + 4);
    decoder->width = static_cast<int32_t>(width);
    decoder->height = static_cast<int32_t>(height);
    const uint64_t pixelCount = uint64_t(width) * height;
    // Pixels are read only when the rest of the data is exactly width * height words: a 2 x 3
    // picture needs 24 bytes after the header. Any other length leaves pixels empty while the size
    // stays set.
    if (pixelCount * 4 == static_cast<uint64_t>(count) - magic - 8) {
        decoder->pixels.resize(pixelCount);
        for (uint64_t i = 0; i < pixelCount; ++i)
            decoder->pixels[i] = uReadLittleEndian(bytes + magic + 8 + 4 * i);
    }
    decoder->hasPixels = true;
    return true;
}

int32_t iGetRetroPictureWidth(const RetroDecoder *decoder)
{
    return decoder->width;
}

int32_t iGetRetroPictureHeight(const RetroDecoder *decoder)
{
    return decoder->height;
}

const uint32_t *puGetRetroPicturePixels(const RetroDecoder *decoder)
{
    if (!decoder->hasPixels)
        return nullptr;
    // An empty vector hands out the lone placeholder word, a non-null pointer that backs a single
    // value.
    return decoder->pixels.empty() ? &decoder->placeholder : decoder->pixels.data();
}

void vDeleteRetroDecoder(RetroDecoder *decoder)
{
    // Null is accepted and leaves the live count unchanged.
    if (decoder == nullptr)
        return;
    // Balances the increment in poNewRetroDecoder.
    --oFakeRetroDecoderLog().liveDecoders;
    delete decoder;
}
