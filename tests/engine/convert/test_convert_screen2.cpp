/*
 * Checks the Screen 2 and Screen 3 converters against straightforward versions in this file that
 * share one ErrorDiffusion across the whole picture. For each 8-pixel block, literalScreen2 tries
 * every pair of the 16 entries on a saved diffusion window, restores the window after each trial,
 * then converts the block again with the winning pair. literalScreen3 gives each pixel its nearest
 * entry and stores two pixels per byte. literalStream packs the recorded tables in stream order,
 * and sameAsLiteral compares stream bytes, preview colours and bit-exact errors. Fixtures cover
 * block choice, table layout, tie rules, NaN and unusual exponents, cut and oversized pictures,
 * and null inputs.
 */
#include "color.h"
#include "converters.h"
#include "test_support.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> contents(const ByteBuffer &buffer)
{
    // Copies the buffer's size bytes into a vector, so streams compare with operator== and
    // EXPECT_EQ.
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.size);
}

Color rgb(int r, int g, int b)
{
    // Opaque colour, as pixels and the preview are checked.
    return Color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
}

Color entry(int r, int g, int b)
{
    // Palette entry colour, with alpha 0 like the other entries in these tests.
    return Color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 0};
}

// 16 distinct entries, none of them black.
Palette distinctPalette()
{
    Palette palette;
    // Red is i * 17, so every entry differs, and blue is at least 255 - 15 * 13 = 60, so none is
    // black. The count is left as the Palette has it.
    for (int i = 0; i < 16; i++)
        palette.colors[i] = entry(i * 17, (i * 97 + 40) % 256, 255 - i * 13);
    return palette;
}

// Screen 2 and 3 tables as the converters must lay them out, together with the preview colours and
// the final error.
struct Result {
    std::vector<uint8_t> patterns;
    std::vector<uint8_t> colors;
    std::vector<Color> shown; // picture order, A 0
    ColorError error;
};

// The stream of the tables, packed as the converter must.
std::vector<uint8_t> literalStream(const Result &r, bool nameTable, uint32_t mode)
{
    // The order is the pattern table, then the optional name table (768 bytes running 0..255 three
    // times, then 1280 zeros), then the colour table. With Screen 2 tables that gives 14336 bytes
    // with the colour table at 8192, or 12288 bytes with it at 6144. A Result whose colors are
    // empty yields the patterns alone.
    ByteBuffer buffer;
    Packer packer(mode, 0);
    packer.vReset(&buffer, 8);
    for (uint8_t b : r.patterns)
        packer.vWrite(b, 8);
    if (nameTable) {
        for (int k = 0; k < 768; k++)
            packer.vWrite(static_cast<uint32_t>(k % 256), 8);
        for (int k = 0; k < 1280; k++)
            packer.vWrite(0, 8);
    }
    for (uint8_t b : r.colors)
        packer.vWrite(b, 8);
    packer.vFlush();
    return contents(buffer);
}

// Departures from the rules, so that a fixture can show that it tells them
// apart.
struct Rules {
    // trialTieTakesFirst gives a trial pixel with equal deltas to entry i rather than j;
    // finalTieTakesSecond gives a final pixel with equal deltas to pairJ rather than pairI.
    bool trialTieTakesFirst = false;
    bool finalTieTakesSecond = false;
};

