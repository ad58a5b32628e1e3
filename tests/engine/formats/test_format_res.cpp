/*
 * Tests for the RES and SPR writers. Each test builds a picture, runs a writer into a temporary
 * stream through written, and compares the captured bytes and the returned colour error with
 * values the test works out itself. RES output is a five-byte header (a first byte, then width and
 * height as low-byte-first words), then optional palette words, then pixel data. SPR output is a
 * run of 32-byte patterns, block by block. Two tests repeat the writers' steps by hand with the
 * converters and the palette search and require identical bytes and bit-identical errors, while
 * the failure tests pass a null or read-only stream and check stderr and a zero error.
 */
#include "bytebuffer.h"
#include "converters.h"
#include "format_png.h"
#include "format_res.h"
#include "palette.h"
#include "settings.h"
#include "screenfile_support.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Defaults with the RES conversion type, returned by value so that every case edits its own copy.
ConversionSettings resourceSettings()
{
    ConversionSettings settings;
    settings.vSetDefaults();
    settings.ConversionType = ConversionType::RES;
    return settings;
}

using Writer = std::function<ColorError(const Image *, const ConversionSettings *, FILE *)>;

// What the writer puts into a fresh stream, and its result.
std::vector<uint8_t> written(const Writer &writer, const Image &source, const ConversionSettings &settings,
                             ColorError *error = nullptr)
{
    // If no temporary stream can be made, the result is empty and *error keeps whatever the caller
    // put in it.
    FILE *f = tmpfile();
    if (!f)
        return {};
    // The writer reads the caller's image and settings through pointers, and its returned error is
    // stored only when the caller passed somewhere to put it.
    const ColorError e = writer(&source, &settings, f);
    if (error)
        *error = e;
    // The bytes are read back before fclose, because a tmpfile stream is deleted when it is
    // closed.
    std::vector<uint8_t> bytes = streamBytes(f);
    fclose(f);
    return bytes;
}

std::vector<uint8_t> resFile(const Image &source, const ConversionSettings &settings, ColorError *error = nullptr)
{
    return written(oWriteImageToRESFile, source, settings, error);
}

std::vector<uint8_t> sprFile(const Image &source, const ConversionSettings &settings)
{
    // The SPR writer's error is dropped here, so tests that need it call oWriteImageToSPRFile
    // directly.
    return written(oWriteImageToSPRFile, source, settings);
}

std::unique_ptr<Image> flatPicture(int32_t width, int32_t height, Color color, double aspect = 1.0)
{
    // The width is widened to size_t before the multiplication, so the pixel count is computed in
    // size_t.
    return picture(width, height, std::vector<Color>(static_cast<size_t>(width) * height, color), aspect);
}

} // namespace

