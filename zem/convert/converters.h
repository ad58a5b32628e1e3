#ifndef ZEM_CONVERTERS_H
#define ZEM_CONVERTERS_H

#include "bytebuffer.h"
#include "errordiffusion.h"
#include "image.h"
#include "packer.h"
#include "palette.h"

#include <cstdint>
#include <memory>

// The screen converters. Each walks its source picture row by row from the
// top, left to right, reads every pixel with Image::oGetPixel (so the
// ordered dither set up on the source applies), adds the carried error,
// chooses what the screen can show, spreads the difference, paints the
// chosen colour into the preview and packs the pixel's data. All return the
// ColorError of the conversion; none of them reports anything.
//
// Arguments they share:
//   source            the picture to convert, read only (the writers' fitted
//                     copy, 3 bytes a pixel);
//   factor            the error-diffusion factor; 0.0 carries nothing;
//   even, odd         line buffers, or null (see RowPackers);
//   packerMode        Packer::Raw or Packer::LZW;
//   preview           painted with the chosen colours, or null;
//   deltaMethod       the DeltaMethod of the colour choices;
//   brightnessWeight  the Tessel brightness weight.

// ---------------------------------------------------------------------------
// Line buffers of the screens that may be interlaced: with an odd buffer the
// odd rows (1, 3, 5, ...) go to it and the even rows to the even buffer; with
// only the even buffer every row goes to it in order; with neither nothing is
// packed and only the preview and the error come out. Each buffer gets a
// Packer of the given mode with the default dictionary, reset with 8-bit
// symbols.
class RowPackers {
public:
    RowPackers(ByteBuffer *even, ByteBuffer *odd, uint32_t packerMode);
    // Finishes the streams if vFinish was not called.
    ~RowPackers();
    RowPackers(const RowPackers &) = delete;
    RowPackers &operator=(const RowPackers &) = delete;

    // The packer that takes row y, or null when it goes nowhere.
    Packer *poGetPacker(int32_t y) const { return (y & 1) && odd_ ? odd_.get() : even_.get(); }
    // Whether any row goes somewhere.
    bool bPacks() const { return even_ || odd_; }
    // Rows of codes kept one byte a code, width a row, each row written in
    // bits bits to its packer in row order: what a wavefront kept, packed as
    // one thread would have packed it.
    void vPackRows(const uint8_t *codes, int32_t width, int32_t height, int32_t bits) const;
    // Flushes and drops the even packer, then the odd one.
    void vFinish();

private:
    std::unique_ptr<Packer> even_;
    std::unique_ptr<Packer> odd_;
};

// ---------------------------------------------------------------------------
// Screens 5, 6 and 7 and palette-index resources: one palette index a pixel
// in b bits, b being the largest with 2^b <= the palette's count (16 gives 4
// bits, 4 gives 2, 1 or 0 writes nothing). The nearest of the entries is
// taken (lowest index on equal deltas); a count that is not a power of two
// searches only the first 2^b entries, so that the index written is the
// colour shown.
ColorError oConvertToPaletteIndexes(const Image *source, const Palette *palette, double factor, ByteBuffer *even,
                                    ByteBuffer *odd, uint32_t packerMode, Image *preview, uint32_t deltaMethod,
                                    double brightnessWeight);

// The bits of one palette index for a palette of count colours (at most 16).
int32_t iGetPaletteIndexBits(uint32_t count);