// Screen 2 written out literally: every delta through dColorDelta, every
// trial carried out on the real error diffusion and undone.
Result literalScreen2(const Image &source, const Palette &palette, double factor, double exponent, uint32_t method,
                      double weight, Rules rules = Rules())
{
    Result out;
    // Both tables are zero-filled, so bytes of blocks outside the picture stay 0, and the stream
    // has full size for any picture.
    out.patterns.assign(6144, 0);
    out.colors.assign(6144, 0);
    out.shown.assign(static_cast<size_t>(source.width * source.height), Color{0, 0, 0, 0});
    ErrorDiffusion diffusion(source.width, source.height, source.pixelAspectRatio, factor);
    const Color *entries = palette.colors;
    // Declared outside both loops: a block where no trial sum qualifies keeps the previous block's
    // pair, and the very first block keeps (0, 0).
    int pairI = 0, pairJ = 0;
    for (int32_t y = 0; y < source.height; y++) {
        for (int32_t x = 0; x < source.width; x += 8) {
            // vSaveWindow before the trials and vRestoreWindow after each one mean all 120 trials
            // start from the same diffusion state. w is refilled from copy because vAddError
            // receives w[k] itself.
            diffusion.vSaveWindow(x);
            Color w[8], copy[8];
            for (int k = 0; k < 8; k++)
                copy[k] = w[k] = source.oGetPixel(x + k, y);
            double best = DBL_MAX;
            for (int i = 0; i < 15; i++)
                for (int j = i + 1; j < 16; j++) {
                    double sum = 0.0;
                    for (int k = 0; k < 8; k++) {
                        diffusion.vAddError(x + k, w[k]);
                        // Trials use the caller's exponent; the sum adds, for each pixel, the
                        // smaller of its two deltas.
                        const double d1 = dColorDelta(&w[k].R, &entries[i].R, exponent, 255.0, method, weight);
                        const double d2 = dColorDelta(&w[k].R, &entries[j].R, exponent, 255.0, method, weight);
                        sum += std::min(d1, d2);
                        // By default a trial pixel goes to i only when j is strictly farther, so
                        // equal deltas go to j.
                        const bool first = rules.trialTieTakesFirst ? !(d1 > d2) : d2 > d1;
                        diffusion.vSpreadError(x + k, w[k], first ? entries[i] : entries[j]);
                    }
                    diffusion.vRestoreWindow(x);
                    for (int k = 0; k < 8; k++)
                        w[k] = copy[k];
                    // The less-than-or-equal lets a later pair win equal sums: a block of entry 5
                    // alone sums 0 with every pair holding 5 and ends at (5, 15). A NaN sum never
                    // passes, so the pair carries over.
                    if (sum <= best) {
                        best = sum;
                        pairI = i;
                        pairJ = j;
                    }
                }
            int pattern = 0;
            // The final pass measures with exponent 1.0 whatever the trial exponent. Each shift
            // keeps 8 bits, so the first pixel ends in the high bit, and bit 1 means pairI is
            // shown; pairI is kept unless pairJ is strictly nearer.
            for (int k = 0; k < 8; k++) {
                w[k] = source.oGetPixel(x + k, y);
                pattern = (pattern * 2) & 0xFF;
                diffusion.vAddError(x + k, w[k]);
                const double d1 = dColorDelta(&w[k].R, &entries[pairJ].R, 1.0, 255.0, method, weight);
                const double d2 = dColorDelta(&w[k].R, &entries[pairI].R, 1.0, 255.0, method, weight);
                const bool second = rules.finalTieTakesSecond ? !(d1 > d2) : d2 > d1;
                const Color shown = second ? entries[pairJ] : entries[pairI];
                if (!second)
                    pattern |= 1;
                diffusion.vSpreadError(x + k, w[k], shown);
                // Positions past the width are still diffused but are not stored in shown.
                if (x + k < source.width)
                    out.shown[static_cast<size_t>(y * source.width + x + k)] = shown;
            }
            if (x < 256 && y < 192) {
                // The block at x 8 of row 9 lands at 1 * 256 + 8 + 1 = 265; each 8-row band holds
                // 32 blocks of 8 bytes.
                const int index = (y / 8) * 256 + (x / 8) * 8 + y % 8;
                out.patterns[static_cast<size_t>(index)] = static_cast<uint8_t>(pattern);
                // pairI in the high nibble and pairJ in the low one, so pair (5, 15) is written
                // 0x5F.
                out.colors[static_cast<size_t>(index)] = static_cast<uint8_t>(pairI * 16 + pairJ);
            }
        }
        diffusion.vNextRow();
    }
    out.error = diffusion.oGetColorError();
    return out;
}

