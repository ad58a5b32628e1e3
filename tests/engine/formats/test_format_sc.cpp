/*
 * Tests for reading and writing MSX screen files. Reader tests lay out a memory image, wrap it
 * with bsave and openBytes, and decode it with poReadImageFromSCFile, then check the size, the
 * pixel aspect, pixel colours and the palette taken from the screen's palette table. Writer tests
 * go through writeSC, which captures both streams, the preview, the palette and stderr. They then
 * check the seven-byte header, the zero gaps and the palette words, and read the file back with
 * readSC to compare it with the preview. Second pages, short files, unknown screens and read-only
 * streams are covered as edge cases.
 */
#include "format_sc.h"
#include "palette.h"
#include "settings.h"
#include "screenfile_support.h"
#include "vram.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The reader's pixel aspect is this value times each case's factor, which is 0.5 for the 512-wide
// screens.
constexpr double kMSXAspect = 1.1041666666666667;

ConversionSettings defaultSettings()
{
    ConversionSettings settings;
    settings.vSetDefaults();
    return settings;
}

// Low byte first, which is how palette words lie in the memory image.
void vPutWord(std::vector<uint8_t> &memory, size_t at, uint32_t word)
{
    memory[at] = static_cast<uint8_t>(word);
    memory[at + 1] = static_cast<uint8_t>(word >> 8);
}

// Palette word of entry i of a palette that differs from the MSX2 default
// in every entry: R = i & 7, G = 7 - (i & 7), B = i >> 1.
uint32_t iTestWord(int i)
{
    // For example, i = 10 gives R 2, G 5, B 5, which is 0x0525. G is never 7 when R is 7, so no
    // test word equals 0x0777.
    return static_cast<uint32_t>((i & 7) << 4 | (7 - (i & 7)) << 8 | (i >> 1));
}

Color oTestColor(int i)
{
    return oGetPaletteWordColor(iTestWord(i));
}

} // namespace

