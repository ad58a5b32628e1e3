// The PNG reader on any bytes, their chunk checksums made right first: a
// mutation would otherwise rarely get past libpng's check of them.
#include "format_png.h"
#include "fuzz_support.h"

#include <zlib.h>

#include <vector>

namespace {

uint32_t iBigEndian(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// Every whole chunk after the 8-byte signature: length, type, data, CRC of
// type and data.
void vMendChecksums(std::vector<uint8_t> &png)
{
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = iBigEndian(&png[at]);
        if (length > png.size() - at - 12)
            break;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &png[at + 4], length + 4));
        uint8_t *out = &png[at + 8 + length];
        for (int i = 0; i < 4; i++)
            out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> png(data, data + size);
    vMendChecksums(png);
    MemoryFile file({png.data(), png.size()});
    Image *picture = poReadImageFromPNGFile(file.get());
    vCheckPicture(picture);
    delete picture;
    return 0;
}
