/*
 * Checks the VRAM model and the MSX screen decoders that read it: the bytes and palette a fresh
 * VRAM holds, how 16-bit palette words become colours from memory or a file, where a BSAVE file's
 * body lands, and how bitmap, pattern and YJK screens turn memory into 24-bit images. The helpers
 * in the anonymous namespace build distinct palettes, seeded random memory and bottom-up row
 * views. poDecode sends a Screen value to its decoder, so the kBitmapScreens table can drive the
 * per-screen loops. Many tests compare a decoder with a second, plainer computation, such as one
 * line decoded alone or the YJK rule written as a literal weighted sum, instead of fixed pixel
 * values.
 */
#include "palette.h"
#include "settings.h"
#include "test_support.h"
#include "vram.h"
#include "yjk.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace {

// Builds a colour with alpha 0 so expected values fit colorIs, which compares all four bytes; the
// casts keep the low eight bits of each argument.
Color rgb(int r, int g, int b)
{
    return Color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 0};
}

::testing::AssertionResult sameRGB(const Color &c, const Color &wanted)
{
    // Compares only red, green and blue: the alpha of both sides is replaced by 0 before colorIs
    // sees them, so decoder alpha cannot affect the result.
    return colorIs(Color{c.R, c.G, c.B, 0}, wanted.R, wanted.G, wanted.B, 0);
}

// Sixteen colours that differ from one another.
void vSetDistinctPalette(VRAM &vram)
{
    // Red runs 0, 16, ... 240, so each entry has its own red value and a wrong palette lookup
    // shows up as a different colour.
    for (int i = 0; i < 16; i++)
        vram.palette[i] = rgb(i * 16, 255 - i * 8, (i * 53) % 256);
}

// Seeding mt19937 makes every run fill the same bytes; each 32-bit draw is cut to its low byte.
void vFillRandom(VRAM &vram, uint32_t seed)
{
    std::mt19937 random(seed);
    for (int32_t i = 0; i < VRAM::kSize; i++)
        vram.memory[i] = static_cast<uint8_t>(random());
}

std::vector<uint8_t> rowBytes(const Image &image, int32_t y)
{
    const uint8_t *row = image.pixels + static_cast<size_t>(image.height - 1 - y) * image.width * 3;
    return std::vector<uint8_t>(row, row + image.width * 3);
}

// The screens poDecode can dispatch; screens 2 and 3 are decoded directly, since their decoders
// take no interlace or page flags.
enum Screen { S5, S6, S7, S8, S10, S12 };

// Per-screen facts the table-driven tests check against: bytes of memory per picture line, picture
// width, pixel aspect without interlace, and the address where odd lines start when two pages
// alternate.
struct BitmapScreen {
    Screen screen;
    const char *name;
    int32_t bytesPerLine;
    int32_t width;
    double aspect;
    int32_t secondPage;
};

// Width over bytesPerLine gives the pixels per byte: two for screens 5 and 7, four for screen 6,
// one for screens 8, 10 and 12. The second page begins 256 lines in, so it sits at 256 * 128 =
// 0x8000 for the 128-byte screens and at 256 * 256 = 0x10000 for the rest.
const BitmapScreen kBitmapScreens[] = {
    {S5, "screen 5", 128, 256, 1.0, 0x8000},    {S6, "screen 6", 128, 512, 0.5, 0x8000},
    {S7, "screen 7", 256, 512, 0.5, 0x10000},   {S8, "screen 8", 256, 256, 1.0, 0x10000},
    {S10, "screen 10", 256, 256, 1.0, 0x10000}, {S12, "screen 12", 256, 256, 1.0, 0x10000},
};

// Only screens 10 and 12 take the interpolation mode, passed before twoPages; the other decoders
// never see it. The caller owns the returned image, which the tests hold in unique_ptr.
Image *poDecode(Screen screen, const VRAM &vram, bool interlaced, bool twoPages, uint32_t interpolation = 0)
{
    switch (screen) {
    case S5:
        return poDecodeScreen5(&vram, interlaced, twoPages);
    case S6:
        return poDecodeScreen6(&vram, interlaced, twoPages);
    case S7:
        return poDecodeScreen7(&vram, interlaced, twoPages);
    case S8:
        return poDecodeScreen8(&vram, interlaced, twoPages);
    case S10:
        return poDecodeScreen10(&vram, interlaced, interpolation, twoPages);
    case S12:
        return poDecodeScreen12(&vram, interlaced, interpolation, twoPages);
    }
    // Reached only for a value outside the enum, in which case the caller gets a null image.
    return nullptr;
}

// The 16 default palette words as they lie in memory.
const uint16_t kDefaultWords[16] = {0x0000, 0x0000, 0x0611, 0x0733, 0x0117, 0x0327, 0x0151, 0x0627,
                                    0x0171, 0x0373, 0x0661, 0x0664, 0x0411, 0x0265, 0x0555, 0x0777};

} // namespace