// Screen 3 takes each pixel's nearest entry through iGetNearestColorIndex, with no exponent and no
// trials. Two pixels share a byte, the first in the high nibble, and only the first 64 x 48 pixels
// are stored: pixels 2 and 3 of row 10 go to 256 + 8 + 2 = 266.
Result literalScreen3(const Image &source, const Palette &palette, double factor, uint32_t method, double weight)
{
    Result out;
    out.patterns.assign(1536, 0);
    out.shown.assign(static_cast<size_t>(source.width * source.height), Color{0, 0, 0, 0});
    ErrorDiffusion diffusion(source.width, source.height, source.pixelAspectRatio, factor);
    for (int32_t y = 0; y < source.height; y++) {
        for (int32_t x = 0; x < source.width; x += 2) {
            int n[2];
            for (int k = 0; k < 2; k++) {
                Color c = source.oGetPixel(x + k, y);
                diffusion.vAddError(x + k, c);
                n[k] = palette.iGetNearestColorIndex(c, method, weight);
                diffusion.vSpreadError(x + k, c, palette.colors[n[k]]);
                if (x + k < source.width)
                    out.shown[static_cast<size_t>(y * source.width + x + k)] = palette.colors[n[k]];
            }
            if (x < 64 && y < 48)
                out.patterns[static_cast<size_t>((y / 8) * 256 + (x / 2) * 8 + y % 8)] =
                    static_cast<uint8_t>(n[0] * 16 + n[1]);
        }
        diffusion.vNextRow();
    }
    out.error = diffusion.oGetColorError();
    return out;
}

struct Converted {
    std::vector<uint8_t> stream;
    std::vector<Color> shown;
    ColorError error;
};

// The preview is built with aspect ratio 1.0, and the buffer is passed only when withBuffer is
// set; nameTable is passed as 1 or 0.
Converted screen2(const Image &source, const Palette &palette, double factor, double exponent, bool nameTable,
                  uint32_t method, double weight, uint32_t mode = Packer::Raw, bool withBuffer = true)
{
    ByteBuffer buffer;
    Image preview(source.width, source.height, 3, 0, 1.0);
    Converted out;
    out.error = oConvertToScreen2(&source, &palette, factor, withBuffer ? &buffer : nullptr, mode, &preview,
                                  exponent, nameTable ? 1 : 0, method, weight);
    out.stream = contents(buffer);
    out.shown = previewColors(preview);
    return out;
}

// Screen 3 is always run with a buffer and a preview.
Converted screen3(const Image &source, const Palette &palette, double factor, uint32_t method, double weight,
                  uint32_t mode = Packer::Raw)
{
    ByteBuffer buffer;
    Image preview(source.width, source.height, 3, 0, 1.0);
    Converted out;
    out.error = oConvertToScreen3(&source, &palette, factor, &buffer, mode, &preview, method, weight);
    out.stream = contents(buffer);
    out.shown = previewColors(preview);
    return out;
}

::testing::AssertionResult sameAsLiteral(const Converted &fast, const Result &literal,
                                         const std::vector<uint8_t> &stream)
{
    // Reports only the first kind of difference found; the error message prints red alone.
    if (fast.stream != stream)
        return ::testing::AssertionFailure() << "streams differ";
    if (!sameColors(fast.shown, literal.shown))
        return ::testing::AssertionFailure() << "previews differ";
    if (!sameBits(fast.error.errorR, literal.error.errorR) || !sameBits(fast.error.errorG, literal.error.errorG) ||
        !sameBits(fast.error.errorB, literal.error.errorB))
        return ::testing::AssertionFailure() << "errors differ: " << fast.error.errorR << " " << literal.error.errorR;
    return ::testing::AssertionSuccess();
}

std::string describe(uint32_t method, double factor, double exponent)
{
    // Label for failure messages, naming the method, factor and exponent.
    return std::string(DeltaMethod::kTexts[method]) + " factor " + std::to_string(factor) + " exponent " +
           std::to_string(exponent);
}

} // namespace

// ---------------------------------------------------------------------------
// Screen 2.