TEST(RESWriter, HeaderPaletteAndPixelsByMode)
{
    // Flat pictures of colours that the palette or the screen shows
    // exactly, so that every pixel's code is known.
    struct Case {
        const char *what;
        uint32_t mode;
        int32_t paletteSize;
        bool writePalette;
        uint32_t sizeType;
        int32_t width, height; // of the source
        Color color;
        int32_t outWidth, outHeight;
        // Header byte 0. The index cases expect the clamped palette size, plus 0x80 when palette
        // words follow: 16 gives 0x90, 16 without words gives 0x10, 4 gives 0x84. The two screen
        // modes expect 0.
        uint8_t first;
        // The number of two-byte palette words after the header: the clamped size when words are
        // written, else 0.
        size_t paletteWords;
        // For example, 320 x 200 at 4 bits per pixel is 32000 bytes, 40 x 10 at 2 bits is 100, a
        // single colour needs no bits at all, and screen 8 uses one byte per pixel, so 256 x 212 =
        // 54272.
        size_t dataBytes;
        // The expected byte repeats one code across the whole byte: 0x88 puts index 8 in both
        // nibbles, and 0xAA puts code 2 in each of its four 2-bit fields.
        int32_t dataByte; // of every data byte; -1: codes not unique, only the zero error tells
    } cases[] = {
        {"indexes, 16 colours", 0, 16, true, OutputSizeType::Original, 320, 200, {255, 36, 36, 255}, 320, 200, 0x90,
         16, 32000, 0x88},
        {"indexes, no palette words", 0, 16, false, OutputSizeType::Original, 320, 200, {255, 36, 36, 255}, 320, 200,
         0x10, 0, 32000, 0x88},
        {"indexes, 4 colours", 0, 4, true, OutputSizeType::Original, 40, 10, {109, 255, 109, 255}, 40, 10, 0x84, 4,
         100, 0xFF},
        {"indexes, 5 colours take 2 bits", 0, 5, true, OutputSizeType::Original, 40, 10, {36, 219, 36, 255}, 40, 10,
         0x85, 5, 100, 0xAA},
        {"indexes, 1 colour has no pixel bits", 0, 1, true, OutputSizeType::Original, 40, 10, {0, 0, 0, 255}, 40, 10,
         0x81, 1, 0, 0},
        {"palette size 0 is held to 1", 0, 0, true, OutputSizeType::Original, 40, 10, {0, 0, 0, 255}, 40, 10, 0x81,
         1, 0, 0},
        {"palette size 40 is held to 16", 0, 40, true, OutputSizeType::Original, 40, 10, {255, 255, 255, 255}, 40, 10,
         0x90, 16, 200, 0xFF},
        {"screen 8 bytes", 1, 16, true, OutputSizeType::S256x212, 100, 50, {255, 0, 0, 255}, 256, 212, 0, 0, 54272,
         0x1C},
        {"YJK groups", 2, 16, true, OutputSizeType::Original, 64, 10, {255, 255, 255, 255}, 64, 10, 0, 0, 640, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConversionSettings settings = resourceSettings();
        settings.ResourceMode = c.mode;
        settings.ResourcePaletteSize = c.paletteSize;
        settings.ResourceWritePalette = c.writePalette;
        // The screen 8 case asks for S256x212, which scales its 100 x 50 source to 256 x 212; the
        // other cases keep the source size.
        settings.OutputSizeType = c.sizeType;
        // The MSX2 palette lets the written words be compared one by one with kMSX2Palette.
        settings.PaletteType = PaletteType::MSX2;
        // Black margins would carry error into the picture.
        settings.FitMode = FitMode::Fill;
        std::unique_ptr<Image> source = flatPicture(c.width, c.height, c.color);
        // The error starts non-zero, so the zero-sum check below proves that the writer stored its
        // own result.
        ColorError error = {1, 1, 1};
        const std::vector<uint8_t> file = resFile(*source, settings, &error);
        // Header, palette words and data must add up exactly; the first case gives 5 + 32 + 32000
        // = 32037 bytes.
        ASSERT_EQ(file.size(), 5 + 2 * c.paletteWords + c.dataBytes);
        EXPECT_EQ(file[0], c.first);
        EXPECT_EQ(iWordAt(file, 1), static_cast<uint32_t>(c.outWidth));
        EXPECT_EQ(iWordAt(file, 3), static_cast<uint32_t>(c.outHeight));
        for (size_t i = 0; i < c.paletteWords; i++)
            EXPECT_EQ(iWordAt(file, 5 + 2 * i), iGetColorPaletteWord(kMSX2Palette[i])) << "word " << i;
        size_t wrong = 0;
        // With dataByte -1 this loop does not run, and only the zero error checks the YJK data.
        for (size_t i = 5 + 2 * c.paletteWords; i < file.size() && c.dataByte >= 0; i++)
            wrong += file[i] != c.dataByte;
        EXPECT_EQ(wrong, 0u);
        // Every colour can be shown exactly, so the summed error must be exactly zero, not just
        // small.
        EXPECT_EQ(error.errorR + error.errorG + error.errorB, 0.0);
    }
}

TEST(RESWriter, AutoPaletteIsBuiltFromTheWholeFittedPictureAndMatchesTheConverter)
{
    // A photo-like source, written at a custom 90 x 90 in every mode with both kinds of dithering.
    std::unique_ptr<Image> source(poMakePhotoLikeImage(120, 70, 5));
    for (uint32_t mode : {0u, 1u, 2u}) {
        for (uint32_t dithering : {DitheringMode::ErrorDiffusion, DitheringMode::Bayer4x4}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", dithering " + std::to_string(dithering));
            ConversionSettings settings = resourceSettings();
            settings.ResourceMode = mode;
            settings.ResourcePaletteSize = 8;
            settings.DitheringMode = dithering;
            settings.OutputSizeType = OutputSizeType::Custom;
            settings.OutputWidth = 90;
            settings.OutputHeight = 90;
            ColorError error;
            const std::vector<uint8_t> file = resFile(*source, settings, &error);

            // The same steps by hand: the picture fitted as a PNG would be,
            // with black margins, then dithered and converted.
            std::unique_ptr<Image> copy(poCloneAtOutputSize(source.get(), &settings));
            // A width of 90 confirms that the copy has the writer's output size, so both paths
            // convert the same pixels.
            ASSERT_EQ(copy->width, 90);
            copy->vSetDithering(dithering, settings.BayerFactor, settings.BayerLowThreshold,
                                settings.BayerHighThreshold);
            ByteBuffer data;
            Palette palette;
            ColorError want;
            // The expected header: 0x88 means palette size 8 with palette words in mode 0, and 0
            // is used for the screen modes; then 90 twice as low-byte-first words.
            std::vector<uint8_t> header = {static_cast<uint8_t>(mode == 0 ? 0x88 : 0), 90, 0, 90, 0};
            const double factor = settings.dGetErrorDiffusionFactor();
            if (mode == 0) {
                // The palette is built from the whole fitted copy, margins included, which the
                // writer has to match for the bytes to agree.
                palette.vCreateFromImage(copy.get(), 8, nullptr, settings.PaletteDetailsEnhancement,
                                         settings.DeltaMethod, settings.BrightnessWeight);
                // Exactly eight entries, to match the eight words appended to the header.
                palette.vSetColorCount(8);
                for (int i = 0; i < 8; i++) {
                    const uint32_t word = iGetColorPaletteWord(palette.colors[i]);
                    header.push_back(static_cast<uint8_t>(word));
                    header.push_back(static_cast<uint8_t>(word >> 8));
                }
                // Packer::Raw leaves the pixel bytes unpacked, since the expected file is just the
                // header followed by these bytes.
                want = oConvertToPaletteIndexes(copy.get(), &palette, factor, &data, nullptr, Packer::Raw, nullptr,
                                                settings.DeltaMethod, settings.BrightnessWeight);
            } else if (mode == 1) {
                want = oConvertToScreen8(copy.get(), factor, &data, nullptr, Packer::Raw, nullptr,
                                         settings.DeltaMethod);
            } else {
                want = oConvertToScreen12(copy.get(), factor, &data, nullptr, Packer::Raw, settings.RGB2YJKMethod,
                                          nullptr, settings.YJKDetailsEnhancement, settings.DeltaMethod,
                                          settings.BrightnessWeight);
            }
            std::vector<uint8_t> expected = header;
            expected.insert(expected.end(), data.data, data.data + data.size);
            EXPECT_EQ(file, expected);
            // sameBits requires identical doubles, so the writer has to reach its error by the
            // same computation as these calls.
            EXPECT_TRUE(sameBits(error.errorR, want.errorR) && sameBits(error.errorG, want.errorG) &&
                        sameBits(error.errorB, want.errorB));
            // A photo cannot be shown exactly, so a non-zero error stops the comparison above from
            // passing on two zeros.
            EXPECT_GT(error.errorR + error.errorG + error.errorB, 0.0);
        }
    }
}