// A fresh VRAM is zero apart from two 32-byte tables at 0x7680 and 0xFA80 holding the default
// palette words, while its palette array stays black with alpha 0 until a read fills it.
TEST(VRAM, StartsAsZerosWithTheDefaultPaletteWordsInBothPaletteTables)
{
    VRAM vram;
    std::vector<uint8_t> expected(VRAM::kSize, 0);
    // Each word is stored low byte first: entry 2's word 0x0611 puts 0x11 at 0x7680 + 4 = 0x7684
    // and 0x06 at 0x7685.
    for (int32_t table : {0x7680, 0xFA80})
        for (int i = 0; i < 16; i++) {
            expected[table + 2 * i] = static_cast<uint8_t>(kDefaultWords[i]);
            expected[table + 2 * i + 1] = static_cast<uint8_t>(kDefaultWords[i] >> 8);
        }
    EXPECT_EQ(std::vector<uint8_t>(vram.memory, vram.memory + VRAM::kSize), expected);
    for (int i = 0; i < 16; i++)
        EXPECT_TRUE(colorIs(vram.palette[i], 0, 0, 0, 0)) << i;

    // Read back, the words give the fixed MSX2 palette.
    vram.vReadPaletteFromVRAM(0xFA80, 16, nullptr);
    // Reading the 16 words back with no out palette must reproduce kMSX2Palette exactly, which
    // ties the stored words to the fixed table.
    for (int i = 0; i < 16; i++)
        EXPECT_TRUE(colorIs(vram.palette[i], kMSX2Palette[i].R, kMSX2Palette[i].G, kMSX2Palette[i].B, 0)) << i;
}

