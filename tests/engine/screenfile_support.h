#ifndef ZEM_SCREENFILE_SUPPORT_H
#define ZEM_SCREENFILE_SUPPORT_H

#include "format_zem.h"
#include "test_support.h"
#include "vram.h"

#include <cstdio>
#include <memory>
#include <vector>

// A BSAVE file: 0xFE, start, end and an execution address of 0 as
// little-endian words, then body.
inline std::vector<uint8_t> bsave(uint32_t start, uint32_t end, const std::vector<uint8_t> &body)
{
    std::vector<uint8_t> file(7 + body.size(), 0);
    file[0] = 0xFE;
    file[1] = static_cast<uint8_t>(start);
    file[2] = static_cast<uint8_t>(start >> 8);
    file[3] = static_cast<uint8_t>(end);
    file[4] = static_cast<uint8_t>(end >> 8);
    for (size_t i = 0; i < body.size(); i++)
        file[7 + i] = body[i];
    return file;
}

// The video memory after unpacking an LZW-like stream into a new model from
// address 0, all of it.
inline std::vector<uint8_t> unpackedLZW(const std::vector<uint8_t> &stream)
{
    VRAM vram;
    FILE *f = openBytesAsFile(stream);
    if (!f)
        return {};
    vDecodeLZWToVRAM(f, 8, &vram);
    fclose(f);
    return std::vector<uint8_t>(vram.memory, vram.memory + VRAM::kSize);
}

struct FileCloser {
    void operator()(FILE *f) const
    {
        if (f)
            fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

inline File openBytes(const std::vector<uint8_t> &bytes)
{
    return File(openBytesAsFile(bytes));
}

// Everything a stream holds, read from its start; it is left at its end.
inline std::vector<uint8_t> streamBytes(FILE *f)
{
    std::vector<uint8_t> bytes;
    if (!f)
        return bytes;
    rewind(f);
    int c;
    while ((c = getc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

// An empty temporary file, removed when closed.
inline File newFile()
{
    return File(tmpfile());
}

// The MSX screen number of each ScreenMode.
inline int32_t iScreenNumber(uint32_t screenMode)
{
    static const int32_t kNumbers[] = {2, 3, 5, 6, 7, 8, 10, 12};
    return screenMode < 8 ? kNumbers[screenMode] : -1;
}

// A picture read back shows exactly what the writer's preview showed: the
// same size, pixel aspect and colours.
inline ::testing::AssertionResult readsBackAs(const Image *back, const Image &preview)
{
    if (!back)
        return ::testing::AssertionFailure() << "no picture read back";
    if (back->width != preview.width || back->height != preview.height)
        return ::testing::AssertionFailure() << back->width << " x " << back->height << " read back, "
                                             << preview.width << " x " << preview.height << " written";
    if (!sameBits(back->pixelAspectRatio, preview.pixelAspectRatio))
        return ::testing::AssertionFailure() << "pixel aspect " << back->pixelAspectRatio << " read back, "
                                             << preview.pixelAspectRatio << " written";
    if (!sameColors(previewColors(*back), previewColors(preview)))
        return ::testing::AssertionFailure() << "the colours differ";
    return ::testing::AssertionSuccess();
}

inline uint32_t iWordAt(const std::vector<uint8_t> &bytes, size_t at)
{
    return bytes[at] | static_cast<uint32_t>(bytes[at + 1]) << 8;
}

#endif