TEST(RESWriter, KeepsTheSourcesPixelAspectAndIgnoresTheHorizontalShift)
{
    // A white source of pixels twice as wide as high: 32 x 32 of them fill
    // 64 x 64 output pixels of the same shape, but only 64 x 32 square ones.
    std::unique_ptr<Image> source = flatPicture(32, 32, {255, 255, 255, 255}, 2.0);
    struct Case {
        const char *what;
        uint32_t aspectType;
        int32_t shift;
        int32_t whiteRows; // the rows from 16 on are white in both cases
    } cases[] = {
        {"auto keeps the source's aspect", AspectRatioType::Auto, 0, 64},
        {"the shift is ignored", AspectRatioType::Auto, 10, 64},
        {"square output pixels", AspectRatioType::Square, 0, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConversionSettings settings = resourceSettings();
        settings.ResourceMode = ResourceMode::Screen8;
        settings.DitheringMode = DitheringMode::None;
        settings.OutputSizeType = OutputSizeType::Custom;
        settings.OutputWidth = 64;
        settings.OutputHeight = 64;
        settings.OutputAspectRatioType = c.aspectType;
        // One case shifts by 10 yet expects the same white count, which shows that HShift does not
        // change RES output.
        settings.HShift = c.shift;
        // Screen 8 without dithering writes one byte per pixel and writes white as 0xFF, so
        // counting 0xFF bytes counts white pixels.
        const std::vector<uint8_t> file = resFile(*source, settings);
        ASSERT_EQ(file.size(), 5u + 64 * 64);
        int32_t white = 0;
        for (size_t i = 5; i < file.size(); i++)
            white += file[i] == 0xFF;
        // Rows are either fully white or fully black, so the count is rows times 64: 4096 with the
        // source's aspect, 2048 with square pixels.
        EXPECT_EQ(white, c.whiteRows * 64);
        // Row 32 starts at byte 5 + 32 * 64 = 2053 and is white whether the picture fills rows
        // 0..63 or only rows 16..47.
        EXPECT_EQ(file[5 + 32 * 64], 0xFF) << "the middle row";
    }
}

TEST(RESWriter, WritesNothingWithoutAStreamOrForAnotherMode)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(40, 30, 2));
    ConversionSettings settings = resourceSettings();
    // With a null stream nothing is written and the error comes back as zero.
    const ColorError none = oWriteImageToRESFile(source.get(), &settings, nullptr);
    EXPECT_EQ(none.errorR + none.errorG + none.errorB, 0.0);
    // Modes 3 and 255 produce no bytes and a zero error; the preset {1, 1, 1} shows that the error
    // was actually reset.
    for (uint32_t mode : {3u, 255u}) {
        settings.ResourceMode = mode;
        ColorError error = {1, 1, 1};
        EXPECT_TRUE(resFile(*source, settings, &error).empty());
        EXPECT_EQ(error.errorR + error.errorG + error.errorB, 0.0);
    }
}