TEST(SCReader, EachScreenTakesItsPaletteTableAndDecoder)
{
    // Every palette table of the memory gets other words, so that a palette
    // read from the wrong place shows.
    struct Case {
        int32_t screen;
        // The last address loaded, so the file holds end + 1 memory bytes.
        uint32_t end;
        uint32_t paletteAt; // 0: none
        int32_t paletteWords;
        // Address and value pairs, written into memory after the palette tables.
        std::vector<std::pair<uint32_t, uint8_t>> bytes;
        int32_t width, height;
        double aspect;
        // Pixels of the top row and the colours they must show; an index
        // below 16 is a palette entry, else 0xRRGGBB + 0x1000000.
        std::vector<std::pair<int32_t, uint32_t>> pixels;
    } cases[] = {
        {2, 0x37FF, 0x1B80, 16, {{0x1800, 1}, {8, 0x80}, {0x2008, 0x4A}}, 256, 192, 1.0, {{0, 4}, {1, 10}, {8, 0}}},
        {3, 0x203F, 0x2020, 16, {{0, 0x4A}, {8, 0x3C}}, 64, 48, 1.0, {{0, 4}, {1, 10}, {2, 3}, {3, 12}}},
        {5, 0x769F, 0x7680, 16, {{0, 0x4A}, {1, 0xF1}}, 256, 212, 1.0, {{0, 4}, {1, 10}, {2, 15}, {3, 1}}},
        {6, 0x769F, 0x7680, 4, {{0, 0x6C}}, 512, 212, 0.5, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
        {7, 0xFA9F, 0xFA80, 16, {{0, 0x4A}, {1, 0xF1}}, 512, 212, 0.5, {{0, 4}, {1, 10}, {2, 15}, {3, 1}}},
        {8, 0xD3FF, 0, 0, {{0, 0xFF}, {1, 0x1C}, {2, 0xE0}, {3, 0x02}}, 256, 212, 1.0,
         {{0, 0x1FFFFFF}, {1, 0x1FF0000}, {2, 0x100FF00}, {3, 0x1000092}}},
        // Y = 31 with the attribute bit shows entry 15; the others are YJK
        // with J = K = 0.
        {10, 0xFA9F, 0xFA80, 16, {{0, 0xF8}, {1, 0x00}, {2, 0xF0}, {3, 0x78}}, 256, 212, 1.0,
         {{0, 15}, {1, 0x1000000}, {2, 0x1F7F7FF}, {3, 7}}},
        {12, 0xD3FF, 0, 0, {{0, 0xF8}, {1, 0x00}}, 256, 212, 1.0, {{0, 0x1FFFFFF}, {1, 0x1000000}}},
    };
    const ConversionSettings settings = defaultSettings();
    for (const Case &c : cases) {
        SCOPED_TRACE("screen " + std::to_string(c.screen));
        std::vector<uint8_t> memory(c.end + 1, 0);
        // Every table that fits gets sixteen 0x0777 words, which no test word equals, so reading
        // the wrong table gives entries that fail the comparison.
        for (uint32_t table : {0x1B80u, 0x2020u, 0x7680u, 0xFA80u})
            if (table + 32 <= memory.size())
                for (int i = 0; i < 16; i++)
                    vPutWord(memory, table + 2 * i, 0x0777);
        if (c.paletteAt)
            for (int i = 0; i < c.paletteWords; i++)
                vPutWord(memory, c.paletteAt + 2 * i, iTestWord(i));
        // Screen 2 trace: name 1 at 0x1800 selects pattern 1. Its row 0, at address 8, is 0x80
        // with colour 0x4A, so pixel 0 shows 4 and pixel 1 shows 10. Pixel 8 falls under name 0,
        // whose pattern and colour bytes are both zero, so it shows 0.
        for (const auto &b : c.bytes)
            memory[b.first] = b.second;
        File file = openBytes(bsave(0, c.end, memory));
        ASSERT_TRUE(file);

        Palette palette;
        // The count starts at 3, so the check below can tell whether the reader set the palette.
        palette.count = 3;
        std::unique_ptr<Image> image(poReadImageFromSCFile(c.screen, &settings, file.get(), nullptr, &palette));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->bytesPerPixel, 3u);
        // sameBits: the aspect must come out exactly equal to this product.
        EXPECT_TRUE(sameBits(image->pixelAspectRatio, c.aspect * kMSXAspect));
        // Screen 6 byte 0x6C = 01 10 11 00 gives entries 1, 2, 3 and 0. Screen 3 byte 0 gives
        // blocks 0 and 1, and byte 8 gives blocks 2 and 3. Screen 10 bytes with the attribute bit
        // show the entry held in the high nibble: 0xF8 gives 15 and 0x78 gives 7.
        for (const auto &p : c.pixels) {
            const Color want = p.second < 16 ? oTestColor(static_cast<int>(p.second))
                                             : Color{static_cast<uint8_t>(p.second >> 16),
                                                     static_cast<uint8_t>(p.second >> 8),
                                                     static_cast<uint8_t>(p.second), 255};
            EXPECT_TRUE(colorIs(image->oGetPixel(p.first, 0), want.R, want.G, want.B, 255)) << "pixel " << p.first;
        }
        if (c.paletteAt) {
            EXPECT_EQ(palette.count, 16u);
            for (int i = 0; i < 16; i++) {
                // Entries past the table's words repeat the last word read, so screen 6 reads 4
                // words and entries 4..15 equal entry 3. Palette entries carry alpha 0.
                const Color want = oTestColor(i < c.paletteWords ? i : c.paletteWords - 1);
                EXPECT_TRUE(colorIs(palette.colors[i], want.R, want.G, want.B, 0)) << "entry " << i;
            }
        } else {
            EXPECT_EQ(palette.count, 3u) << "screens without a palette leave the palette out alone";
        }
    }
}