// The cases fix the word layout: blue in bits 0 to 2, red in bits 4 to 6 and green in bits 8 to
// 10, each level mapped to 0, 36, 73, 109, 146, 182, 219 or 255. Bits 3, 7, 11 and 12 to 15 are
// ignored, so 0xF888 is black and 0xFFFF white. For 0x0123, blue 3 gives 109, red 2 gives 73 and
// green 1 gives 36.
TEST(VRAM, PaletteWordsGiveLevelsAndIgnoreTheSpareBits)
{
    struct Case {
        uint32_t word;
        Color color;
    } cases[] = {
        {0x0352, rgb(182, 109, 73)}, // red 5, green 3, blue 2
        {0x0070, rgb(255, 0, 0)},     {0x0700, rgb(0, 255, 0)}, {0x0007, rgb(0, 0, 255)},
        {0xF888, rgb(0, 0, 0)},       {0xFFFF, rgb(255, 255, 255)}, {0x0123, rgb(73, 36, 109)},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(colorIs(oGetPaletteWordColor(c.word), c.color.R, c.color.G, c.color.B, 0)) << std::hex << c.word;
}

// vReadPaletteFromVRAM reads n little-endian words from the address into the first n entries of
// the VRAM palette and, when given, into the out palette, whose count becomes 16 and whose entries
// past n repeat entry n - 1. In the second case the last word 0x0111 has all three levels at 1,
// hence 36, 36, 36.
TEST(VRAM, ReadsPaletteWordsFromMemoryIntoItsPaletteAndTheOutPalette)
{
    struct Case {
        int32_t address;
        int32_t n;
        std::vector<uint8_t> bytes; // placed at address
        std::vector<Color> colors;  // entries 0..n-1 read
    } cases[] = {
        {0x1B80, 2, {0x52, 0x03, 0x77, 0x07}, {rgb(182, 109, 73), rgb(255, 255, 255)}},
        {0x2020,
         4,
         {0x70, 0x00, 0x00, 0x07, 0x07, 0x00, 0x11, 0x01},
         {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(36, 36, 36)}},
        // The last byte of the memory: the byte after it counts as 0.
        {0x1FFFF, 1, {0x70}, {rgb(255, 0, 0)}},
    };
    for (const Case &c : cases) {
        VRAM vram;
        for (size_t i = 0; i < c.bytes.size(); i++)
            vram.memory[c.address + static_cast<int32_t>(i)] = c.bytes[i];
        // A marker in entry 15 must survive, since every case reads fewer than 16 words and only n
        // entries may change.
        vram.palette[15] = rgb(1, 2, 3);
        Palette out;
        // Presetting 3 shows that the read sets the count to 16 instead of keeping it.
        out.count = 3;
        vram.vReadPaletteFromVRAM(c.address, c.n, &out);
        EXPECT_EQ(out.count, 16u) << c.address;
        for (int i = 0; i < 16; i++) {
            // Entries at or past n expect the last colour read: with n 2, out entries 2 to 15 must
            // be white.
            const Color &wanted = c.colors[static_cast<size_t>(i < c.n ? i : c.n - 1)];
            EXPECT_TRUE(colorIs(out.colors[i], wanted.R, wanted.G, wanted.B, 0)) << c.address << " out " << i;
            if (i < c.n) {
                EXPECT_TRUE(colorIs(vram.palette[i], wanted.R, wanted.G, wanted.B, 0)) << c.address << " " << i;
            }
        }
        // Entries past n keep what they held.
        EXPECT_TRUE(colorIs(vram.palette[15], 1, 2, 3, 0));
    }
}

TEST(VRAM, ReadsPaletteWordsFromTheStreamPositionAndMissingBytesAsZero)
{
    // Three bytes before the words, then two and a half words.
    FILE *f = openBytesAsFile({9, 9, 9, 0x52, 0x03, 0x77, 0x07, 0x70});
    ASSERT_NE(f, nullptr);
    // Seeking past the three 9 bytes shows that the read starts at the stream's position and not
    // at offset 0.
    fseek(f, 3, SEEK_SET);
    VRAM vram;
    for (int i = 0; i < 16; i++)
        vram.palette[i] = rgb(5, 5, 5);
    Palette out;
    vram.vReadPaletteFromFile(f, 16, &out);
    fclose(f);
    // The words are 0x0352, 0x0777 and a half word 0x70 whose missing high byte reads as 0, giving
    // red. Past the end every word is 0, so entries 3 to 15 of both palettes turn black, replacing
    // the 5, 5, 5 marker.
    const Color wanted[4] = {rgb(182, 109, 73), rgb(255, 255, 255), rgb(255, 0, 0), rgb(0, 0, 0)};
    for (int i = 0; i < 16; i++) {
        const Color &c = wanted[i < 3 ? i : 3];
        EXPECT_TRUE(colorIs(vram.palette[i], c.R, c.G, c.B, 0)) << i;
        EXPECT_TRUE(colorIs(out.colors[i], c.R, c.G, c.B, 0)) << i;
    }
    EXPECT_EQ(out.count, 16u);

    // Four words of a longer stream: the out palette repeats the fourth.
    f = openBytesAsFile({0x70, 0x00, 0x00, 0x07, 0x07, 0x00, 0x11, 0x01, 0x77, 0x07});
    ASSERT_NE(f, nullptr);
    vram.vReadPaletteFromFile(f, 4, &out);
    // Four words consume exactly eight bytes, leaving 0x77, 0x07 unread.
    EXPECT_EQ(ftell(f), 8);
    fclose(f);
    // The fourth word 0x0111 gives 36, 36, 36, and the out palette repeats it from entry 3 to
    // entry 15.
    for (int i = 3; i < 16; i++)
        EXPECT_TRUE(colorIs(out.colors[i], 36, 36, 36, 0)) << i;
    // Only entries 0 to 3 were read this time, so entry 4 keeps the black it got from the first
    // read.
    EXPECT_TRUE(colorIs(vram.palette[4], 0, 0, 0, 0)); // read as 0 above
}

// The header is seven bytes, with the start address in bytes 1 and 2 and the end in bytes 3 and 4,
// low byte first, and the body follows it. The end is inclusive, so start 0x1000 and end 0x1003
// load four bytes at 0x1000 + base. Loading stops at whichever comes first of the end address, the
// end of the file and the end of memory: with start 0xFFF0 and base 0x10008 the bytes land at
// 0x1FFF8 and only eight fit.
TEST(BSAVE, LoadsTheHeaderRangeAtStartPlusBaseAndNeverPastTheMemory)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        int32_t base;
        int32_t address;      // where the loaded bytes land
        size_t loaded;        // how many of the file's body bytes land there
    } cases[] = {
        {"range shorter than the file", {0xFE, 0x00, 0x10, 0x03, 0x10, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8},
         0, 0x1000, 4},
        {"second page", {0xFE, 0x00, 0x00, 0x03, 0x00, 0, 0, 1, 2, 3, 4}, 0x10000, 0x10000, 4},
        {"file shorter than the range", {0xFE, 0x80, 0x76, 0x9F, 0x76, 0, 0, 1, 2, 3, 4, 5}, 0, 0x7680, 5},
        {"end below the start", {0xFE, 0x10, 0x00, 0x0F, 0x00, 0, 0, 1, 2, 3}, 0, 0, 0},
        {"cut at the end of the memory", {0xFE, 0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                          13, 14, 15, 16}, 0x10008, 0x1FFF8, 8},
        {"start past the memory", {0xFE, 0xF8, 0xFF, 0xFF, 0xFF, 0, 0, 1, 2, 3}, 0x10008, 0, 0},
        // A header cut short: the missing bytes count as 0, so the end
        // (0x0000) lies below the start (0x0010).
        {"header of two bytes", {0xFE, 0x10}, 0, 0, 0},
        {"header without its end", {0xFE, 0x00, 0x00}, 0, 0, 0},
        {"empty file", {}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        VRAM vram;
        // The expected memory starts from a fresh VRAM, default palette tables included, so the
        // case loading at 0x7680 changes only its five bytes there.
        std::vector<uint8_t> expected(vram.memory, vram.memory + VRAM::kSize);
        for (size_t i = 0; i < c.loaded; i++)
            expected[static_cast<size_t>(c.address) + i] = c.file[7 + i];
        FILE *f = openBytesAsFile(c.file);
        ASSERT_NE(f, nullptr) << c.what;
        vLoadBSAVEFile(f, &vram, c.base);
        fclose(f);
        EXPECT_EQ(std::vector<uint8_t>(vram.memory, vram.memory + VRAM::kSize), expected) << c.what;
    }
    VRAM vram;
    // A null file must leave memory as it was: 0x7684 still holds 0x11, the low byte of the
    // default word 0x0611.
    vLoadBSAVEFile(nullptr, &vram, 0);
    EXPECT_EQ(vram.memory[0x7684], 0x11);
}