namespace {

// The palette indexes of the sprite tests: entries 0..15 of a custom
// palette, all different.
ConversionSettings spriteSettings()
{
    // Entry i has red i * 17, so all sixteen entries differ, and every entry carries alpha 0.
    ConversionSettings settings = resourceSettings();
    settings.ConversionType = ConversionType::SPR;
    settings.PaletteType = PaletteType::Custom;
    for (int i = 0; i < 16; i++)
        settings.CustomPalette[i] = Color{static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i * 17),
                                          static_cast<uint8_t>((i * 80) & 255), 0};
    // Entry 0 is set to black; the sprite tests treat index 0 as the one that never gets a
    // pattern.
    settings.CustomPalette[0] = Color{0, 0, 0, 0};
    return settings;
}

// Palette entries carry alpha 0, and a pixel with alpha 0 counts as transparent, so the default
// alpha makes the pixel opaque.
Color oEntry(const ConversionSettings &settings, int i, uint8_t alpha = 255)
{
    Color c = settings.CustomPalette[i];
    c.A = alpha;
    return c;
}

// The 32-byte pattern of a block of 16 x 16 flags, left half then right half.
std::vector<uint8_t> pattern(const std::function<bool(int32_t, int32_t)> &set)
{
    std::vector<uint8_t> bytes;
    for (int32_t half = 0; half < 2; half++)
        for (int32_t row = 0; row < 16; row++) {
            uint8_t b = 0;
            for (int32_t column = 0; column < 8; column++)
                b = static_cast<uint8_t>(b << 1 | (set(half * 8 + column, row) ? 1 : 0));
            bytes.push_back(b);
        }
    return bytes;
}

void vAppend(std::vector<uint8_t> &to, const std::vector<uint8_t> &bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

} // namespace

TEST(SPRWriter, OnePatternPerBlockForEachUsedIndexAboveZero)
{
    // 32 x 16: index 3 on the diagonal of the left block, 5 in column 20,
    // the rest index 0.
    const ConversionSettings settings = spriteSettings();
    std::vector<Color> colors;
    for (int32_t y = 0; y < 16; y++)
        for (int32_t x = 0; x < 32; x++)
            colors.push_back(oEntry(settings, x == y ? 3 : (x == 20 ? 5 : 0)));
    std::unique_ptr<Image> source = picture(32, 16, colors);
    const std::vector<uint8_t> file = sprFile(*source, settings);

    std::vector<uint8_t> expected;
    // Block 0 holds index 3 on its diagonal.
    vAppend(expected, pattern([](int32_t x, int32_t y) { return x == y; }));
    // Block 0 still gets an empty pattern for index 5, because index 5 is used elsewhere in the
    // picture: every used index gets a pattern in every block.
    vAppend(expected, pattern([](int32_t, int32_t) { return false; }));
    // Block 1 has no index 3 pixel (the diagonal ends at x = 15), but it still gets an index 3
    // pattern.
    vAppend(expected, pattern([](int32_t, int32_t) { return false; }));
    // Column 20 of the picture is column 4 of block 1.
    vAppend(expected, pattern([](int32_t x, int32_t) { return x == 4; }));
    EXPECT_EQ(file, expected);

    // Indexes from the palette size on get no pattern.
    ConversionSettings four = settings;
    // With size 4, index 5 is no longer used, so only the index 3 patterns of the two blocks
    // remain: bytes 0..31 and 64..95.
    four.ResourcePaletteSize = 4;
    std::vector<uint8_t> onlyThree(expected.begin(), expected.begin() + 32);
    vAppend(onlyThree, std::vector<uint8_t>(expected.begin() + 64, expected.begin() + 96));
    EXPECT_EQ(sprFile(*source, four), onlyThree);
}

