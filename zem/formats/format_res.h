#ifndef ZEM_FORMAT_RES_H
#define ZEM_FORMAT_RES_H

#include "colorerror.h"

#include <cstdio>

class Image;
struct ConversionSettings;

// Data for programs running on the MSX rather than screen images. Both
// writers hold ResourcePaletteSize to 1..16.

// A resource file: one byte (palette indexes: the palette size, plus 0x80
// when the palette is written; the other modes 0), the width and the height
// as little-endian words, the palette words when written, then the pixels
// row after row from the top with no padding between rows, coded by
// ResourceMode as palette indexes of log2(palette size) bits, screen 8 bytes
// or screen 12 YJK groups. The picture is fitted to the output size of the
// settings as a PNG would be, then ordered-dithered and converted. Returns
// the conversion's error; zeros, with nothing written, without a stream or
// for a ResourceMode outside the three; zeros after a report when the
// conversion ran out of memory (nothing is written) or the stream did not
// take every byte.
ColorError oWriteImageToRESFile(const Image *source, const ConversionSettings *settings, FILE *stream);

// Sprite patterns of the source as it is (not fitted, not dithered): for
// each 16 x 16 block, in rows from the top and from the left, and for each
// palette index from 1 up to the palette size that some opaque pixel of the
// picture has as its nearest colour, 32 bytes: the left 8 columns of the
// block's 16 rows, then the right 8, bit 7 the leftmost pixel, a bit set for
// an opaque pixel of that index. Positions past the picture's edge read as
// opaque black. The palette is that of PaletteType, 16 colours built from the
// whole picture for "Auto". Always returns a zero error; a stream that does
// not take every byte is reported.
ColorError oWriteImageToSPRFile(const Image *source, const ConversionSettings *settings, FILE *stream);

#endif