TEST(Screen2, BlocksOfPaletteColours)
{
    // Without diffusion each block stands alone; its pixels equal entries,
    // so only pairs holding all of them sum to 0, and the last such pair
    // wins.
    struct Case {
        std::vector<int> entries; // the block's 8 pixels
        uint8_t color;
        uint8_t pattern;
    } cases[] = {
        {{5, 5, 5, 5, 5, 5, 5, 5}, 0x5F, 0xFF},
        {{15, 15, 15, 15, 15, 15, 15, 15}, 0xEF, 0x00},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0x0F, 0xFF},
        {{3, 3, 3, 3, 9, 9, 9, 9}, 0x39, 0xF0},
        {{12, 2, 12, 12, 2, 2, 2, 12}, 0x2C, 0x4E},
    };
    const Palette palette = distinctPalette();
    // Each case fills the block at x = 8 of row 9 (index 265) of a 16 x 10
    // picture whose other pixels are entry 1.
    for (uint32_t method = 0; method < DeltaMethod::Count; method++)
        for (const Case &c : cases) {
            // Every pixel outside the case's block is entry 1.
            std::vector<Color> pixels(160, palette.colors[1]);
            for (int k = 0; k < 8; k++)
                pixels[static_cast<size_t>(9 * 16 + 8 + k)] = palette.colors[c.entries[static_cast<size_t>(k)]];
            std::unique_ptr<Image> image = picture(16, 10, pixels);
            const Converted out = screen2(*image, palette, 0.0, 1.0, false, method, 1.0);
            // The tables have full size for a 16 x 10 picture, with untouched blocks left 0.
            ASSERT_EQ(out.stream.size(), 12288u);
            const std::string what = std::string(DeltaMethod::kTexts[method]) + " " + std::to_string(c.color);
            // Entry 15 alone has only pairs (i, 15) summing 0, the last being (14, 15): 0xEF, with
            // every pixel nearer pairJ, so 0x00. The pixels 12 2 12 12 2 2 2 12 give the pair (2,
            // 12), with bits set where entry 2 stands: 01001110 = 0x4E.
            EXPECT_EQ(out.stream[265], c.pattern) << what;
            EXPECT_EQ(out.stream[6144 + 265], c.color) << what;
            // Entry 1 alone gives (1, 15) and all bits set.
            EXPECT_EQ(out.stream[257], 0xFF) << what;
            EXPECT_EQ(out.stream[6144 + 257], 0x1F) << what;
            // Index 8 is the block at x 8 of row 0, and 257 above is the block at x 0 of row 9.
            EXPECT_EQ(out.stream[8], 0xFF) << what;
            EXPECT_EQ(out.stream[6144 + 8], 0x1F) << what;
            EXPECT_TRUE(sameColors(out.shown, pixels)) << what;
            // Every pixel equals an entry and the factor is 0, so the error is exactly 0.
            EXPECT_EQ(out.error.errorR + out.error.errorG + out.error.errorB, 0.0) << what;
        }
}

TEST(Screen2, StreamLayout)
{
    // A 256 x 192 picture with one entry for each character row and column.
    const Palette palette = distinctPalette();
    std::vector<Color> pixels;
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < 256; x++)
            pixels.push_back(palette.colors[(x / 8 + y / 8) % 16]);
    std::unique_ptr<Image> image = picture(256, 192, pixels);
    for (bool nameTable : {false, true}) {
        const Converted out = screen2(*image, palette, 0.0, 1.0, nameTable, DeltaMethod::RGB, 1.0);
        // The name table pushes the colour table from 6144 to 8192.
        const size_t colors = nameTable ? 8192 : 6144;
        ASSERT_EQ(out.stream.size(), nameTable ? 14336u : 12288u);
        for (int y = 0; y < 192; y++)
            for (int column = 0; column < 32; column++) {
                // A block of entry e below 15 ends at pair (e, 15), written e * 16 + 15 with
                // pattern 0xFF; entry 15 ends at (14, 15), written 0xEF with pattern 0x00.
                const int e = (column + y / 8) % 16;
                const size_t index = static_cast<size_t>((y / 8) * 256 + column * 8 + y % 8);
                ASSERT_EQ(out.stream[index], e == 15 ? 0x00 : 0xFF) << index;
                ASSERT_EQ(out.stream[colors + index], e == 15 ? 0xEF : e * 16 + 15) << index;
            }
        if (nameTable) {
            // The name table runs 0..255 three times over 6144..6911, and 6912..8191 are zeros.
            for (size_t k = 0; k < 768; k++)
                EXPECT_EQ(out.stream[6144 + k], k % 256) << k;
            for (size_t k = 6912; k < 8192; k++)
                EXPECT_EQ(out.stream[k], 0) << k;
        }
    }
    // Without a buffer only the preview and the error come out.
    const Converted plain = screen2(*image, palette, 0.8, 1.0, true, DeltaMethod::RGB, 1.0, Packer::Raw, false);
    EXPECT_TRUE(plain.stream.empty());
    EXPECT_TRUE(sameColors(plain.shown, pixels));
}