TEST(SPRWriter, PositionsPastTheEdgeAreOpaqueBlackAndTransparentPixelsAreClear)
{
    // 20 x 20 of entry 7, transparent on row 0; black is entry 0 of the
    // palette.
    ConversionSettings settings = spriteSettings();
    std::vector<Color> colors;
    for (int32_t y = 0; y < 20; y++)
        for (int32_t x = 0; x < 20; x++)
            colors.push_back(oEntry(settings, 7, y == 0 ? 0 : 255));
    std::unique_ptr<Image> source(new Image(20, 20, 4, 0, 1.0));
    for (int32_t y = 0; y < 20; y++)
        for (int32_t x = 0; x < 20; x++)
            source->vSetPixel(x, y, colors[static_cast<size_t>(y * 20 + x)]);
    // Entry 7's bits in block (bx, by) are the positions inside the 20 x 20 picture and below row
    // 0. Positions past the edge read as opaque black, entry 0, and set nothing.
    const auto inside = [](int32_t bx, int32_t by) {
        return [bx, by](int32_t x, int32_t y) { return bx + x < 20 && by + y < 20 && by + y > 0; };
    };
    std::vector<uint8_t> expected;
    // There are four blocks, because 20 needs two 16-pixel steps in each direction, and entry 7 is
    // the only used index.
    for (int32_t by : {0, 16})
        for (int32_t bx : {0, 16})
            vAppend(expected, pattern(inside(bx, by)));
    EXPECT_EQ(sprFile(*source, settings), expected);

    // With black (entry 0) swapped for entry 2, the positions past the edge
    // show in the patterns of entry 2 once a pixel of the picture uses it.
    settings.CustomPalette[2] = Color{0, 0, 0, 0};
    settings.CustomPalette[0] = Color{255, 255, 255, 0};
    // Positions past the edge now map to entry 2, but they do not make an index used, so the bytes
    // stay the same.
    EXPECT_EQ(sprFile(*source, settings), expected) << "entry 2 is used by no pixel of the picture";
    // One pixel of entry 2 makes it used, so each block gets an entry 2 pattern before the entry 7
    // one.
    source->vSetPixel(5, 5, oEntry(settings, 2));
    // Entry 2's bits are every position past the edge, which now reads as entry 2's black, plus
    // pixel (5, 5), so block (16, 16) is almost fully set.
    const auto outside = [](int32_t bx, int32_t by) {
        return [bx, by](int32_t x, int32_t y) { return bx + x >= 20 || by + y >= 20 || (bx + x == 5 && by + y == 5); };
    };
    expected.clear();
    for (int32_t by : {0, 16})
        for (int32_t bx : {0, 16}) {
            vAppend(expected, pattern(outside(bx, by)));
            // Entry 7 loses pixel (5, 5) to entry 2.
            vAppend(expected, pattern([bx, by](int32_t x, int32_t y) {
                        return bx + x < 20 && by + y < 20 && by + y > 0 && !(bx + x == 5 && by + y == 5);
                    }));
        }
    EXPECT_EQ(sprFile(*source, settings), expected);
}