TEST(ScreenDecoders, BitmapPicturesHaveTheScreenSizeAndPixelAspect)
{
    VRAM vram;
    for (const BitmapScreen &s : kBitmapScreens)
        for (bool interlaced : {false, true}) {
            std::unique_ptr<Image> image(poDecode(s.screen, vram, interlaced, false));
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width, s.width) << s.name;
            EXPECT_EQ(image->height, interlaced ? 424 : 212) << s.name;
            EXPECT_EQ(image->bytesPerPixel, 3u) << s.name;
            // Interlacing doubles the lines to 424, and the expected pixel aspect doubles with
            // them.
            EXPECT_EQ(image->pixelAspectRatio, interlaced ? 2.0 * s.aspect : s.aspect) << s.name;
        }
    // Screens 2 and 3 have fixed sizes, 256 by 192 and 64 by 48, with square pixels.
    std::unique_ptr<Image> screen2(poDecodeScreen2(&vram)), screen3(poDecodeScreen3(&vram));
    EXPECT_EQ(screen2->width, 256);
    EXPECT_EQ(screen2->height, 192);
    EXPECT_EQ(screen2->pixelAspectRatio, 1.0);
    EXPECT_EQ(screen3->width, 64);
    EXPECT_EQ(screen3->height, 48);
    EXPECT_EQ(screen3->pixelAspectRatio, 1.0);
}

TEST(ScreenDecoders, LinesFollowOneAnotherOrAlternateBetweenThePages)
{
    // Each picture line must be the line of memory that the addressing rule
    // names: compared with the same bytes decoded as line 0 on their own.
    VRAM vram;
    vFillRandom(vram, 7);
    vSetDistinctPalette(vram);
    struct Mode {
        bool interlaced, twoPages;
    } modes[] = {{false, false}, {true, false}, {true, true}, {false, true}};
    for (const BitmapScreen &s : kBitmapScreens)
        for (const Mode &m : modes) {
            // Mode 3 is passed here and for the single line below; the YJK taps only reach groups
            // on the same line, so the comparison still holds for screens 10 and 12.
            std::unique_ptr<Image> image(poDecode(s.screen, vram, m.interlaced, m.twoPages, 3));
            // Lines from 212 on exist only in interlaced pictures, and the check below skips them
            // otherwise.
            for (int32_t y : {0, 1, 2, 3, 100, 211, 212, 213, 422, 423}) {
                if (y >= image->height)
                    continue;
                const int32_t address =
                    m.twoPages ? (y % 2 ? s.secondPage : 0) + (y / 2) * s.bytesPerLine : y * s.bytesPerLine;
                VRAM single;
                memcpy(single.memory, vram.memory + address, static_cast<size_t>(s.bytesPerLine));
                // The palette array is copied too, since it, not the memory, supplies the colours
                // of the palette screens.
                memcpy(single.palette, vram.palette, 16 * sizeof(Color));
                std::unique_ptr<Image> line(poDecode(s.screen, single, false, false, 3));
                EXPECT_EQ(rowBytes(*image, y), rowBytes(*line, 0))
                    << s.name << ", line " << y << (m.interlaced ? ", interlaced" : "")
                    << (m.twoPages ? ", two pages" : "");
            }
        }
}

TEST(ScreenDecoders, PaletteIndexesTakeTheHighBitsFirstWithTheDefaultPalette)
{
    // A screen 5, 6 or 7 file that stops before the palette table decodes
    // with the default palette words that the model starts with.
    struct Case {
        Screen screen;
        uint8_t byte;
        std::vector<int> indexes; // of the pixels of byte 0
    } cases[] = {
        {S5, 0x4F, {4, 15}},
        {S7, 0xA5, {10, 5}},
        {S6, 0x1B, {0, 1, 2, 3}},
        {S6, 0xE4, {3, 2, 1, 0}},
    };
    for (const Case &c : cases) {
        VRAM vram;
        vram.memory[0] = c.byte;
        // Screen 7 keeps its table at 0xFA80 and screens 5 and 6 at 0x7680; screen 6 reads four
        // words because its two-bit pixels index only four colours.
        vram.vReadPaletteFromVRAM(c.screen == S7 ? 0xFA80 : 0x7680, c.screen == S6 ? 4 : 16, nullptr);
        std::unique_ptr<Image> image(poDecode(c.screen, vram, false, false));
        // The first pixel takes the byte's high bits: 0x4F gives 4 then 15, and 0x1B, that is 00
        // 01 10 11, gives 0, 1, 2, 3.
        for (size_t x = 0; x < c.indexes.size(); x++)
            EXPECT_TRUE(sameRGB(image->oGetPixel(static_cast<int32_t>(x), 0), kMSX2Palette[c.indexes[x]]))
                << std::hex << int(c.byte) << " pixel " << x;
        // The rest of the memory is zero: colour 0.
        EXPECT_TRUE(sameRGB(image->oGetPixel(image->width - 1, 211), kMSX2Palette[0]));
    }
    // These anchor the table: entry 15 is white, and entry 4 is 36, 36, 255, the colour of default
    // word 0x0117 (red 1, green 1, blue 7).
    EXPECT_TRUE(colorIs(kMSX2Palette[15], 255, 255, 255, 0));
    EXPECT_TRUE(colorIs(kMSX2Palette[4], 36, 36, 255, 0));
}