TEST(SCReader, SecondPageGivesTheOddLinesAtTheScreensPageAddress)
{
    // Files of two lines, which leave the default palette words in place.
    struct Case {
        int32_t screen;
        uint32_t bytesPerLine;
        uint8_t even, odd; // byte 0 of the main file and of the second page
    } cases[] = {
        {5, 128, 0xFF, 0x44}, {6, 128, 0xFF, 0xAA}, {7, 256, 0xFF, 0x44},
        {8, 256, 0xFF, 0x1C}, {10, 256, 0x70, 0xF8}, {12, 256, 0xF8, 0x80},
    };
    const ConversionSettings settings = defaultSettings();
    for (const Case &c : cases) {
        SCOPED_TRACE("screen " + std::to_string(c.screen));
        // Two lines of the screen; for screen 5, at 128 bytes per line, end = 255.
        const uint32_t end = 2 * c.bytesPerLine - 1;
        std::vector<uint8_t> page(end + 1, 0);
        page[0] = c.even;
        // Without a second page, line 1 is the next line of the main file.
        page[c.bytesPerLine] = c.odd;
        std::vector<uint8_t> second(end + 1, 0);
        second[0] = c.odd;
        const std::vector<uint8_t> mainFile = bsave(0, end, page), secondFile = bsave(0, end, second);

        File single = openBytes(mainFile);
        std::unique_ptr<Image> one(poReadImageFromSCFile(c.screen, &settings, single.get(), nullptr, nullptr));
        page[c.bytesPerLine] = 0;
        File first = openBytes(bsave(0, end, page));
        File other = openBytes(secondFile);
        std::unique_ptr<Image> two(poReadImageFromSCFile(c.screen, &settings, first.get(), other.get(), nullptr));
        ASSERT_TRUE(one && two);
        // A single file gives 212 lines; with a second page the line count doubles to 424.
        EXPECT_EQ(one->height, 212);
        EXPECT_EQ(two->height, 424);
        EXPECT_EQ(two->width, one->width);
        EXPECT_TRUE(sameBits(two->pixelAspectRatio, one->pixelAspectRatio * 2.0));
        // Row 2k of two is line k of the main file and row 2k + 1 is line k of the second page, so
        // rows 0..2 match one: the even byte, the odd byte, then a zero line.
        for (int32_t y = 0; y < 3; y++)
            for (int32_t x = 0; x < 4; x++) {
                const Color a = one->oGetPixel(x, y), b = two->oGetPixel(x, y);
                EXPECT_TRUE(colorIs(b, a.R, a.G, a.B, a.A)) << "pixel " << x << ", " << y;
            }
        // The odd byte differs from a zero byte, so line 1 did come from the
        // second page.
        const Color blank = two->oGetPixel(0, 3);
        const Color odd = two->oGetPixel(0, 1);
        EXPECT_FALSE(odd.R == blank.R && odd.G == blank.G && odd.B == blank.B);
    }
}

TEST(SCReader, LoadsAtTheHeadersStartAsManyBytesAsItsEndSays)
{
    const ConversionSettings settings = defaultSettings();
    // Start 0x1000 = line 32 of screen 5; one byte by the header, two in
    // the file.
    {
        File file = openBytes(bsave(0x1000, 0x1000, {0x4F, 0xF4}));
        std::unique_ptr<Image> image(poReadImageFromSCFile(5, &settings, file.get(), nullptr, nullptr));
        ASSERT_TRUE(image);
        // The MSX2 default palette: entry 4 is blue, 15 white, 0 black.
        EXPECT_TRUE(colorIs(image->oGetPixel(0, 32), 36, 36, 255, 255));
        EXPECT_TRUE(colorIs(image->oGetPixel(1, 32), 255, 255, 255, 255));
        EXPECT_TRUE(colorIs(image->oGetPixel(2, 32), 0, 0, 0, 255));
        // Pixels 2 and 3 stay black because 0xF4 lies past the header's end and is not loaded.
        EXPECT_TRUE(colorIs(image->oGetPixel(3, 32), 0, 0, 0, 255));
        // Row 0 was never loaded, so it decodes from zero bytes as entry 0.
        EXPECT_TRUE(colorIs(image->oGetPixel(0, 0), 0, 0, 0, 255));
    }
    // A file shorter than its header says fills what it holds; an empty
    // file decodes the model as it starts.
    for (const std::vector<uint8_t> &bytes : {bsave(0, 0x769F, {0xFF}), std::vector<uint8_t>{}}) {
        File file = openBytes(bytes);
        std::unique_ptr<Image> image(poReadImageFromSCFile(5, &settings, file.get(), nullptr, nullptr));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 256);
        // 0xFF gives entry 15 to pixels 0 and 1; the empty file leaves them at 0.
        const uint8_t first = bytes.empty() ? 0 : 255;
        EXPECT_TRUE(colorIs(image->oGetPixel(1, 0), first, first, first, 255));
        EXPECT_TRUE(colorIs(image->oGetPixel(2, 0), 0, 0, 0, 255));
    }
}