// ---------------------------------------------------------------------------
// Screen 2: every 8 pixels x..x+7 (x a multiple of 8) of a row show two of
// the palette's entries 0..15, whatever its count. For each such block every
// pair (i, j), i < j, is tried in the order (0, 1), (0, 2), ..., (14, 15)
// with a trial error diffusion, each pixel taking the entry of the smaller
// delta raised to exponent (j on equal deltas); the pair of least summed
// delta wins, a later pair on equal sums. The block is then converted with
// that pair for real, with exponent 1.0 and i on equal deltas. The pattern
// byte has a set bit (bit 7 leftmost) for each pixel showing i, the colour
// byte is i * 16 + j; both sit at (y / 8) * 256 + x + (y mod 8). Into buffer
// go the 6144-byte pattern table, with nameTable the 768-byte name table
// (k mod 256) and 1280 zero bytes, then the 6144-byte colour table, one
// Packer of packerMode with 8-bit symbols. Blocks past 256 x 192 are
// converted and painted but not stored; the positions of a block past the
// picture's width read as black and carry no error. Out of memory it
// reports, sets the buffer's failed flag and converts nothing.
ColorError oConvertToScreen2(const Image *source, const Palette *palette, double factor, ByteBuffer *buffer,
                             uint32_t packerMode, Image *preview, double exponent, uint8_t nameTable,
                             uint32_t deltaMethod, double brightnessWeight);

// Screen 3: every pixel (a 4 x 4 block of the screen) takes the nearest of
// the palette's entries 0..count-1 (lowest index on equal deltas); pixels x
// and x+1 (x even) of row y share the byte at (y / 8) * 256 + (x / 2) * 8 +
// (y mod 8), x's index in the high half. Into buffer go the 1536 bytes of
// the table. Pixels past 64 x 48 are converted and painted but not stored.
ColorError oConvertToScreen3(const Image *source, const Palette *palette, double factor, ByteBuffer *buffer,
                             uint32_t packerMode, Image *preview, uint32_t deltaMethod, double brightnessWeight);

// ---------------------------------------------------------------------------
// Screen 8 and its resources: one byte a pixel, G G G R R R B B from bit 7.
// "RGB" and "Tessel" take the nearest levels of each component; the other
// methods search the neighbouring levels for the smallest delta.
ColorError oConvertToScreen8(const Image *source, double factor, ByteBuffer *even, ByteBuffer *odd,
                             uint32_t packerMode, Image *preview, uint32_t deltaMethod);

// Screen 8 blue: the 2-bit level of a component (thresholds 37, 110, 201)
// and the component each level shows (0, 73, 146, 255).
inline int32_t iGetScreen8BlueLevel(int32_t component)
{
    return component < 37 ? 0 : (component < 110 ? 1 : (component < 201 ? 2 : 3));
}

inline int32_t iGetScreen8BlueComponent(int32_t level)
{
    static constexpr uint8_t kBlue[4] = {0, 73, 146, 255};
    return kBlue[level & 3];
}

// ---------------------------------------------------------------------------
// Screens 10 and 12 and YJK resources: one byte a pixel, each group of 4
// pixels from x = 0, 4, 8, ... encoded by vConvertRGBToYJK (method, exponent,
// deltaMethod, brightnessWeight) and packed in full, also where the group
// reaches past the right edge (those positions read as oGetPixel gives them
// and are not painted). With diffusion a group is converted once for each of
// its pixels, after that pixel's carried error is added; each pixel's error
// is spread from the conversion made right after its own correction, and the
// last conversion gives the group's bytes and colours.
ColorError oConvertToScreen12(const Image *source, double factor, ByteBuffer *even, ByteBuffer *odd,
                              uint32_t packerMode, uint32_t method, Image *preview, double exponent,
                              uint32_t deltaMethod, double brightnessWeight);

// Screen 10: YJK with even luminance. With a palette, a pixel whose nearest
// palette colour is at least as close as its YJK colour (both by deltaMethod
// at exponent 1.0) shows that palette colour instead: its byte becomes
// index*16 + 8 + its chrominance bits, and the group is converted again with
// that pixel taken as white, until no further pixel changes. Without a
// palette it is screen 12 with even luminance.
ColorError oConvertToScreen10(const Image *source, const Palette *palette, double factor, ByteBuffer *even,
                              ByteBuffer *odd, uint32_t packerMode, uint32_t method, Image *preview,
                              double exponent, uint32_t deltaMethod, double brightnessWeight);

#endif