// The cases put green in bits 7 to 5 and red in bits 4 to 2 on the eight levels, with the two blue
// bits giving 0, 73, 146 or 255: 0x24 has green 1 and red 1, so 36, 36, 0.
TEST(ScreenDecoders, Screen8SplitsTheByteIntoGreenRedAndBlue)
{
    struct Case {
        uint8_t byte;
        Color color;
    } cases[] = {
        {0x00, rgb(0, 0, 0)},     {0xFF, rgb(255, 255, 255)}, {0x56, rgb(182, 73, 146)}, // G 2, R 5, B 2
        {0x01, rgb(0, 0, 73)},    {0x03, rgb(0, 0, 255)},     {0xE0, rgb(0, 255, 0)},
        {0x1C, rgb(255, 0, 0)},   {0x24, rgb(36, 36, 0)},
    };
    VRAM vram;
    for (size_t i = 0; i < std::size(cases); i++)
        vram.memory[i] = cases[i].byte;
    std::unique_ptr<Image> image(poDecodeScreen8(&vram, false, false));
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_TRUE(sameRGB(image->oGetPixel(static_cast<int32_t>(i), 0), cases[i].color)) << std::hex
                                                                                              << int(cases[i].byte);
}

TEST(ScreenDecoders, Screen2TakesPatternAndColourOfTheNameInTheBankOfItsThird)
{
    VRAM vram;
    vSetDistinctPalette(vram);
    // Picture lines 72..79 are character row 9, in the second third.
    const int32_t name = 200, y = 73;
    vram.memory[0x1800 + 9 * 32 + 3] = static_cast<uint8_t>(name);
    vram.memory[0x800 + name * 8 + 1] = 0xA0;          // pattern 1010 0000
    vram.memory[0x2000 + 0x800 + name * 8 + 1] = 0x4F; // foreground 4, background 15
    // The same name in the first third points at that bank's own tables.
    vram.memory[0x1800 + 0 * 32 + 0] = static_cast<uint8_t>(name);
    vram.memory[0x2000 + name * 8 + 1] = 0x27;
    std::unique_ptr<Image> image(poDecodeScreen2(&vram));
    const int expected[8] = {4, 15, 4, 15, 15, 15, 15, 15};
    for (int32_t i = 0; i < 8; i++)
        EXPECT_TRUE(sameRGB(image->oGetPixel(24 + i, y), vram.palette[expected[i]])) << i;
    for (int32_t i = 0; i < 8; i++)
        EXPECT_TRUE(sameRGB(image->oGetPixel(i, 1), vram.palette[7])) << i;
    EXPECT_TRUE(sameRGB(image->oGetPixel(24, y - 1), vram.palette[0]));
}

TEST(ScreenDecoders, Screen3TakesTwoBlocksFromEachPatternByte)
{
    VRAM vram;
    vSetDistinctPalette(vram);
    // Block (4, 13) and (5, 13): pattern row 1, column 2, line 5.
    vram.memory[1 * 256 + 2 * 8 + 5] = 0x4F;
    std::unique_ptr<Image> image(poDecodeScreen3(&vram));
    EXPECT_TRUE(sameRGB(image->oGetPixel(4, 13), vram.palette[4]));
    EXPECT_TRUE(sameRGB(image->oGetPixel(5, 13), vram.palette[15]));
    EXPECT_TRUE(sameRGB(image->oGetPixel(5, 12), vram.palette[0]));
    EXPECT_TRUE(sameRGB(image->oGetPixel(63, 47), vram.palette[0]));
}

// In screen 12 each group of four bytes holds four pixels whose luminance is each byte's top five
// bits, while the low three bits carry K (byte 0 low, byte 1 high) and J (byte 2 low, byte 3 high)
// as six-bit two's complement values. For 0x2D, 0x52, 0x7E, 0xA1, Y is 5, 10, 15, 20, K = 2 * 8 +
// 5 = 21 and J = 1 * 8 + 6 = 14; 0x07, 0x07 in bytes 2 and 3 make 63, that is J -1.
TEST(YJKDecoding, EachPixelHasItsLuminanceAndTheGroupsChrominance)
{
    struct Case {
        uint8_t bytes[4];
        int32_t y[4], j, k;
    } cases[] = {
        {{0xF8, 0xF8, 0xF8, 0xF8}, {31, 31, 31, 31}, 0, 0},
        {{0x00, 0x00, 0x00, 0x00}, {0, 0, 0, 0}, 0, 0},
        {{0x80, 0x84, 0x80, 0x80}, {16, 16, 16, 16}, 0, -32}, // K bits 100 000 mean -32
        {{0x07, 0x03, 0x00, 0x00}, {0, 0, 0, 0}, 0, 31},
        {{0x00, 0x00, 0x07, 0x07}, {0, 0, 0, 0}, -1, 0},
        {{0x2D, 0x52, 0x7E, 0xA1}, {5, 10, 15, 20}, 14, 21},
    };
    for (const Case &c : cases) {
        VRAM vram;
        for (int32_t g : {0, 37, 63})
            memcpy(vram.memory + 256 * 5 + 4 * g, c.bytes, 4);
        std::unique_ptr<Image> image(poDecodeScreen12(&vram, false, YJK2RGBInterpolation::None, false));
        for (int32_t g : {0, 37, 63})
            for (int32_t i = 0; i < 4; i++)
                EXPECT_TRUE(sameRGB(image->oGetPixel(4 * g + i, 5), oYJKToRGB(c.y[i], c.j, c.k)))
                    << "group " << g << " pixel " << i << " of J " << c.j << " K " << c.k;
    }
    VRAM vram;
    memset(vram.memory, 0xF8, 256);
    std::unique_ptr<Image> white(poDecodeScreen12(&vram, false, YJK2RGBInterpolation::None, false));
    EXPECT_TRUE(sameRGB(white->oGetPixel(0, 0), rgb(255, 255, 255)));
    EXPECT_TRUE(sameRGB(white->oGetPixel(0, 1), rgb(0, 0, 0)));
    // Y 16, J 0, K -32: R 16, G 0, B (80 + 32 + 2) / 4 = 28.
    memcpy(vram.memory, "\x80\x84\x80\x80", 4);
    std::unique_ptr<Image> blue(poDecodeScreen12(&vram, false, YJK2RGBInterpolation::None, false));
    // Five-bit values widen to bytes as (v * 255 + 15) / 31, so R 16 gives 132 and B 28 gives 230.
    EXPECT_TRUE(sameRGB(blue->oGetPixel(0, 0), rgb(132, 0, 230)));
}

