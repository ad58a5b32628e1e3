#ifndef ZEM_FORMAT_ZEM_H
#define ZEM_FORMAT_ZEM_H

#include "colorerror.h"

#include <cstdint>
#include <cstdio>

class Image;
class Palette;
class VRAM;
struct ConversionSettings;

// A ZEM file: the screen code (bits 0-3 the screen, bit 4 interlaced), a 0
// byte, 16 palette words for the screens with a palette, then the screen's
// video memory from address 0 as one LZW-like stream of 8-bit values.
//
// Screen codes: 0 screen 5, 1 screen 6, 2 screen 7, 3 screen 8, 4 screen 10,
// 5 screen 12, 8 screen 2, 9 screen 3; screens 8 and 12 have no palette.
namespace ZEMScreenCode {
enum : uint32_t {
    Screen5 = 0,
    Screen6 = 1,
    Screen7 = 2,
    Screen8 = 3,
    Screen10 = 4,
    Screen12 = 5,
    Screen2 = 8,
    Screen3 = 9,
    Interlaced = 0x10,
};
} // namespace ZEMScreenCode

// Converts the source by the screen conversion of the settings and, when a
// file is given, writes it there as a ZEM file: the screen code and 0, the
// palette words of the screens with a palette (screen 6: its 4 colours
// padded to 16), then the packed video memory of one buffer that takes
// every row in order. Without a file only the preview and the palette out
// are filled. A ScreenMode outside the enumeration is reported and writes
// nothing. A write that fails is reported and gives a zero ColorError.
ColorError oWriteImageToZEMFile(const Image *source, const ConversionSettings *settings, FILE *file,
                                Image **previewOut, Palette *paletteOut, uint32_t packerMode);

// Reads a ZEM file from the stream's position into a new picture (the
// caller deletes it) whose pixel aspect includes the MSX pixel aspect of the
// settings; screens 10 and 12 are decoded with the settings'
// YJK2RGBInterpolation. palette, when given, receives the file's palette
// (count 16). A file shorter than its two header bytes, or with a screen
// code outside the table, gives no picture and is not reported. A damaged or
// short stream decodes from what it unpacked.
Image *poReadImageFromZEMFile(FILE *file, const ConversionSettings *settings, Palette *palette);

// Unpacks the LZW-like stream at the stream's position into memory from
// address 0, up to its end code, with literals of valueBits bits. Stops
// early, without writing outside the memory or the dictionary, at the end
// of the file, at the end of the memory, after 4096 items without a reset,
// or after more resets in a row than a packed stream ever holds (they give
// no output, so an endless source of them would never end).
void vDecodeLZWToVRAM(FILE *file, uint32_t valueBits, VRAM *vram);

#endif