TEST(Screen2, TieRules)
{
    // Black is equally far by RGB from entries 2 (red) and 7 (green), to the
    // bit; the other entries are farther. With pixels of entry 2, black and
    // entry 7, the pair (2, 7) wins; the final pass gives black to the first
    // colour.
    Palette palette = distinctPalette();
    const Color far[] = {entry(255, 255, 0), entry(255, 0, 255), entry(0, 255, 255), entry(255, 255, 255),
                         entry(255, 255, 128), entry(128, 255, 255), entry(255, 128, 255), entry(200, 200, 200)};
    for (int i = 0; i < 16; i++)
        palette.colors[i] = far[i % 8];
    // Blue of entries 8..15 is changed by the uint8 value of B - 1 - i, which wraps below 0, so
    // these entries are not copies of entries 0..7.
    for (int i = 8; i < 16; i++)
        palette.colors[i].B = static_cast<uint8_t>(palette.colors[i].B - 1 - i);
    palette.colors[2] = entry(255, 0, 0);
    palette.colors[7] = entry(0, 255, 0);
    const Color red = rgb(255, 0, 0), green = rgb(0, 255, 0), black = rgb(0, 0, 0);
    std::unique_ptr<Image> block = picture(8, 1, {red, black, black, black, black, black, black, green});
    const Converted out = screen2(*block, palette, 0.0, 1.0, false, DeltaMethod::RGB, 1.0);
    // Red and the black pixels go to pairI (2), and green goes to pairJ (7): 11111110 = 0xFE, with
    // colour byte 0x27.
    EXPECT_EQ(out.stream[0], 0xFE);
    EXPECT_EQ(out.stream[6144], 0x27);
    EXPECT_TRUE(colorIs(out.shown[3], 255, 0, 0, 255));

    // With diffusion, mid grey equally far from (200, 128, 128) and
    // (128, 200, 128): which one a trial takes moves the colours after it.
    // The fixture tells either departure from the tie rules apart.
    palette.colors[2] = entry(200, 128, 128);
    palette.colors[7] = entry(128, 200, 128);
    palette.colors[11] = entry(128, 128, 200);
    std::vector<Color> pixels;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++)
            pixels.push_back((x + y) % 5 == 0 ? rgb(160, 160, 128) : rgb(128, 128, 128));
    std::unique_ptr<Image> grey = picture(16, 8, pixels);
    for (double exponent : {1.0, 2.0}) {
        const Result literal = literalScreen2(*grey, palette, 0.8, exponent, DeltaMethod::RGB, 1.0);
        const Converted fast = screen2(*grey, palette, 0.8, exponent, false, DeltaMethod::RGB, 1.0);
        EXPECT_TRUE(sameAsLiteral(fast, literal, literalStream(literal, false, Packer::Raw))) << exponent;
        Rules departures[2];
        departures[0].trialTieTakesFirst = true;
        departures[1].finalTieTakesSecond = true;
        for (const Rules &rules : departures) {
            const Result other = literalScreen2(*grey, palette, 0.8, exponent, DeltaMethod::RGB, 1.0, rules);
            // Each departure, run on the same fixture, must give a stream other than the
            // converter's, so the fixture detects both tie rules.
            EXPECT_NE(literalStream(other, false, Packer::Raw), fast.stream)
                << exponent << " " << rules.trialTieTakesFirst << rules.finalTieTakesSecond;
        }
    }
}