TEST(YJKDecoding, Screen10AttributeBitShowsAPaletteColourWhileItsBitsStillCount)
{
    VRAM vram;
    vSetDistinctPalette(vram);
    // 0x1F: Y 3 with the attribute bit, palette entry 1; its bits 2..0 (7)
    // are the low bits of K. 0x10 in the last byte has no attribute bit.
    memcpy(vram.memory, "\x1F\x00\x00\x10", 4);
    // For every mode the row from pixel 1 on matches screen 12, so the attribute pixel's low bits
    // still feed K to its group and to the interpolation, while only pixel 0 shows palette entry
    // 1.
    for (uint32_t mode = 0; mode < YJK2RGBInterpolation::Count; mode++) {
        std::unique_ptr<Image> s10(poDecodeScreen10(&vram, false, mode, false));
        std::unique_ptr<Image> s12(poDecodeScreen12(&vram, false, mode, false));
        EXPECT_TRUE(sameRGB(s10->oGetPixel(0, 0), vram.palette[1])) << mode;
        const std::vector<uint8_t> row10 = rowBytes(*s10, 0), row12 = rowBytes(*s12, 0);
        EXPECT_EQ(std::vector<uint8_t>(row10.begin() + 3, row10.end()),
                  std::vector<uint8_t>(row12.begin() + 3, row12.end()))
            << mode;
    }
    std::unique_ptr<Image> s10(poDecodeScreen10(&vram, false, YJK2RGBInterpolation::None, false));
    std::unique_ptr<Image> s12(poDecodeScreen12(&vram, false, YJK2RGBInterpolation::None, false));
    EXPECT_TRUE(sameRGB(s12->oGetPixel(0, 0), oYJKToRGB(3, 0, 7)));
    EXPECT_TRUE(sameRGB(s10->oGetPixel(1, 0), oYJKToRGB(0, 0, 7)));
    // Pixel 3 comes from 0x10, which lacks bit 3, so it decodes as Y 2 with the group's K of 7.
    EXPECT_TRUE(sameRGB(s10->oGetPixel(3, 0), oYJKToRGB(2, 0, 7)));
}

// Each weight is the share of group g + t in a pixel's chrominance, in units of 1/65536; None puts
// 65536 on the pixel's own group. Linear pixel 0 takes 24576 / 65536 = 0.375 from the group before
// and 0.625 from its own.
TEST(YJKInterpolation, WeightsAreTheKernelSamplesScaledBy65536)
{
    struct Row {
        uint32_t mode;
        int32_t pixel;
        int32_t weights[7]; // taps -3..3
    } rows[] = {
        {YJK2RGBInterpolation::None, 0, {0, 0, 0, 65536, 0, 0, 0}},
        {YJK2RGBInterpolation::None, 3, {0, 0, 0, 65536, 0, 0, 0}},
        {YJK2RGBInterpolation::Linear, 0, {0, 0, 24576, 40960, 0, 0, 0}},
        {YJK2RGBInterpolation::Linear, 1, {0, 0, 8192, 57344, 0, 0, 0}},
        {YJK2RGBInterpolation::Lanczos2, 0, {0, -2581, 26116, 48473, -5396, 0, 0}},
        {YJK2RGBInterpolation::Lanczos2, 1, {0, -282, 6510, 63455, -3938, 0, 0}},
        {YJK2RGBInterpolation::Lanczos3, 0, {1022, -6910, 28682, 50083, -9651, 1986, 0}},
        {YJK2RGBInterpolation::Lanczos3, 1, {120, -2003, 7899, 63682, -5565, 1339, 0}},
    };
    for (const Row &r : rows)
        for (int32_t t = -3; t <= 3; t++) {
            EXPECT_EQ(iGetYJKInterpolationWeight(r.mode, r.pixel, t), r.weights[t + 3])
                << "mode " << r.mode << " pixel " << r.pixel << " tap " << t;
            // Pixels 2 and 3 mirror pixels 1 and 0.
            EXPECT_EQ(iGetYJKInterpolationWeight(r.mode, 3 - r.pixel, -t), r.weights[t + 3])
                << "mode " << r.mode << " pixel " << 3 - r.pixel << " tap " << -t;
        }
    // A mode, pixel or tap past the table gives weight 0.
    EXPECT_EQ(iGetYJKInterpolationWeight(4, 0, 0), 0);
    EXPECT_EQ(iGetYJKInterpolationWeight(1, 4, 0), 0);
    EXPECT_EQ(iGetYJKInterpolationWeight(1, 0, 4), 0);
}