TEST(SPRWriter, NothingIsWrittenWithoutAUsedIndex)
{
    ConversionSettings settings = spriteSettings();
    std::unique_ptr<Image> clear(new Image(24, 24, 4, 0, 1.0));
    EXPECT_TRUE(sprFile(*clear, settings).empty()) << "alpha 0 everywhere";
    std::unique_ptr<Image> black = flatPicture(24, 24, {0, 0, 0, 255});
    EXPECT_TRUE(sprFile(*black, settings).empty()) << "only index 0";
    // Sizes 0, 1 and -5 are held to 1, which leaves only index 0, so even a photo produces no
    // pattern.
    for (int32_t size : {0, 1, -5}) {
        settings.ResourcePaletteSize = size;
        std::unique_ptr<Image> photo(poMakePhotoLikeImage(24, 24, 3));
        EXPECT_TRUE(sprFile(*photo, settings).empty()) << "palette size " << size;
    }
    // A null stream with a picture that has nothing to write gives a zero error.
    const ColorError error = oWriteImageToSPRFile(black.get(), &settings, nullptr);
    EXPECT_EQ(error.errorR + error.errorG + error.errorB, 0.0);
}

TEST(SPRWriter, AutoPaletteIsBuiltFromTheWholeSource)
{
    // Three colours: the palette built from them has them as its first
    // entries in some order; every opaque pixel is set in exactly one
    // pattern of its block unless its colour is entry 0.
    ConversionSettings settings = spriteSettings();
    // An auto palette with size 99, held to 16, so none of the three colours is cut off.
    settings.PaletteType = PaletteType::Auto;
    settings.ResourcePaletteSize = 99;
    const Color shades[3] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    std::vector<Color> colors;
    for (int32_t y = 0; y < 16; y++)
        for (int32_t x = 0; x < 16; x++)
            colors.push_back(shades[(x / 4 + y / 8) % 3]);
    std::unique_ptr<Image> source = picture(16, 16, colors);
    Palette palette;
    palette.vCreateFromImage(source.get(), 16, nullptr, settings.PaletteDetailsEnhancement, settings.DeltaMethod,
                             settings.BrightnessWeight);
    // Entry 0 is whichever shade the palette build puts first, and this palette is built the same
    // way the writer builds its own.
    ASSERT_EQ(palette.count, 3u);
    const std::vector<uint8_t> file = sprFile(*source, settings);
    // One 16 x 16 block with two 32-byte patterns, one for each of the two non-zero entries.
    ASSERT_EQ(file.size(), 64u);
    for (int32_t y = 0; y < 16; y++)
        for (int32_t x = 0; x < 16; x++) {
            const Color c = colors[static_cast<size_t>(y * 16 + x)];
            // The same layout as pattern(): for example, x = 10, y = 3 is byte 1 * 16 + 3 = 19,
            // bit 7 - 2 = 5.
            const size_t byte = static_cast<size_t>((x / 8) * 16 + y);
            const int bit = 7 - x % 8;
            // Sum over both patterns; 1 means the pixel's bit is set in exactly one of them.
            const int set = (file[byte] >> bit & 1) + (file[32 + byte] >> bit & 1);
            const bool isZero = c.R == palette.colors[0].R && c.G == palette.colors[0].G && c.B == palette.colors[0].B;
            EXPECT_EQ(set, isZero ? 0 : 1) << x << ", " << y;
        }
}

TEST(ResourceWriters, AStreamThatTakesNoByteIsReported)
{
    TempDir dir;
    // An empty file opened only for reading, so every write to it fails.
    const std::string path = dir.file("read-only");
    ASSERT_TRUE(writeFileBytes(path, {}));
    std::unique_ptr<Image> source(poMakePhotoLikeImage(40, 20, 4));
    struct Case {
        const char *message;
        Writer writer;
        ConversionSettings settings;
    } cases[] = {
        {"Unable to write the RES file.", oWriteImageToRESFile, resourceSettings()},
        {"Unable to write the SPR file.", oWriteImageToSPRFile, spriteSettings()},
    };
    for (const Case &c : cases) {
        FILE *file = fopen(path.c_str(), "rb");
        ASSERT_TRUE(file);
        testing::internal::CaptureStderr();
        // Each writer must print its own message to stderr and return a zero error.
        const ColorError error = c.writer(source.get(), &c.settings, file);
        const std::string report = testing::internal::GetCapturedStderr();
        fclose(file);
        EXPECT_EQ(error.errorR + error.errorG + error.errorB, 0.0);
        EXPECT_NE(report.find(c.message), std::string::npos) << report;
    }
}