TEST(Screen2, PairCarriesOverWhenNoSumIsANumber)
{
    // An exponent that is not a number makes every trial sum one too: no
    // pair is ever taken, and the pair (0, 0) of the start stays.
    const Palette palette = distinctPalette();
    std::unique_ptr<Image> image = picture(16, 1, std::vector<Color>(16, palette.colors[4]));
    const Converted out = screen2(*image, palette, 0.0, std::nan(""), false, DeltaMethod::RGB, 1.0);
    // The final pass uses exponent 1.0, finds equal deltas to entry 0 on both sides and gives each
    // pixel to pairI, so the pattern is 0xFF.
    EXPECT_EQ(out.stream[0], 0xFF);
    EXPECT_EQ(out.stream[8], 0xFF);
    EXPECT_EQ(out.stream[6144], 0x00);
    EXPECT_EQ(out.stream[6144 + 8], 0x00);
    EXPECT_TRUE(colorIs(out.shown[9], palette.colors[0].R, palette.colors[0].G, palette.colors[0].B, 255));
}

TEST(Screen2, MatchesLiteralOnPhotos)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(64, 24, 3));
    photo->pixelAspectRatio = 1.1041666666666667;
    const Palette palette = oMakePhotoPalette(*photo, 37);
    for (uint32_t method = 0; method < DeltaMethod::Count; method++)
        for (double factor : {0.0, 0.8})
            for (double exponent : {1.0, 2.5}) {
                // The name table only moves bytes in the stream, so one literal run serves both
                // settings.
                const Result literal = literalScreen2(*photo, palette, factor, exponent, method, 1.5);
                for (bool nameTable : {false, true}) {
                    const Converted fast = screen2(*photo, palette, factor, exponent, nameTable, method, 1.5);
                    EXPECT_TRUE(sameAsLiteral(fast, literal, literalStream(literal, nameTable, Packer::Raw)))
                        << describe(method, factor, exponent) << " names " << nameTable;
                }
            }
}

TEST(Screen2, MatchesLiteralOnAWholeScreen)
{
    // Every table byte, the ordered dither read through the source, and the
    // LZW-like packing; then a palette of few colours, whose repeated
    // entries make many equal deltas.
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(256, 192, 7));
    photo->pixelAspectRatio = 1.1041666666666667;
    // The dither is applied when pixels are read, so the literal conversion sees it too.
    photo->vSetDithering(DitheringMode::Bayer4x4, 0.1, 0.0, 1.0);
    Palette palette = oMakePhotoPalette(*photo, 37);
    const Result literal = literalScreen2(*photo, palette, 0.8, 1.0, DeltaMethod::RGB, 1.0);
    for (uint32_t mode : {Packer::Raw, Packer::LZW}) {
        const Converted fast = screen2(*photo, palette, 0.8, 1.0, true, DeltaMethod::RGB, 1.0, mode);
        EXPECT_TRUE(sameAsLiteral(fast, literal, literalStream(literal, true, mode))) << mode;
    }
    // A count of 5 on a 16-entry palette gives many equal deltas.
    palette.vSetColorCount(5);
    const Result few = literalScreen2(*photo, palette, 0.8, 3.0, DeltaMethod::Tessel, 0.5);
    const Converted fast = screen2(*photo, palette, 0.8, 3.0, false, DeltaMethod::Tessel, 0.5);
    EXPECT_TRUE(sameAsLiteral(fast, few, literalStream(few, false, Packer::Raw)));
}

