#include "format_sc.h"
#include "palette.h"
#include "settings.h"
#include "screenfile_support.h"
#include "vram.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kMSXAspect = 1.1041666666666667;

ConversionSettings defaultSettings()
{
    ConversionSettings settings;
    settings.vSetDefaults();
    return settings;
}

void vPutWord(std::vector<uint8_t> &memory, size_t at, uint32_t word)
{
    memory[at] = static_cast<uint8_t>(word);
    memory[at + 1] = static_cast<uint8_t>(word >> 8);
}

// Palette word of entry i of a palette that differs from the MSX2 default
// in every entry: R = i & 7, G = 7 - (i & 7), B = i >> 1.
uint32_t iTestWord(int i)
{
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
        uint32_t end;
        uint32_t paletteAt; // 0: none
        int32_t paletteWords;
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
        for (uint32_t table : {0x1B80u, 0x2020u, 0x7680u, 0xFA80u})
            if (table + 32 <= memory.size())
                for (int i = 0; i < 16; i++)
                    vPutWord(memory, table + 2 * i, 0x0777);
        if (c.paletteAt)
            for (int i = 0; i < c.paletteWords; i++)
                vPutWord(memory, c.paletteAt + 2 * i, iTestWord(i));
        for (const auto &b : c.bytes)
            memory[b.first] = b.second;
        File file = openBytes(bsave(0, c.end, memory));
        ASSERT_TRUE(file);

        Palette palette;
        palette.count = 3;
        std::unique_ptr<Image> image(poReadImageFromSCFile(c.screen, &settings, file.get(), nullptr, &palette));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->bytesPerPixel, 3u);
        EXPECT_TRUE(sameBits(image->pixelAspectRatio, c.aspect * kMSXAspect));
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
        EXPECT_EQ(one->height, 212);
        EXPECT_EQ(two->height, 424);
        EXPECT_EQ(two->width, one->width);
        EXPECT_TRUE(sameBits(two->pixelAspectRatio, one->pixelAspectRatio * 2.0));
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
        EXPECT_TRUE(colorIs(image->oGetPixel(3, 32), 0, 0, 0, 255));
        EXPECT_TRUE(colorIs(image->oGetPixel(0, 0), 0, 0, 0, 255));
    }
    // A file shorter than its header says fills what it holds; an empty
    // file decodes the model as it starts.
    for (const std::vector<uint8_t> &bytes : {bsave(0, 0x769F, {0xFF}), std::vector<uint8_t>{}}) {
        File file = openBytes(bytes);
        std::unique_ptr<Image> image(poReadImageFromSCFile(5, &settings, file.get(), nullptr, nullptr));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 256);
        const uint8_t first = bytes.empty() ? 0 : 255;
        EXPECT_TRUE(colorIs(image->oGetPixel(1, 0), first, first, first, 255));
        EXPECT_TRUE(colorIs(image->oGetPixel(2, 0), 0, 0, 0, 255));
    }
}

TEST(SCReader, OtherScreenNumbersAreReportedAndGiveNoPicture)
{
    const ConversionSettings settings = defaultSettings();
    for (int32_t screen : {0, 1, 4, 9, 11, 13, -1}) {
        File file = openBytes(bsave(0, 0x769F, std::vector<uint8_t>(0x76A0, 0x11)));
        Palette palette;
        palette.count = 5;
        testing::internal::CaptureStderr();
        Image *image = poReadImageFromSCFile(screen, &settings, file.get(), nullptr, &palette);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr) << "screen " << screen;
        delete image;
        EXPECT_NE(report.find("Function: poReadImageFromSCFile"), std::string::npos) << report;
        EXPECT_NE(report.find("Unhandled screen type."), std::string::npos) << report;
        EXPECT_EQ(palette.count, 5u);
    }
}