TEST(SCReader, OtherScreenNumbersAreReportedAndGiveNoPicture)
{
    const ConversionSettings settings = defaultSettings();
    // Screen numbers with no decoder here, including a negative one.
    for (int32_t screen : {0, 1, 4, 9, 11, 13, -1}) {
        File file = openBytes(bsave(0, 0x769F, std::vector<uint8_t>(0x76A0, 0x11)));
        Palette palette;
        palette.count = 5;
        testing::internal::CaptureStderr();
        // The file holds a full screen 5 memory image, so only the screen number makes the read
        // fail.
        Image *image = poReadImageFromSCFile(screen, &settings, file.get(), nullptr, &palette);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr) << "screen " << screen;
        delete image;
        EXPECT_NE(report.find("Function: poReadImageFromSCFile"), std::string::npos) << report;
        EXPECT_NE(report.find("Unhandled screen type."), std::string::npos) << report;
        // The palette count stays as preset.
        EXPECT_EQ(palette.count, 5u);
    }
}

namespace {

ConversionSettings scSettings(uint32_t screenMode)
{
    ConversionSettings settings = defaultSettings();
    settings.ConversionType = ConversionType::SC;
    settings.ScreenMode = screenMode;
    // Fixed to Standard, so screens 10 and 12 convert the same way in every writer test.
    settings.RGB2YJKMethod = RGB2YJKMethod::Standard;
    return settings;
}

struct Written {
    std::vector<uint8_t> main, second;
    // Takes ownership of the raw preview pointer the writer hands back.
    std::unique_ptr<Image> preview;
    // The palette the writer hands back.
    Palette palette;
    ColorError error;
    // Everything the writer printed to stderr.
    std::string report;
};

// Writes source as SC with a second-page stream when asked for; the files'
// bytes, the preview, the palette handed back, the error and the report.
Written writeSC(const Image &source, const ConversionSettings &settings, bool withSecondPage)
{
    Written w;
    File main = newFile(), second = newFile();
    Image *preview = nullptr;
    // The count starts at 0, so a palette the writer never touched shows up as empty.
    w.palette.count = 0;
    testing::internal::CaptureStderr();
    // The second stream is offered only when asked for; otherwise its bytes read back empty.
    w.error = oWriteImageToSCFile(&source, &settings, main.get(), withSecondPage ? second.get() : nullptr, &preview,
                                  &w.palette);
    w.report = testing::internal::GetCapturedStderr();
    w.preview.reset(preview);
    w.main = streamBytes(main.get());
    w.second = streamBytes(second.get());
    return w;
}

std::unique_ptr<Image> readSC(int32_t screen, const ConversionSettings &settings, const std::vector<uint8_t> &main,
                              const std::vector<uint8_t> *second)
{
    File f = openBytes(main);
    // A default File is used when there is no second page.
    File s = second ? openBytes(*second) : File();
    return std::unique_ptr<Image>(poReadImageFromSCFile(screen, &settings, f.get(), s.get(), nullptr));
}

} // namespace