TEST(YJKInterpolation, RenormalisesOverTheGroupsThatExist)
{
    // One pixel worked by hand for each case. The line is Y 16 (J 0, K 0)
    // everywhere but in the groups set here.
    struct Group {
        int32_t g, j, k;
    };
    struct Case {
        const char *what;
        uint32_t mode;
        std::vector<Group> groups;
        int32_t x;
        Color color;
    } cases[] = {
        // Lanczos2, pixel 0 of group 0: taps 0 and 1 only, W = 48473 - 5396
        // = 43077, SJ = -5396 * 8, SK = -5396 * -8: R5 15, G5 17, B5 20.
        {"Lanczos2 first group", YJK2RGBInterpolation::Lanczos2, {{1, 8, -8}}, 0, rgb(123, 140, 165)},
        // Linear, pixel 0 of group 5: 24576 of group 4 (J 16, K -16) and
        // 40960 of group 5: R5 22, G5 10, B5 19.
        {"Linear inside the line", YJK2RGBInterpolation::Linear, {{4, 16, -16}}, 20, rgb(181, 82, 156)},
        // Linear, pixel 3 of the last group: 40960 of group 63 and 24576 of
        // group 64, which does not exist: the colour of group 63 alone.
        {"Linear last group", YJK2RGBInterpolation::Linear, {{63, 16, -16}}, 255, oYJKToRGB(16, 16, -16)},
    };
    for (const Case &c : cases) {
        VRAM vram;
        // Every byte 16 << 3 = 128 gives Y 16 with zero J and K bits, so only the groups set below
        // carry chrominance.
        memset(vram.memory, 16 << 3, 256);
        for (const Group &g : c.groups) {
            // Masking with 63 gives the six-bit two's complement form: -8 becomes 56, whose low
            // bits 0 go to byte 0 and high bits 7 to byte 1.
            const int32_t j = g.j & 63, k = g.k & 63;
            uint8_t *p = vram.memory + 4 * g.g;
            p[0] = static_cast<uint8_t>(p[0] | (k & 7));
            p[1] = static_cast<uint8_t>(p[1] | (k >> 3));
            p[2] = static_cast<uint8_t>(p[2] | (j & 7));
            p[3] = static_cast<uint8_t>(p[3] | (j >> 3));
        }
        std::unique_ptr<Image> image(poDecodeScreen12(&vram, false, c.mode, false));
        EXPECT_TRUE(sameRGB(image->oGetPixel(c.x, 0), c.color)) << c.what;
    }
}

TEST(YJKInterpolation, AUniformLineDecodesAlikeInEveryModeAndOutOfRangeMeansNone)
{
    std::mt19937 random(3);
    VRAM vram;
    // Line y has the same J and K in every group and random luminances.
    const int32_t chrominances[][2] = {{0, 0}, {31, -32}, {-32, 31}, {-7, 12}, {5, 5}, {-1, -1}};
    for (int32_t y = 0; y < 212; y++) {
        // Each line gets one of six J, K pairs, the extremes 31 and -32 among them, in all of its
        // groups.
        const int32_t j = chrominances[y % 6][0] & 63, k = chrominances[y % 6][1] & 63;
        for (int32_t g = 0; g < 64; g++) {
            uint8_t *p = vram.memory + 256 * y + 4 * g;
            p[0] = static_cast<uint8_t>((random() % 32) << 3 | (k & 7));
            p[1] = static_cast<uint8_t>((random() % 32) << 3 | (k >> 3));
            p[2] = static_cast<uint8_t>((random() % 32) << 3 | (j & 7));
            p[3] = static_cast<uint8_t>((random() % 32) << 3 | (j >> 3));
        }
    }
    // With equal chrominance in every group, any weighted average of it is itself, so each mode,
    // out-of-range 100 and 0xFFFFFFFF included, must give the None picture byte for byte.
    std::unique_ptr<Image> none(poDecodeScreen12(&vram, false, YJK2RGBInterpolation::None, false));
    // The whole non-interlaced picture: 256 by 212 pixels of three bytes.
    const size_t bytes = 256 * 212 * 3;
    for (uint32_t mode : {1u, 2u, 3u, 4u, 100u, 0xFFFFFFFFu}) {
        std::unique_ptr<Image> image(poDecodeScreen12(&vram, false, mode, false));
        EXPECT_EQ(memcmp(image->pixels, none->pixels, bytes), 0) << mode;
    }
    // On random data the modes differ, and a mode out of range is None.
    vFillRandom(vram, 11);
    std::unique_ptr<Image> plain(poDecodeScreen10(&vram, false, YJK2RGBInterpolation::None, false));
    std::unique_ptr<Image> outside(poDecodeScreen10(&vram, false, 7, false));
    std::unique_ptr<Image> lanczos(poDecodeScreen10(&vram, false, YJK2RGBInterpolation::Lanczos3, false));
    EXPECT_EQ(memcmp(outside->pixels, plain->pixels, bytes), 0);
    // On random memory Lanczos3 must differ from None, which shows the equalities above do not
    // come from the mode being ignored.
    EXPECT_NE(memcmp(lanczos->pixels, plain->pixels, bytes), 0);
}