TEST(Screen2, ExponentsOutsideTheSliderRange)
{
    // 0 makes every delta 1 and every sum equal (the last pair wins), a
    // negative one makes a delta of 0 infinite, and a large one overflows
    // the sums of distant colours.
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(24, 10, 13));
    const Palette palette = oMakePhotoPalette(*photo, 37);
    std::vector<Color> pixels;
    for (int32_t y = 0; y < 10; y++)
        for (int32_t x = 0; x < 24; x++)
            pixels.push_back((x / 3 + y) % 4 == 0 ? palette.colors[(x + y) % 16] : photo->oGetPixel(x, y));
    std::unique_ptr<Image> image = picture(24, 10, pixels);
    for (uint32_t method : {DeltaMethod::RGB, DeltaMethod::CIEDE2000})
        for (double exponent : {0.0, -1.0, 0.3, 80.0})
            for (double factor : {0.0, 0.8}) {
                const Result literal = literalScreen2(*image, palette, factor, exponent, method, 1.0);
                const Converted fast = screen2(*image, palette, factor, exponent, false, method, 1.0);
                EXPECT_TRUE(sameAsLiteral(fast, literal, literalStream(literal, false, Packer::Raw)))
                    << describe(method, factor, exponent);
            }
    const Converted flat = screen2(*image, palette, 0.0, 0.0, false, DeltaMethod::RGB, 1.0);
    // Equal sums let the last pair, (14, 15), win the first block: 0xEF.
    EXPECT_EQ(flat.stream[6144], 0xEF);
}

TEST(Screen2, CutAndOversizedPictures)
{
    // A width that is not a multiple of 8: the positions past it read as
    // black, carry nothing and are not counted in the error.
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(260, 200, 5));
    const Palette palette = oMakePhotoPalette(*photo, 37);
    // Neither 3 nor 61 is a multiple of 8, so the last block of each row runs past the picture.
    for (int32_t width : {3, 61}) {
        std::unique_ptr<Image> cut(new Image(width, 20, 3, 0, 1.0));
        for (int32_t y = 0; y < 20; y++)
            for (int32_t x = 0; x < width; x++)
                cut->vSetPixel(x, y, photo->oGetPixel(x, y));
        for (uint32_t method : {DeltaMethod::RGB, DeltaMethod::CIEDE2000}) {
            const Result literal = literalScreen2(*cut, palette, 0.8, 1.0, method, 1.0);
            const Converted fast = screen2(*cut, palette, 0.8, 1.0, false, method, 1.0);
            EXPECT_TRUE(sameAsLiteral(fast, literal, literalStream(literal, false, Packer::Raw)))
                << width << " " << DeltaMethod::kTexts[method];
        }
    }
    const Palette distinct = distinctPalette();
    std::unique_ptr<Image> four = picture(4, 1, std::vector<Color>(4, distinct.colors[6]));
    const Converted out = screen2(*four, distinct, 0.8, 1.0, false, DeltaMethod::RGB, 1.0);
    // Four pixels of entry 6 with factor 0.8 leave zero error, so the four positions past the
    // width add nothing.
    EXPECT_EQ(out.error.errorR + out.error.errorG + out.error.errorB, 0.0);

    // Past 256 x 192 nothing is stored; without diffusion the blocks inside
    // come out as those of the picture cut to the screen.
    std::unique_ptr<Image> screen(new Image(256, 192, 3, 0, 1.0));
    for (int32_t y = 0; y < 192; y++)
        for (int32_t x = 0; x < 256; x++)
            screen->vSetPixel(x, y, photo->oGetPixel(x, y));
    const Converted large = screen2(*photo, palette, 0.0, 1.0, true, DeltaMethod::LAB, 1.0);
    const Converted exact = screen2(*screen, palette, 0.0, 1.0, true, DeltaMethod::LAB, 1.0);
    // Both pictures are converted by LAB with a name table and no diffusion; the blocks beyond 256
    // x 192 change nothing in the stream.
    EXPECT_EQ(large.stream, exact.stream);
    const Converted diffused = screen2(*photo, palette, 0.8, 1.0, false, DeltaMethod::RGB, 1.0);
    // With diffusion, a picture of 260 x 200 still yields only the 12288 table bytes.
    EXPECT_EQ(diffused.stream.size(), 12288u);
}

// ---------------------------------------------------------------------------
// Screen 3.