TEST(SCWriter, EveryScreenReadsBackAsItsPreview)
{
    struct Case {
        const char *what;
        uint32_t mode;
        uint32_t paletteType;
        uint8_t screen10Palette;
        // The 7 header bytes plus end + 1; for screen 5 that is 0x76A0 + 7 = 30375.
        size_t length;
        uint32_t end;
        uint32_t paletteAt; // 0: none
        uint32_t words;
        // The zero bytes after the data, the palette words and screen 3's
        // name table at 0x0800-0x0AFF apart.
        uint32_t zeroFrom, zeroTo;
    } cases[] = {
        {"screen 2", ScreenMode::Screen2, PaletteType::Auto, 0, 14343, 0x37FF, 0x1B80, 16, 0x1B00, 0x2000},
        {"screen 3", ScreenMode::Screen3, PaletteType::Auto, 0, 8263, 0x203F, 0x2020, 16, 0x0600, 0x2040},
        {"screen 5", ScreenMode::Screen5, PaletteType::Auto, 0, 30375, 0x769F, 0x7680, 16, 0x6A00, 0x76A0},
        {"screen 6", ScreenMode::Screen6, PaletteType::Auto, 0, 30351, 0x769F, 0x7680, 4, 0x6A00, 0x7688},
        {"screen 7", ScreenMode::Screen7, PaletteType::Auto, 0, 64167, 0xFA9F, 0xFA80, 16, 0xD400, 0xFAA0},
        {"screen 8", ScreenMode::Screen8, PaletteType::Auto, 0, 54279, 0xD3FF, 0, 0, 0xD400, 0xD400},
        {"screen 10 with its palette", ScreenMode::Screen10, PaletteType::Auto, 1, 64167, 0xFA9F, 0xFA80, 16,
         0xD400, 0xFAA0},
        {"screen 10, zero words", ScreenMode::Screen10, PaletteType::Auto, 0, 64167, 0xFA9F, 0xFA80, 16, 0xD400,
         0xFAA0},
        {"screen 12", ScreenMode::Screen12, PaletteType::Auto, 0, 54279, 0xD3FF, 0, 0, 0xD400, 0xD400},
    };
    std::unique_ptr<Image> source(poMakePhotoLikeImage(300, 220, 4));
    for (const Case &c : cases)
        for (uint8_t interlacedMode : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (interlacedMode ? ", interlaced" : ""));
            ConversionSettings settings = scSettings(c.mode);
            settings.PaletteType = c.paletteType;
            settings.Screen10Palette = c.screen10Palette;
            settings.InterlacedMode = interlacedMode;
            // Screens 2 and 3 are never interlaced.
            const bool twoPages = interlacedMode && c.mode >= ScreenMode::Screen5;
            // A second stream is always offered, and the writer must leave it empty unless the
            // picture is interlaced on a screen from Screen5 on.
            const Written w = writeSC(*source, settings, true);
            ASSERT_TRUE(w.preview);
            EXPECT_EQ(w.report, "");
            // A photo cannot be shown exactly, so the error is non-zero.
            EXPECT_GT(w.error.errorR + w.error.errorG + w.error.errorB, 0.0);

            std::vector<const std::vector<uint8_t> *> pages = {&w.main};
            if (twoPages)
                pages.push_back(&w.second);
            else
                EXPECT_TRUE(w.second.empty());
            for (const std::vector<uint8_t> *page : pages) {
                const std::vector<uint8_t> &file = *page;
                ASSERT_EQ(file.size(), c.length);
                // BSAVE header: 0xFE, start 0, end low byte first, then a zero word.
                const std::vector<uint8_t> header = {0xFE, 0, 0, static_cast<uint8_t>(c.end),
                                                     static_cast<uint8_t>(c.end >> 8), 0, 0};
                EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 7), header);
                const uint32_t wordsEnd = c.paletteAt + 2 * c.words;
                const bool names = c.mode == ScreenMode::Screen3;
                size_t nonZero = 0;
                // a is a memory address, found at byte 7 + a of the file; screen 6's four words
                // end at 0x7688, which is its zeroTo.
                for (uint32_t a = c.zeroFrom; a < c.zeroTo; a++)
                    if ((a < c.paletteAt || a >= wordsEnd) && !(names && a >= 0x0800 && a < 0x0B00))
                        nonZero += file[7 + a] != 0;
                EXPECT_EQ(nonZero, 0u) << "the gap before the palette words";
                for (uint32_t i = 0; i < c.words; i++) {
                    // With palette words switched off (screen 10, zero words), every word must be
                    // 0.
                    const uint32_t want = settings.bUsesPalette() ? iGetColorPaletteWord(w.palette.colors[i]) : 0;
                    EXPECT_EQ(iWordAt(file, 7 + c.paletteAt + 2 * i), want) << "word " << i;
                }
            }

            // iScreenNumber turns the mode into the screen number the reader expects.
            std::unique_ptr<Image> back =
                readSC(iScreenNumber(c.mode), settings, w.main, twoPages ? &w.second : nullptr);
            EXPECT_TRUE(readsBackAs(back.get(), *w.preview));
        }
}