TEST(YJKInterpolation, GroupDecodingLeavesAlphaAndMatchesTheDirectRuleForNone)
{
    std::mt19937 random(5);
    uint8_t line[256];
    for (uint8_t &b : line)
        b = static_cast<uint8_t>(random());
    for (int32_t g : {0, 1, 30, 62, 63}) {
        // Alpha is preset to 77 in each output, so the check can see that group decoding leaves it
        // as it was.
        Color out[4] = {{1, 1, 1, 77}, {1, 1, 1, 77}, {1, 1, 1, 77}, {1, 1, 1, 77}};
        vDecodeYJKGroup(line, g, out, YJK2RGBInterpolation::None);
        const uint8_t *p = line + 4 * g;
        // Adding 32 before the modulo and subtracting it after maps 0..63 onto -32..31: 40 gives
        // 72 % 64 - 32 = -24, the same as 40 - 64.
        const int32_t k = ((p[1] & 7) * 8 + (p[0] & 7) + 32) % 64 - 32;
        const int32_t j = ((p[3] & 7) * 8 + (p[2] & 7) + 32) % 64 - 32;
        for (int32_t i = 0; i < 4; i++) {
            // With None the colour is the direct rule on the pixel's own five-bit Y and its
            // group's J and K.
            const Color direct = oYJKToRGB(p[i] >> 3, j, k);
            EXPECT_TRUE(colorIs(out[i], direct.R, direct.G, direct.B, 77)) << g << " " << i;
        }
    }
}

TEST(YJKInterpolation, DecodersGiveTheLiteralRuleOnRandomLines)
{
    // The rule as written: sums over the taps on the line, then plain
    // integer divisions. The decoders must give exactly these colours.
    auto literal = [](const uint8_t *line, int32_t g, int32_t i, uint32_t mode) {
        int32_t w = 0, sj = 0, sk = 0;
        for (int32_t t = -3; t <= 3; t++) {
            // Groups outside 0..63 are skipped and their weights left out of w, which is how the
            // sums renormalise at the line's ends.
            if (g + t < 0 || g + t > 63)
                continue;
            const uint8_t *p = line + 4 * (g + t);
            const int32_t k = ((p[1] & 7) * 8 + (p[0] & 7)) >= 32 ? (p[1] & 7) * 8 + (p[0] & 7) - 64
                                                                   : (p[1] & 7) * 8 + (p[0] & 7);
            const int32_t j = ((p[3] & 7) * 8 + (p[2] & 7)) >= 32 ? (p[3] & 7) * 8 + (p[2] & 7) - 64
                                                                   : (p[3] & 7) * 8 + (p[2] & 7);
            const int32_t weight = iGetYJKInterpolationWeight(mode, i, t);
            w += weight;
            sj += weight * j;
            sk += weight * k;
        }
        // h, half of w, is added before each division by w so that non-negative quotients round
        // rather than truncate; blue takes (5Y - 2J - K + 2) / 4 over the weighted sums first.
        const int32_t y = line[4 * g + i] >> 3, h = w / 2, yw = y * w;
        // Clamping to 0..31 and then widening gives 0 to 255, with 31 becoming 255.
        auto expand = [](int32_t v) { return (std::min(31, std::max(0, v)) * 255 + 15) / 31; };
        return rgb(expand((yw + h + sj) / w), expand((yw + h + sk) / w),
                   expand(((5 * yw - 2 * sj - sk + 2) / 4 + h) / w));
    };
    VRAM vram;
    vFillRandom(vram, 17);
    vSetDistinctPalette(vram);
    for (uint32_t mode : {1u, 2u, 3u}) {
        std::unique_ptr<Image> s12(poDecodeScreen12(&vram, false, mode, false));
        std::unique_ptr<Image> s10(poDecodeScreen10(&vram, false, mode, false));
        int32_t mismatches = 0;
        for (int32_t y = 0; y < 212; y++) {
            const uint8_t *line = vram.memory + 256 * y;
            for (int32_t x = 0; x < 256; x++) {
                const Color wanted = literal(line, x / 4, x % 4, mode);
                // Screen 10 differs only where bit 3 of the byte is set: such a pixel shows
                // palette entry byte >> 4.
                const Color shown = line[x] & 8 ? vram.palette[line[x] >> 4] : wanted;
                // Mismatches are counted, not asserted per pixel, so a failure reports one line
                // per mode.
                if (!sameRGB(s12->oGetPixel(x, y), wanted) || !sameRGB(s10->oGetPixel(x, y), shown))
                    mismatches++;
            }
        }
        EXPECT_EQ(mismatches, 0) << "mode " << mode;
        Color group[4];
        // Group 62 lies near the line's end: its taps +2 and +3 fall on groups 64 and 65, which
        // the rule drops.
        vDecodeYJKGroup(vram.memory + 256 * 9, 62, group, mode);
        for (int32_t i = 0; i < 4; i++)
            EXPECT_TRUE(sameRGB(group[i], literal(vram.memory + 256 * 9, 62, i, mode))) << mode << " " << i;
    }
}