TEST(Screen3, TableLayout)
{
    const Palette palette = distinctPalette();
    std::vector<Color> pixels(64 * 48, palette.colors[7]);
    std::unique_ptr<Image> uniform = picture(64, 48, pixels);
    const Converted same = screen3(*uniform, palette, 0.8, DeltaMethod::RGB, 1.0);
    // Every pixel equals entry 7, so even with factor 0.8 each byte pairs 7 with 7.
    EXPECT_EQ(same.stream, std::vector<uint8_t>(1536, 0x77));

    // Pixels 2 and 3 of row 10 land at 266.
    pixels[10 * 64 + 2] = palette.colors[12];
    pixels[10 * 64 + 3] = palette.colors[4];
    std::unique_ptr<Image> marked = picture(64, 48, pixels);
    for (uint32_t method = 0; method < DeltaMethod::Count; method++) {
        const Converted out = screen3(*marked, palette, 0.0, method, 1.0);
        ASSERT_EQ(out.stream.size(), 1536u);
        for (size_t k = 0; k < 1536; k++)
            EXPECT_EQ(out.stream[k], k == 266 ? 0xC4 : 0x77) << k << " " << DeltaMethod::kTexts[method];
        EXPECT_TRUE(sameColors(out.shown, pixels));
    }
}

TEST(Screen3, MatchesLiteral)
{
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(64, 48, 9));
    photo->vSetDithering(DitheringMode::Bayer2x2, 0.1, 0.0, 1.0);
    Palette palette = oMakePhotoPalette(*photo, 37);
    for (uint32_t method = 0; method < DeltaMethod::Count; method++)
        for (double factor : {0.0, 0.8})
            for (uint32_t count : {16u, 5u}) {
                Palette p = palette;
                // The count limits the search to 5 entries here.
                p.vSetColorCount(static_cast<int32_t>(count));
                const Result literal = literalScreen3(*photo, p, factor, method, 1.5);
                for (uint32_t mode : {Packer::Raw, Packer::LZW}) {
                    const Converted fast = screen3(*photo, p, factor, method, 1.5, mode);
                    Result tables = literal;
                    // Screen 3 has no colour table, so literalStream writes only the 1536 pattern
                    // bytes.
                    tables.colors.clear();
                    EXPECT_TRUE(sameAsLiteral(fast, literal, literalStream(tables, false, mode)))
                        << describe(method, factor, 1.0) << " count " << count << " mode " << mode;
                }
            }
    // An odd width and a picture past 64 x 48.
    for (int32_t width : {5, 70}) {
        // Width 5 is odd, and 70 x 50 runs past 64 x 48; pixels are read from the photo with
        // wrap-around.
        std::unique_ptr<Image> cut(new Image(width, 50, 3, 0, 1.0));
        for (int32_t y = 0; y < 50; y++)
            for (int32_t x = 0; x < width; x++)
                cut->vSetPixel(x, y, photo->oGetPixel(x % 64, y % 48));
        const Result literal = literalScreen3(*cut, palette, 0.8, DeltaMethod::Oklab, 1.0);
        const Converted fast = screen3(*cut, palette, 0.8, DeltaMethod::Oklab, 1.0);
        Result tables = literal;
        tables.colors.clear();
        EXPECT_TRUE(sameAsLiteral(fast, literal, literalStream(tables, false, Packer::Raw))) << width;
    }
}

TEST(Screen2And3, NothingToConvert)
{
    const Palette palette = distinctPalette();
    std::unique_ptr<Image> image = picture(2, 1, {rgb(1, 2, 3), rgb(4, 5, 6)});
    ByteBuffer buffer;
    // A null image or a null palette returns a zero error for both screens and writes nothing to
    // the buffer.
    const ColorError results[] = {
        oConvertToScreen2(nullptr, &palette, 0.8, &buffer, Packer::Raw, nullptr, 1.0, 1, DeltaMethod::RGB, 1.0),
        oConvertToScreen2(image.get(), nullptr, 0.8, &buffer, Packer::Raw, nullptr, 1.0, 1, DeltaMethod::RGB, 1.0),
        oConvertToScreen3(nullptr, &palette, 0.8, &buffer, Packer::Raw, nullptr, DeltaMethod::RGB, 1.0),
        oConvertToScreen3(image.get(), nullptr, 0.8, &buffer, Packer::Raw, nullptr, DeltaMethod::RGB, 1.0),
    };
    for (const ColorError &e : results)
        EXPECT_EQ(e.errorR + e.errorG + e.errorB, 0.0);
    EXPECT_EQ(buffer.size, 0);
}
