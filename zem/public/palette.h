#ifndef ZEM_PALETTE_H
#define ZEM_PALETTE_H

#include "image.h"
#include "settings.h"

#include <cstdint>
#include <cstdio>

class ByteBuffer;
struct PaletteBuild;

// The two integer rules between an 8-bit component (0..255) and an MSX
// palette level (0..7). Taken one after the other they give the nearest of
// 0, 36, 73, 109, 146, 182, 219, 255.
inline int32_t iComponentToLevel(int32_t component)
{
    return (component * 7 + 127) / 255;
}

inline int32_t iLevelToComponent(int32_t level)
{
    return (level * 255 + 3) / 7;
}

// Bin i of a histogram stands for the level colour R = (i >> 6) & 7,
// G = (i >> 3) & 7, B = i & 7.
constexpr int32_t kHistogramBins = 512;
constexpr int32_t kNoBin = -1;

// The most text that a palette file is read for: far more than any palette
// of 16 colours holds.
constexpr int32_t kPaletteTextLimit = 1 << 20;

// One bin of a palette-building histogram. nearest and second are indexes of
// bins of the same histogram (or kNoBin): palettes are copied whole, and an
// index stays valid in the copy.
struct HistogramBin {
    uint8_t used;    // still a candidate palette colour
    double weight;   // pixel count or summed deltas, plus merged weights
    double error;    // cost of removing the bin
    int32_t nearest; // nearest used bin; a used bin is its own nearest
    int32_t second;  // second-nearest used bin
};

// Every field 0, every reference kNoBin.
void vClearHistogram(HistogramBin *bins);

// The MSX palette word, as the video chip takes a palette colour and as every
// MSX file stores it (little-endian): blue level in bits 0-2, red in bits 4-6,
// green in bits 8-10, each component brought to its level.
uint32_t iGetColorPaletteWord(const Color &color);
// The colour of a palette word, levels back to 8-bit components; the other
// bits are ignored. A is 0.
Color oGetPaletteWordColor(uint32_t word);

// Up to 16 colours of a palette screen, with the working data of palette
// building. Held by value; copying copies everything.
class Palette {
public:
    // Entries 0..count-1 are in use; entries past it repeat the last one.
    uint32_t count;
    // 8-bit components, or levels 0..7 while a palette is being built.
    Color colors[kPaletteSize];
    // The exponent of the deltas while the palette is built.
    double exponent;
    // Bins of histogram that received weight when it was filled.
    uint32_t usedBins;
    HistogramBin histogram[kHistogramBins];
    // histogram as it was before its bins were merged.
    HistogramBin savedHistogram[kHistogramBins];

    // Count 16, 16 entries (0, 0, 0, 0), everything else 0 or kNoBin.
    Palette();
    // The same, then the 16 colours at colors copied, all four bytes.
    explicit Palette(const Color *colors);
    ~Palette();

    // Entry index, 0..15; not bounds-tested.
    Color *poGetColor(int32_t index) { return &colors[index]; }
    const Color *poGetColor(int32_t index) const { return &colors[index]; }

    // The nearest of entries 0..count-1 to color at scale 255 (lowest index
    // on equal deltas). Converters that search per pixel use PreparedPalette,
    // which gives the same index.
    int32_t iGetNearestColorIndex(Color color, uint32_t method, double brightnessWeight) const;

    // Sets the count, held to 0..16, and makes the entries past the old or
    // new count, whichever is smaller, copies of the entry before them.
    void vSetColorCount(int32_t n);

    // Builds up to wanted colours (held to 1..16) from the pixel counts of
    // the picture's region (the whole picture when rect is null), read with
    // the ordered dither. Afterwards count is the number of colours found and
    // every entry holds an 8-bit colour, the entries past the count repeating
    // the last one; a region without pixels leaves count 0 and the entries as
    // they were.
    void vCreateFromImage(const Image *picture, uint32_t wanted, const Rect *rect, double exponent,
                          uint32_t deltaMethod, double brightnessWeight);
    // Builds the 16 screen 10 colours from the pixels that the YJK rendering
    // of their group of 4 (RGB2YJKMethod method, with yjkExponent) shows
    // worst, each weighted by its delta to what YJK shows; otherwise as
    // vCreateFromImage. A picture that YJK shows exactly gives count 0.
    void vCreateForYJK(const Image *picture, const Rect *rect, uint32_t method, double exponent,
                       double yjkExponent, uint32_t deltaMethod, double brightnessWeight);

    // Palette files. The words of entries 0..count-1; a null stream writes
    // nothing.
    void vWriteToFile(FILE *stream) const;
    // Appends the palette command of a TAV stream: 0x01, 0x00, the count, then
    // the words. A null buffer, or one that cannot grow, is left alone.
    void vAppendToBuffer(ByteBuffer *buffer) const;
    // Loads up to 16 colours, brought to MSX levels, from a ".gpl" text file
    // (any letter case; every line that begins with three integers is a
    // colour) or, for any other name, a file of little-endian palette words.
    // The count becomes the number read and the entries past it repeat the
    // last one; a file that cannot be opened is reported and gives count 0.
    // Text is read no further than its first kPaletteTextLimit bytes, so that
    // an endless source (a device, a pipe) ends too.
    void vLoadFromTextFile(const char *path);
    // Writes GIMP's header lines, then one "R G B" line per entry
    // 0..count-1, to path, its extension made ".gpl" unless it already is. A
    // file that cannot be made is reported. The file replaces the one there
    // only once it was written in full; a failed write (a full disk) is
    // reported and leaves the old file.
    void vSaveToTextFile(const char *path) const;

private:
    // The steps of building, in palettebuilder.cpp. The build carries the
    // delta method, the brightness weight and the deltas between level
    // colours measured so far.
    void vBuildFromHistogram(uint32_t deltaMethod, double brightnessWeight);
    void vCreatePalette(PaletteBuild &build);
    void vReduceBins(uint32_t wanted, PaletteBuild &build);
    void vFindNearestBins(int32_t bin, PaletteBuild &build);
    double dGetBinError(int32_t bin, PaletteBuild &build);
    double dGetBinDelta(int32_t binA, int32_t binB, PaletteBuild &build);
    double dGetPaletteError(PaletteBuild &build);
    void vRefineByDescent(PaletteBuild &build);
    void vRefineByComponentSearch(PaletteBuild &build);
};

#endif
