#ifndef ZEM_VRAM_H
#define ZEM_VRAM_H

#include "image.h"

#include <cstdint>
#include <cstdio>
#include <memory>

class Palette;

// The MSX video memory as the screen readers fill it: the file's bytes land
// at the addresses where the MSX would hold them, and a decoder paints a
// picture from there. Made, filled, decoded and destroyed within one read.
class VRAM {
public:
    static constexpr int32_t kSize = 0x20000;

    // Where the screens keep their tables, as the SC and SR files lay them
    // out and the decoders read them.
    //
    // Screen 2: the pattern table from 0 and the colour table, each of three
    // banks, one for each 64-line third of the picture; the name table
    // between them, and the palette table in the gap after the names.
    static constexpr int32_t kScreen2BankBytes = 0x0800;
    static constexpr int32_t kScreen2TableBytes = 3 * kScreen2BankBytes;
    static constexpr int32_t kNameTable2 = 0x1800;
    static constexpr int32_t kPaletteTable2 = 0x1B80;
    static constexpr int32_t kColorTable2 = 0x2000;
    // Screen 3: the pattern table from 0, the name table of BASIC's SCREEN 3
    // after it, and the palette table.
    static constexpr int32_t kPatternTable3Bytes = 0x0600;
    static constexpr int32_t kNameTable3 = 0x0800;
    static constexpr int32_t kPaletteTable3 = 0x2020;
    // The bitmap screens: 212 lines from 0, of 128 bytes in screens 5 and 6
    // and of 256 bytes in screens 7 and up; the palette tables of screens 5
    // and 6 and of screens 7 and 10 after them; an interlaced picture's odd
    // lines on the second page.
    static constexpr int32_t kBitmapBytes5 = 212 * 128;
    static constexpr int32_t kBitmapBytes7 = 212 * 256;
    static constexpr int32_t kPaletteTable5 = 0x7680;
    static constexpr int32_t kPaletteTable7 = 0xFA80;
    static constexpr int32_t kSecondPage5 = 0x8000;
    static constexpr int32_t kSecondPage7 = 0x10000;
    // A palette table holds a word for each palette entry; screen 6 uses the
    // first 4.
    static constexpr int32_t kPaletteTableBytes = 2 * kPaletteSize;

    // The last address of the bytes bytes from address at: the end of a
    // range as a BSAVE header gives it.
    static constexpr uint32_t iGetLastAddress(int32_t at, int32_t bytes)
    {
        return static_cast<uint32_t>(at + bytes - 1);
    }

    // The current palette, 16 entries on the 0..255 scale with A = 0.
    Color palette[kPaletteSize];
    // Addresses 0 .. kSize-1, in memoryBlock_.
    uint8_t *memory;

    // Memory all zero but the two palette tables, which hold the MSX2
    // default palette words, so that a file which does not reach them still
    // decodes with the default colours. The palette entries are all zero.
    VRAM();
    VRAM(const VRAM &) = delete;
    VRAM &operator=(const VRAM &) = delete;

    // Read n palette words (n held to 0..16) into entries 0..n-1, from the
    // stream's position or from memory at address. Bytes that the stream or
    // the memory does not have count as 0. When out is given it gets the
    // same entries and count 16, entries n..15 repeating entry n-1.
    void vReadPaletteFromFile(FILE *stream, int32_t n, Palette *out);
    void vReadPaletteFromVRAM(int32_t address, int32_t n, Palette *out);

private:
    std::unique_ptr<uint8_t[]> memoryBlock_;
};

// Loads a BSAVE file (0xFE, start, end inclusive and execution address as
// little-endian words, then the bytes of start..end) into memory at start +
// base. Loads what the file holds, never past the end of the memory; header
// bytes missing from a short file count as 0, and an end below the start
// loads nothing. A null stream does nothing.
void vLoadBSAVEFile(FILE *stream, VRAM *vram, int32_t base);

// The screen decoders. Each returns a new RGB picture (the caller deletes
// it) painted completely from the memory and palette, whatever they hold.
// The pixel aspect is that of the screen's pixel grid; the readers multiply
// it by the MSX pixel aspect.
//
// Bitmap screens take picture line y from y * bytes per line; with twoPages
// the even lines come from the first page and the odd ones from the second
// page (VRAM::kSecondPage5 for screens 5 and 6, kSecondPage7 for 7 and up).
// interlaced makes the picture 424 lines high and doubles its pixel aspect.
Image *poDecodeScreen2(const VRAM *vram);
Image *poDecodeScreen3(const VRAM *vram);
Image *poDecodeScreen5(const VRAM *vram, bool interlaced, bool twoPages);
Image *poDecodeScreen6(const VRAM *vram, bool interlaced, bool twoPages);
Image *poDecodeScreen7(const VRAM *vram, bool interlaced, bool twoPages);
Image *poDecodeScreen8(const VRAM *vram, bool interlaced, bool twoPages);
// interpolation is a YJK2RGBInterpolation; a value outside it means None.
Image *poDecodeScreen10(const VRAM *vram, bool interlaced, uint32_t interpolation, bool twoPages);
Image *poDecodeScreen12(const VRAM *vram, bool interlaced, uint32_t interpolation, bool twoPages);

// Decodes group (0..63) of the YJK line at line into out[0..3] with the
// chrominance interpolated across the neighbouring groups of the line by
// mode (YJK2RGBInterpolation Linear, Lanczos2 or Lanczos3; anything else
// decodes the group on its own). Every pixel keeps its own luminance; the
// A bytes of out are left alone.
void vDecodeYJKGroup(const uint8_t *line, int32_t group, Color *out, uint32_t mode);

// The weight, scaled by 65536, of the chrominance of group g + tap (tap
// -3..3) for pixel (0..3) of group g under mode (YJK2RGBInterpolation);
// 0 outside those ranges.
int32_t iGetYJKInterpolationWeight(uint32_t mode, int32_t pixel, int32_t tap);

#endif