// SCREEN 3 of MSX BASIC shows block (x, y) of the 64 x 48 through the name
// of cell (x / 2, y / 2) at 0x0800: byte (y / 2) % 4 * 2 + y % 2 of that
// name's pattern, its high nibble for an even x. Drawn that way from the file
// alone, as BLOAD ,S over SCREEN 3 shows it, the picture is the one the
// reader decodes from the pattern order.
TEST(SCWriter, Screen3ShowsThePictureThroughBasicsNameTable)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(160, 120, 4));
    const ConversionSettings settings = scSettings(ScreenMode::Screen3);
    const Written w = writeSC(*source, settings, false);
    // 7 + 0x203F + 1 = 8263 bytes.
    ASSERT_EQ(w.main.size(), 8263u);
    const uint8_t *vram = w.main.data() + 7;

    const struct {
        uint32_t row, column, name;
    } cells[] = {{0, 0, 0}, {0, 31, 31}, {3, 5, 5}, {4, 0, 32}, {11, 7, 71}, {20, 9, 169}, {23, 31, 191}};
    // Expected names follow (row / 4) * 32 + column: row 11, column 7 gives 2 * 32 + 7 = 71, and
    // row 20, column 9 gives 169.
    for (const auto &cell : cells)
        EXPECT_EQ(vram[0x0800 + cell.row * 32 + cell.column], cell.name) << cell.row << ", " << cell.column;

    std::unique_ptr<Image> back = readSC(3, settings, w.main, nullptr);
    ASSERT_TRUE(back);
    ASSERT_TRUE(readsBackAs(back.get(), *w.preview));
    size_t differing = 0;
    for (int32_t y = 0; y < 48; y++)
        for (int32_t x = 0; x < 64; x++) {
            // For example, block (3, 5) lies in cell (1, 2), whose name n points to pattern byte n
            // * 8 + 2 * 2 + 1 = n * 8 + 5; the low nibble is used because x is odd.
            const uint32_t name = vram[0x0800 + (y / 2) * 32 + x / 2];
            const uint32_t pattern = vram[name * 8 + (y / 2) % 4 * 2 + y % 2];
            const uint32_t index = x % 2 ? pattern & 15 : pattern >> 4;
            // The palette word of entry index, at 0x2020, low byte first.
            const Color shown = oGetPaletteWordColor(vram[0x2020 + 2 * index] | vram[0x2021 + 2 * index] << 8);
            const Color wanted = back->oGetPixel(x, y);
            differing += shown.R != wanted.R || shown.G != wanted.G || shown.B != wanted.B;
        }
    EXPECT_EQ(differing, 0u);
    // The picture has more than one colour, so a wrong name would show.
    std::vector<Color> colours = previewColors(*back);
    EXPECT_FALSE(std::all_of(colours.begin(), colours.end(), [&](const Color &c) {
        return c.R == colours[0].R && c.G == colours[0].G && c.B == colours[0].B;
    }));
}

