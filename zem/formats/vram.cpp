/*
 * Turns the modelled MSX video memory into 24-bit pictures for screens 2, 3, 5, 6, 7, 8, 10 and
 * 12. A VRAM starts zeroed with the default palette words, can be filled by vLoadBSAVEFile, and
 * takes its 16 palette colours from a stream or from its own memory; the decoders then read memory
 * and palette. Bitmap screens share the line layout of iGetLineStart, where interlaced pictures
 * take their odd lines from the second page. YJK screens decode each 4-pixel group directly or
 * interpolate the chrominance across neighbouring groups with fixed-point weights built once.
 */
#include "vram.h"

#include "converters.h"
#include "palette.h"
#include "portable.h"
#include "settings.h"
#include "yjk.h"

#include <cmath>
#include <cstring>

namespace {

// Each of the 16 colours takes 2 bytes, low byte first.
void vStorePaletteWords(uint8_t *memory, const Color *colors)
{
    for (int32_t i = 0; i < kPaletteSize; i++) {
        const uint32_t word = iGetColorPaletteWord(colors[i]);
        memory[2 * i] = static_cast<uint8_t>(word);
        memory[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    }
}

// Reads a little-endian word; bytes the stream does not have count as 0.
uint32_t iReadWord(FILE *stream)
{
    // hi is read only when lo was there, so a stream that ends after one byte yields just lo.
    const int lo = fgetc(stream);
    const int hi = lo == EOF ? EOF : fgetc(stream);
    return (lo == EOF ? 0u : static_cast<uint32_t>(lo)) | (hi == EOF ? 0u : static_cast<uint32_t>(hi) << 8);
}

int32_t iClampCount(int32_t n)
{
    return n < 0 ? 0 : (n > kPaletteSize ? kPaletteSize : n);
}

void vCopyToPalette(const Color *colors, int32_t n, Palette *out)
{
    if (!out)
        return;
    for (int32_t i = 0; i < n; i++)
        out->colors[i] = colors[i];
    out->count = static_cast<uint32_t>(n);
    out->vSetColorCount(kPaletteSize);
}

// The first byte of picture line y of a bitmap screen.
inline int32_t iGetLineStart(int32_t y, int32_t bytesPerLine, bool twoPages, int32_t secondPage)
{
    if (!twoPages)
        return y * bytesPerLine;
    // y = 5 with 128 bytes per line on two pages starts at secondPage + 2 * 128.
    return (y & 1 ? secondPage : 0) + (y / 2) * bytesPerLine;
}

// Row y of a 3-byte picture, which stores its rows bottom-up.
inline uint8_t *poGetRow(Image *image, int32_t y)
{
    return image->pixels + static_cast<size_t>(image->height - 1 - y) * image->width * 3;
}

inline void vPut(uint8_t *p, const Color &c)
{
    p[0] = c.R;
    p[1] = c.G;
    p[2] = c.B;
}

inline uint8_t ucExpand5(int32_t v)
{
    // Clamps to 0..31, then scales to 0..255 with rounding: 31 gives 255, 16 gives (4080 + 15) /
    // 31 = 132.
    v = v < 0 ? 0 : (v > 31 ? 31 : v);
    return static_cast<uint8_t>((v * 255 + 15) / 31);
}

// The signed 6-bit chrominance whose low 3 bits are in the low bits of lo
// and whose high 3 bits are in the low bits of hi.
inline int32_t iGetChrominance(uint8_t lo, uint8_t hi)
{
    // lo = 5 and hi = 6 give 53, read as 53 - 64 = -11; the range is -32..31.
    const int32_t v = (hi & 7) * 8 + (lo & 7);
    return v >= 32 ? v - 64 : v;
}

struct BitmapScreen {
    int32_t bytesPerLine;
    int32_t width;
    double aspect; // not interlaced
    int32_t secondPage;
};

constexpr BitmapScreen kScreen5 = {128, 256, 1.0, VRAM::kSecondPage5};
constexpr BitmapScreen kScreen6 = {128, 512, 0.5, VRAM::kSecondPage5};
constexpr BitmapScreen kScreen7 = {256, 512, 0.5, VRAM::kSecondPage7};
constexpr BitmapScreen kScreen8 = {256, 256, 1.0, VRAM::kSecondPage7};
constexpr BitmapScreen kScreenYJK = {256, 256, 1.0, VRAM::kSecondPage7};

Image *poMakeBitmapPicture(const BitmapScreen &screen, bool interlaced)
{
    // Every bitmap picture has 212 lines, or 424 interlaced, and the doubled line count doubles
    // the pixel aspect.
    return new Image(screen.width, interlaced ? 424 : 212, 3, 2, interlaced ? screen.aspect * 2.0 : screen.aspect);
}

// Screens 5, 6 and 7: palette indexes of bits bits, the leftmost pixel of a
// byte in its highest bits.
Image *poDecodePaletteIndexes(const VRAM *vram, const BitmapScreen &screen, int32_t bits, bool interlaced,
                              bool twoPages)
{
    Image *image = poMakeBitmapPicture(screen, interlaced);
    // With 4 bits, pixels 0 and 1 of a byte are shifted by 4 and 0; with 2 bits, by 6, 4, 2, 0.
    // width / perByte equals bytesPerLine for screens 5, 6 and 7.
    const int32_t perByte = 8 / bits;
    const uint32_t mask = (1u << bits) - 1u;
    for (int32_t y = 0; y < image->height; y++) {
        const uint8_t *line = vram->memory + iGetLineStart(y, screen.bytesPerLine, twoPages, screen.secondPage);
        uint8_t *out = poGetRow(image, y);
        for (int32_t x = 0; x < image->width; x += perByte) {
            const uint32_t byte = line[x / perByte];
            for (int32_t i = 0; i < perByte; i++, out += 3)
                vPut(out, vram->palette[(byte >> (8 - bits * (i + 1))) & mask]);
        }
    }
    return image;
}

// A divisor with its reciprocal: n / d by a multiplication, exact for every
// 32-bit n and every d from 2 up.
struct Divisor {
    int32_t d;
    uint64_t reciprocal; // ceil(2^64 / d)
};

Divisor oMakeDivisor(int32_t d)
{
    // UINT64_MAX / d + 1 equals ceil(2^64 / d) both when d divides 2^64 and when it does not.
    return Divisor{d, UINT64_MAX / static_cast<uint64_t>(d) + 1};
}

// n / d truncated toward zero, as the division operator gives it.
inline int32_t iDivide(int32_t n, const Divisor &divisor)
{
    // Divides the magnitude (0u - n also covers INT32_MIN) and negates the quotient, so -7 / 2
    // gives -3.
    const uint32_t a = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    const uint32_t q = static_cast<uint32_t>(iMultiplyHigh64(divisor.reciprocal, a));
    return n < 0 ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

struct YJKWeights {
    int32_t weight[YJK2RGBInterpolation::Count][4][7]; // taps -3..3
    // The sum of the weights of the taps that lie on the line, for pixel i
    // of group g: the interpolation is renormalised by it.
    Divisor sum[YJK2RGBInterpolation::Count][64][4];
};

double dSinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = 3.14159265358979323846 * x;
    return sin(px) / px;
}

inline int32_t iFirstTap(int32_t g)
{
    return g < 3 ? -g : -3;
}

inline int32_t iLastTap(int32_t g)
{
    return g > 60 ? 63 - g : 3;
}

YJKWeights oMakeYJKWeights()
{
    YJKWeights w = {};
    for (int32_t i = 0; i < 4; i++) {
        for (int32_t t = -3; t <= 3; t++) {
            // Distance in groups from the centre of pixel i (i + 0.5) to the
            // centre of group g + t (4t + 2).
            const double d = (4 * t + 1.5 - i) / 4.0;
            const double a = fabs(d);
            // Index 0 keeps only the centre tap, 1 is linear over one group each side, and 2 and 3
            // are Lanczos windows of 2 and 3 groups. Weights are fixed-point with 65536 for 1: the
            // linear weights of pixel 0 are 40960 at tap 0 and 24576 at tap -1.
            const double k[YJK2RGBInterpolation::Count] = {
                t == 0 ? 1.0 : 0.0,
                a < 1.0 ? 1.0 - a : 0.0,
                a < 2.0 ? dSinc(d) * dSinc(d / 2.0) : 0.0,
                a < 3.0 ? dSinc(d) * dSinc(d / 3.0) : 0.0,
            };
            for (uint32_t m = 0; m < YJK2RGBInterpolation::Count; m++)
                w.weight[m][i][t + 3] = static_cast<int32_t>(lround(65536.0 * k[m]));
        }
    }
    // The centre tap outweighs the others, so every sum is far above 1.
    for (uint32_t m = 0; m < YJK2RGBInterpolation::Count; m++)
        for (int32_t g = 0; g < 64; g++)
            for (int32_t i = 0; i < 4; i++) {
                int32_t sum = 0;
                // Near the line ends only the taps on the line count: group 0 sums taps 0..3,
                // group 62 taps -3..1.
                for (int32_t t = iFirstTap(g); t <= iLastTap(g); t++)
                    sum += w.weight[m][i][t + 3];
                w.sum[m][g][i] = oMakeDivisor(sum);
            }
    return w;
}

const YJKWeights &oGetYJKWeights()
{
    static const YJKWeights weights = oMakeYJKWeights();
    return weights;
}

// Pixels of group g of a line whose chrominances are j[] and k[] (indexed by
// group; only g-3..g+3 are read, those on the line).
inline void vInterpolateGroup(const uint8_t *group, const int32_t *j, const int32_t *k, int32_t g,
                              const YJKWeights &weights, uint32_t mode, Color *out)
{
    const int32_t first = iFirstTap(g), last = iLastTap(g);
    for (int32_t i = 0; i < 4; i++) {
        const int32_t *w = weights.weight[mode][i] + 3;
        int32_t sumJ = 0, sumK = 0;
        for (int32_t t = first; t <= last; t++) {
            sumJ += w[t] * j[g + t];
            sumK += w[t] * k[g + t];
        }
        const Divisor &sum = weights.sum[mode][g][i];
        // Y is the top 5 bits of each byte. Multiplying it by the weight sum puts it on the scale
        // of the weighted J and K sums, and h rounds the truncating division to nearest for
        // non-negative totals. R = Y + J, G = Y + K and B = (5Y - 2J - K) / 4 are then clamped by
        // ucExpand5.
        const int32_t h = sum.d / 2;
        const int32_t yw = (group[i] >> 3) * sum.d;
        out[i].R = ucExpand5(iDivide(yw + h + sumJ, sum));
        out[i].G = ucExpand5(iDivide(yw + h + sumK, sum));
        out[i].B = ucExpand5(iDivide((5 * yw - 2 * sumJ - sumK + 2) / 4 + h, sum));
    }
}

// The group's colours by the direct rule, each pixel with the group's own
// chrominance.
inline void vDecodeYJKGroupDirect(const uint8_t *group, const Color *table, Color *out)
{
    // k sits in the low 3 bits of bytes 0 and 1, j in those of bytes 2 and 3.
    const int32_t k = iGetChrominance(group[0], group[1]);
    const int32_t j = iGetChrominance(group[2], group[3]);
    // The entries from iYJKTableIndex(0, j, k) on are indexed by Y, the top 5 bits of each byte.
    const Color *entries = table + iYJKTableIndex(0, j, k);
    for (int32_t i = 0; i < 4; i++) {
        const Color &c = entries[group[i] >> 3];
        out[i].R = c.R;
        out[i].G = c.G;
        out[i].B = c.B;
    }
}

Image *poDecodeYJK(const VRAM *vram, bool interlaced, uint32_t interpolation, bool twoPages, bool attributes)
{
    // An unknown mode falls back to None, the direct rule.
    if (interpolation >= YJK2RGBInterpolation::Count)
        interpolation = YJK2RGBInterpolation::None;
    const Color *table = poGetYJKToRGBTable();
    const YJKWeights &weights = oGetYJKWeights();
    Image *image = poMakeBitmapPicture(kScreenYJK, interlaced);
    int32_t j[64], k[64];
    for (int32_t y = 0; y < image->height; y++) {
        const uint8_t *line =
            vram->memory + iGetLineStart(y, kScreenYJK.bytesPerLine, twoPages, kScreenYJK.secondPage);
        uint8_t *out = poGetRow(image, y);
        // All 64 chrominances are gathered first because each group reads up to three neighbours
        // on each side; the direct rule needs none of them.
        if (interpolation != YJK2RGBInterpolation::None)
            for (int32_t g = 0; g < 64; g++) {
                k[g] = iGetChrominance(line[4 * g], line[4 * g + 1]);
                j[g] = iGetChrominance(line[4 * g + 2], line[4 * g + 3]);
            }
        for (int32_t g = 0; g < 64; g++) {
            const uint8_t *group = line + 4 * g;
            Color colors[4] = {};
            if (interpolation == YJK2RGBInterpolation::None)
                vDecodeYJKGroupDirect(group, table, colors);
            else
                vInterpolateGroup(group, j, k, g, weights, interpolation, colors);
            for (int32_t i = 0; i < 4; i++, out += 3)
                vPut(out, attributes && (group[i] & 8) ? vram->palette[group[i] >> 4] : colors[i]);
        }
    }
    return image;
}

} // namespace

// The memory starts zeroed; both palette tables then get the default MSX2 palette words.
VRAM::VRAM() : palette(), memory(nullptr), memoryBlock_(new uint8_t[kSize]())
{
    memory = memoryBlock_.get();
    vStorePaletteWords(memory + kPaletteTable5, kMSX2Palette);
    vStorePaletteWords(memory + kPaletteTable7, kMSX2Palette);
}

void VRAM::vReadPaletteFromFile(FILE *stream, int32_t n, Palette *out)
{
    n = iClampCount(n);
    // Without a stream every colour is made from word 0. n is clamped to 0..kPaletteSize.
    for (int32_t i = 0; i < n; i++)
        palette[i] = oGetPaletteWordColor(stream ? iReadWord(stream) : 0);
    vCopyToPalette(palette, n, out);
}

void VRAM::vReadPaletteFromVRAM(int32_t address, int32_t n, Palette *out)
{
    n = iClampCount(n);
    for (int32_t i = 0; i < n; i++) {
        // 64-bit addresses keep address + 2i from overflowing, and bytes outside the memory read
        // as 0.
        const int64_t at = static_cast<int64_t>(address) + 2 * i;
        const uint32_t lo = at >= 0 && at < kSize ? memory[at] : 0;
        const uint32_t hi = at + 1 >= 0 && at + 1 < kSize ? memory[at + 1] : 0;
        palette[i] = oGetPaletteWordColor(lo | hi << 8);
    }
    vCopyToPalette(palette, n, out);
}

void vLoadBSAVEFile(FILE *stream, VRAM *vram, int32_t base)
{
    if (!stream || !vram)
        return;
    // The header: the byte at offset 0 is skipped, then come the start, end and execution address
    // as little-endian words.
    if (fseek(stream, 1, SEEK_SET) != 0)
        return;
    const int64_t start = iReadWord(stream);
    const int64_t end = iReadWord(stream);
    iReadWord(stream); // the execution address
    // base shifts the load: start 0, end 0x69FF and base 0 load 0x6A00 bytes at address 0. An end
    // below the start or an address outside the memory loads nothing, and count is cut at the end
    // of the memory.
    const int64_t address = start + base;
    if (end < start || address < 0 || address >= VRAM::kSize)
        return;
    int64_t count = end - start + 1;
    if (count > VRAM::kSize - address)
        count = VRAM::kSize - address;
    // A short file fills what it holds; the rest keeps what the model had.
    if (fread(vram->memory + address, 1, static_cast<size_t>(count), stream) < static_cast<size_t>(count)) {
    }
}

Image *poDecodeScreen2(const VRAM *vram)
{
    Image *image = new Image(256, 192, 3, 2, 1.0);
    const uint8_t *m = vram->memory;
    for (int32_t y = 0; y < 192; y++) {
        uint8_t *out = poGetRow(image, y);
        const int32_t bank = (y / 64) * VRAM::kScreen2BankBytes;
        for (int32_t column = 0; column < 32; column++) {
            const int32_t p = m[VRAM::kNameTable2 + (y / 8) * 32 + column] * 8 + (y & 7);
            const uint32_t pattern = m[bank + p];
            const uint32_t colour = m[VRAM::kColorTable2 + bank + p];
            // Set bits take the high nibble's colour and clear bits the low nibble's, with the
            // leftmost pixel in bit 7.
            const Color &foreground = vram->palette[colour >> 4];
            const Color &background = vram->palette[colour & 15];
            for (int32_t bit = 7; bit >= 0; bit--, out += 3)
                vPut(out, (pattern >> bit) & 1 ? foreground : background);
        }
    }
    return image;
}

Image *poDecodeScreen3(const VRAM *vram)
{
    // The name table is not read: the blocks are taken in the order in which
    // the converter writes the pattern table.
    Image *image = new Image(64, 48, 3, 2, 1.0);
    for (int32_t y = 0; y < 48; y++) {
        uint8_t *out = poGetRow(image, y);
        for (int32_t x = 0; x < 64; x++, out += 3) {
            // Each byte holds two neighbouring blocks, the left one in the high nibble: x = 5, y =
            // 10 reads byte 256 + 16 + 2 = 274, low nibble.
            const uint32_t byte = vram->memory[(y / 8) * 256 + (x / 2) * 8 + (y & 7)];
            vPut(out, vram->palette[x & 1 ? byte & 15 : byte >> 4]);
        }
    }
    return image;
}

Image *poDecodeScreen5(const VRAM *vram, bool interlaced, bool twoPages)
{
    return poDecodePaletteIndexes(vram, kScreen5, 4, interlaced, twoPages);
}

Image *poDecodeScreen6(const VRAM *vram, bool interlaced, bool twoPages)
{
    return poDecodePaletteIndexes(vram, kScreen6, 2, interlaced, twoPages);
}

Image *poDecodeScreen7(const VRAM *vram, bool interlaced, bool twoPages)
{
    return poDecodePaletteIndexes(vram, kScreen7, 4, interlaced, twoPages);
}

Image *poDecodeScreen8(const VRAM *vram, bool interlaced, bool twoPages)
{
    uint8_t component[8];
    for (int32_t v = 0; v < 8; v++)
        component[v] = static_cast<uint8_t>(iLevelToComponent(v));
    Image *image = poMakeBitmapPicture(kScreen8, interlaced);
    for (int32_t y = 0; y < image->height; y++) {
        const uint8_t *line = vram->memory + iGetLineStart(y, kScreen8.bytesPerLine, twoPages, kScreen8.secondPage);
        uint8_t *out = poGetRow(image, y);
        for (int32_t x = 0; x < 256; x++, out += 3) {
            // The byte is GGGRRRBB: green in bits 5-7, red in bits 2-4, blue in bits 0-1.
            const uint32_t b = line[x];
            out[0] = component[(b >> 2) & 7];
            out[1] = component[b >> 5];
            out[2] = static_cast<uint8_t>(iGetScreen8BlueComponent(static_cast<int32_t>(b & 3)));
        }
    }
    return image;
}

Image *poDecodeScreen10(const VRAM *vram, bool interlaced, uint32_t interpolation, bool twoPages)
{
    return poDecodeYJK(vram, interlaced, interpolation, twoPages, true);
}

Image *poDecodeScreen12(const VRAM *vram, bool interlaced, uint32_t interpolation, bool twoPages)
{
    return poDecodeYJK(vram, interlaced, interpolation, twoPages, false);
}

int32_t iGetYJKInterpolationWeight(uint32_t mode, int32_t pixel, int32_t tap)
{
    if (mode >= YJK2RGBInterpolation::Count || pixel < 0 || pixel > 3 || tap < -3 || tap > 3)
        return 0;
    return oGetYJKWeights().weight[mode][pixel][tap + 3];
}

void vDecodeYJKGroup(const uint8_t *line, int32_t group, Color *out, uint32_t mode)
{
    if (group < 0 || group > 63)
        return;
    if (mode >= YJK2RGBInterpolation::Count)
        mode = YJK2RGBInterpolation::None;
    int32_t j[64], k[64];
    // Only the groups the taps reach are decoded, so line needs the bytes of groups group - 3 to
    // group + 3 that lie on the line.
    for (int32_t g = group + iFirstTap(group); g <= group + iLastTap(group); g++) {
        k[g] = iGetChrominance(line[4 * g], line[4 * g + 1]);
        j[g] = iGetChrominance(line[4 * g + 2], line[4 * g + 3]);
    }
    // Unlike poDecodeYJK, every mode goes through vInterpolateGroup here, and no attribute colours
    // are applied.
    vInterpolateGroup(line + 4 * group, j, k, group, oGetYJKWeights(), mode, out);
}