namespace {

// The sprite patterns step by step: the nearest colour searched anew for
// every bit, with the palette's own search.
std::vector<uint8_t> literalSprites(const Image &source, const ConversionSettings &settings)
{
    Palette palette;
    // The settings' palette; for Auto it is replaced by one built from the whole source with 16
    // entries.
    settings.vGetPalette(&palette);
    if (settings.PaletteType == PaletteType::Auto)
        palette.vCreateFromImage(&source, 16, nullptr, settings.PaletteDetailsEnhancement, settings.DeltaMethod,
                                 settings.BrightnessWeight);
    // Sixteen entries, so any index the search returns falls inside used[].
    palette.vSetColorCount(16);
    // Held to the range 1..16: 12 stays 12, 99 becomes 16, and 0 or -5 become 1.
    const int32_t size = std::min(16, std::max(1, settings.ResourcePaletteSize));
    const auto nearest = [&](int32_t x, int32_t y) {
        return palette.iGetNearestColorIndex(source.oGetPixel(x, y), settings.DeltaMethod, settings.BrightnessWeight);
    };
    // Only opaque pixels inside the picture mark an index as used, and only indexes below size.
    bool used[16] = {};
    for (int32_t y = 0; y < source.height; y++)
        for (int32_t x = 0; x < source.width; x++)
            if (source.oGetPixel(x, y).A != 0 && nearest(x, y) < size)
                used[nearest(x, y)] = true;
    std::vector<uint8_t> bytes;
    // Blocks step by 16 from 0, so a width of 50 gives blocks at 0, 16, 32 and 48, and the last
    // block reads 14 columns past the edge through oGetPixel.
    for (int32_t by = 0; by < source.height; by += 16)
        for (int32_t bx = 0; bx < source.width; bx += 16)
            for (int32_t i = 1; i < size; i++) {
                if (!used[i])
                    continue;
                for (int32_t offset : {0, 8})
                    for (int32_t row = 0; row < 16; row++) {
                        uint8_t b = 0;
                        for (int32_t column = 0; column < 8; column++) {
                            const int32_t x = bx + offset + column, y = by + row;
                            // Bits past the edge use whatever oGetPixel returns there, and that
                            // colour is searched like any other pixel.
                            b = static_cast<uint8_t>(b << 1 | (source.oGetPixel(x, y).A != 0 && nearest(x, y) == i));
                        }
                        bytes.push_back(b);
                    }
            }
    return bytes;
}

} // namespace

TEST(SPRWriter, EqualsTheLiteralStepsOnPhotos)
{
    // A photo of 50 x 37 with a transparent band, plain and with an
    // ordered dither set up on it, which also reaches the positions past
    // its edges.
    std::unique_ptr<Image> photo(poMakePhotoLikeImage(50, 37, 11));
    std::unique_ptr<Image> source(new Image(50, 37, 4, 0, 1.0));
    for (int32_t y = 0; y < 37; y++)
        for (int32_t x = 0; x < 50; x++) {
            Color c = photo->oGetPixel(x, y);
            // Every pixel where x + 2y is a multiple of 9 is transparent, for example (0, 0), (1,
            // 4) and (9, 0).
            c.A = (x + 2 * y) % 9 == 0 ? 0 : 255;
            source->vSetPixel(x, y, c);
        }
    for (uint32_t method : {DeltaMethod::RGB, DeltaMethod::CIEDE2000, DeltaMethod::Tessel})
        for (uint32_t paletteType : {PaletteType::Auto, PaletteType::MSX2})
            for (bool dithered : {false, true}) {
                SCOPED_TRACE(std::string(DeltaMethod::kTexts[method]) + ", " + PaletteType::kTexts[paletteType] +
                             (dithered ? ", dithered" : ""));
                ConversionSettings settings = spriteSettings();
                settings.DeltaMethod = method;
                settings.PaletteType = paletteType;
                // Size 12 leaves indexes 12..15 out, even when the search returns them.
                settings.ResourcePaletteSize = 12;
                // The dither is set on the shared source before each write, so the writer and
                // literalSprites read the same dithered pixels.
                source->vSetDithering(dithered ? DitheringMode::Bayer4x4 : DitheringMode::None, 0.3, 0.0, 1.0);
                const std::vector<uint8_t> file = sprFile(*source, settings);
                // A non-empty file stops the comparison from passing on two empty outputs.
                EXPECT_FALSE(file.empty());
                EXPECT_EQ(file, literalSprites(*source, settings));
            }
}
