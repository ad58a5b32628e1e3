#ifndef ZEMUI_TESTS_FAKERETRODECODER_H
#define ZEMUI_TESTS_FAKERETRODECODER_H

#include <cstdint>
#include <string>
#include <vector>

// The window tests link this fake in place of a retro-format decoder. It
// decodes any file, whatever its name, whose bytes are kFakeRetroMagic, the
// width and the height as 32-bit little-endian numbers, then (when they are
// there) width * height pixels 0xRRGGBB as 32-bit little-endian numbers, top
// row first. A size whose pixels the file does not hold decodes to a picture
// without pixel storage behind it, which the window must refuse before it
// reads any.
inline constexpr char kFakeRetroMagic[] = "FAKERETRO";

// Every call to decode, in order, and how many decoders are alive.
struct FakeRetroDecoderLog {
    struct Call {
        std::string path;
        int32_t count;
    };
    std::vector<Call> calls;
    int liveDecoders = 0;
};

FakeRetroDecoderLog &oFakeRetroDecoderLog();

// The bytes of a fake retro file of that size and those pixels.
std::vector<uint8_t> oMakeFakeRetroFile(uint32_t width, uint32_t height, const std::vector<uint32_t> &pixels);

#endif