TEST(SCWriter, InterlacedWithoutSecondPageWritesTheEvenRowsOnlyAndSaysSo)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(200, 300, 6));
    for (uint32_t mode : {ScreenMode::Screen5, ScreenMode::Screen7, ScreenMode::Screen8}) {
        SCOPED_TRACE(ScreenMode::kTexts[mode]);
        ConversionSettings settings = scSettings(mode);
        settings.PaletteType = PaletteType::MSX2;
        settings.InterlacedMode = 1;
        // The main bytes and the error must not depend on whether a second stream is offered.
        const Written both = writeSC(*source, settings, true);
        const Written alone = writeSC(*source, settings, false);
        EXPECT_EQ(alone.main, both.main);
        EXPECT_TRUE(alone.second.empty());
        EXPECT_NE(alone.report.find("Function: oWriteImageToSCFile"), std::string::npos) << alone.report;
        EXPECT_NE(alone.report.find("second page"), std::string::npos) << alone.report;
        // Bit-identical errors, so the error is the same whether or not there is a second stream.
        EXPECT_TRUE(sameBits(alone.error.errorR, both.error.errorR) &&
                    sameBits(alone.error.errorG, both.error.errorG) &&
                    sameBits(alone.error.errorB, both.error.errorB));
        // The even rows of the preview.
        std::unique_ptr<Image> back = readSC(iScreenNumber(mode), settings, alone.main, nullptr);
        ASSERT_TRUE(back);
        // The preview keeps both fields, so it has twice the rows of the main file alone.
        ASSERT_EQ(back->height * 2, alone.preview->height);
        size_t different = 0;
        for (int32_t y = 0; y < back->height; y++)
            for (int32_t x = 0; x < back->width; x++) {
                // Row y of the file matches row 2y of the preview.
                const Color a = back->oGetPixel(x, y), b = alone.preview->oGetPixel(x, 2 * y);
                different += a.R != b.R || a.G != b.G || a.B != b.B;
            }
        EXPECT_EQ(different, 0u);
    }
}

TEST(SCWriter, UnknownScreensAndRefusedWritesLeaveNothingReportedAsDone)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(64, 48, 2));
    // A raw mode value of 8, which the writer reports as an unhandled screen type.
    ConversionSettings settings = scSettings(8);
    const Written unknown = writeSC(*source, settings, true);
    // Nothing is written to either stream, and the error is zero.
    EXPECT_TRUE(unknown.main.empty() && unknown.second.empty());
    EXPECT_NE(unknown.report.find("Function: oWriteImageToSCFile"), std::string::npos) << unknown.report;
    EXPECT_NE(unknown.report.find("Unhandled screen type."), std::string::npos) << unknown.report;
    EXPECT_EQ(unknown.error.errorR + unknown.error.errorG + unknown.error.errorB, 0.0);

    // A stream open only for reading takes no byte.
    TempDir dir;
    const std::string path = dir.file("read-only.sc5");
    ASSERT_TRUE(writeFileBytes(path, {}));
    // An empty file opened read-only, so the first write fails.
    FILE *file = fopen(path.c_str(), "rb");
    ASSERT_TRUE(file);
    settings = scSettings(ScreenMode::Screen5);
    testing::internal::CaptureStderr();
    // The preview and palette pointers may be null here.
    const ColorError error = oWriteImageToSCFile(source.get(), &settings, file, nullptr, nullptr, nullptr);
    const std::string report = testing::internal::GetCapturedStderr();
    fclose(file);
    EXPECT_EQ(error.errorR + error.errorG + error.errorB, 0.0);
    EXPECT_NE(report.find("Unable to write the SC file."), std::string::npos) << report;
}
