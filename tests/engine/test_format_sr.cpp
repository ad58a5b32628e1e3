/*
 * Tests the reader of MSX SR screen files by building each input in memory as a bsave image and
 * opening it with openBytes. The first test checks that a palette file changes the colours only
 * when its header's start address is the palette table of the screen being read. The second checks
 * that a second page file becomes the odd lines, doubling the height and the pixel aspect ratio.
 * The last checks that an unhandled screen number gives no image and a report on standard error.
 */
#include "format_sr.h"
#include "palette.h"
#include "settings.h"
#include "screenfile_support.h"

#include <memory>
#include <string>
#include <vector>

namespace {

ConversionSettings defaultSettings()
{
    ConversionSettings settings;
    settings.vSetDefaults();
    return settings;
}

// The palette words of colours, low byte first.
std::vector<uint8_t> paletteWords(const std::vector<Color> &colors)
{
    std::vector<uint8_t> words;
    for (const Color &c : colors) {
        const uint32_t word = iGetColorPaletteWord(c);
        words.push_back(static_cast<uint8_t>(word));
        words.push_back(static_cast<uint8_t>(word >> 8));
    }
    return words;
}

} // namespace

// For each screen, the same data is read three ways: with a palette file loaded at the screen's
// own table, with no palette file, and with one loaded at another screen's table, which must act
// as if there were none.
TEST(SRReader, PaletteFileCountsOnlyWhereItsHeaderPutsIt)
{
    // Data: the first pixels show entries 1, 2 (screen 5 and 7 nibbles, the
    // two blocks of screen 3, the two colours of a screen 2 pattern byte
    // 0x80 with colour 0x12) and, for screen 6, 1, 2, 3, 0.
    struct Case {
        int32_t screen;
        uint32_t dataEnd;
        std::vector<std::pair<uint32_t, uint8_t>> data;
        uint32_t table;
        uint32_t words;
        Color defaultFirst, defaultSecond; // what entries 1 and 2 are without the file
    } cases[] = {
        {2, 0x37FF, {{0, 0x80}, {0x2000, 0x12}}, 0x1B80, 16, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {3, 0x05FF, {{0, 0x12}}, 0x2020, 16, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {5, 0x69FF, {{0, 0x12}}, 0x7680, 16, {0, 0, 0, 0}, {36, 219, 36, 0}},
        {6, 0x69FF, {{0, 0x6C}}, 0x7680, 4, {0, 0, 0, 0}, {36, 219, 36, 0}},
        {7, 0xD3FF, {{0, 0x12}}, 0xFA80, 16, {0, 0, 0, 0}, {36, 219, 36, 0}},
        {10, 0xD3FF, {{0, 0x18}, {1, 0x28}}, 0xFA80, 16, {0, 0, 0, 0}, {36, 219, 36, 0}},
    };
    std::vector<Color> colors;
    // Entry i has levels R = i & 7, G = 7 - (i & 7), B = i >> 1. For example, entry 1 is 1, 6, 0
    // and entry 2 is 2, 5, 1, so these differ from defaultFirst and defaultSecond of every case.
    for (int i = 0; i < 16; i++)
        colors.push_back(Color{static_cast<uint8_t>(iLevelToComponent(i & 7)), static_cast<uint8_t>(iLevelToComponent(7 - (i & 7))),
                               static_cast<uint8_t>(iLevelToComponent(i >> 1)), 0});
    const ConversionSettings settings = defaultSettings();
    for (const Case &c : cases) {
        SCOPED_TRACE("screen " + std::to_string(c.screen));
        std::vector<uint8_t> memory(c.dataEnd + 1, 0);
        for (const auto &b : c.data)
            memory[b.first] = b.second;
        const std::vector<uint8_t> data = bsave(0, c.dataEnd, memory);
        // Only the first c.words colours go into the file, so screen 6 writes just 4 words (8
        // bytes) and the others 16 words (32 bytes).
        const std::vector<Color> used(colors.begin(), colors.begin() + c.words);
        const std::vector<uint8_t> words = paletteWords(used);
        // The palette area of another screen: loaded, but not where this
        // screen reads its palette.
        const uint32_t elsewhere = c.table == 0xFA80 ? 0x7680 : 0xFA80;
        struct Variant {
            const char *what;
            bool hasPalette;
            uint32_t at;
            bool fromFile;
        } variants[] = {{"palette file", true, c.table, true},
                        {"no palette file", false, 0, false},
                        {"palette file elsewhere", true, elsewhere, false}};
        for (const Variant &v : variants) {
            SCOPED_TRACE(v.what);
            File file = openBytes(data);
            // The header spans exactly the words, so for screen 5 it loads 0x7680 to 0x769F; for
            // screen 6 it loads 0x7680 to 0x7687.
            File paletteFile = openBytes(bsave(v.at, v.at + 2 * c.words - 1, words));
            Palette out;
            std::unique_ptr<Image> image(poReadImageFromSRFile(c.screen, &settings, file.get(),
                                                               v.hasPalette ? paletteFile.get() : nullptr, nullptr,
                                                               &out));
            ASSERT_TRUE(image);
            // The palette file elsewhere also expects the defaults, because its words never reach
            // the screen's table.
            const Color first = v.fromFile ? colors[1] : c.defaultFirst;
            const Color second = v.fromFile ? colors[2] : c.defaultSecond;
            EXPECT_TRUE(colorIs(image->oGetPixel(0, 0), first.R, first.G, first.B, 255));
            EXPECT_TRUE(colorIs(image->oGetPixel(1, 0), second.R, second.G, second.B, 255));
            // Palette entries come back with alpha 0, while image pixels have alpha 255.
            EXPECT_TRUE(colorIs(out.colors[2], second.R, second.G, second.B, 0));
            // The output palette holds 16 entries in every variant, including screen 6, where the
            // file gives only 4 words.
            EXPECT_EQ(out.count, 16u);
        }
    }
}

TEST(SRReader, ReadsTheScreensWithoutPaletteAndTheSecondPage)
{
    const ConversionSettings settings = defaultSettings();
    struct Case {
        int32_t screen;
        uint32_t bytesPerLine;
        uint8_t even, odd;
        Color evenColor, oddColor;
    } cases[] = {
        {8, 256, 0x1C, 0xE0, {255, 0, 0, 255}, {0, 255, 0, 255}},
        {12, 256, 0xF8, 0x80, {255, 255, 255, 255}, {132, 132, 165, 255}},
        {5, 128, 0xFF, 0x44, {255, 255, 255, 255}, {36, 36, 255, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("screen " + std::to_string(c.screen));
        std::vector<uint8_t> page(c.bytesPerLine, 0), second(c.bytesPerLine, 0);
        page[0] = c.even;
        second[0] = c.odd;
        File file = openBytes(bsave(0, c.bytesPerLine - 1, page));
        File secondFile = openBytes(bsave(0, c.bytesPerLine - 1, second));
        std::unique_ptr<Image> image(
            poReadImageFromSRFile(c.screen, &settings, file.get(), nullptr, secondFile.get(), nullptr));
        ASSERT_TRUE(image);
        // A second page doubles the 212 lines to 424 and doubles the pixel aspect ratio.
        EXPECT_EQ(image->height, 424);
        EXPECT_TRUE(sameBits(image->pixelAspectRatio, 2.0 * 1.1041666666666667));
        EXPECT_TRUE(colorIs(image->oGetPixel(0, 0), c.evenColor.R, c.evenColor.G, c.evenColor.B, 255));
        EXPECT_TRUE(colorIs(image->oGetPixel(0, 1), c.oddColor.R, c.oddColor.G, c.oddColor.B, 255));
    }
}

TEST(SRReader, OtherScreenNumbersAreReportedAndGiveNoPicture)
{
    const ConversionSettings settings = defaultSettings();
    for (int32_t screen : {0, 4, 9, 255}) {
        // The data is 0x6A00 bytes of 0x11, so the file is large enough for screen 5; only the
        // screen number can make the read fail.
        File file = openBytes(bsave(0, 0x69FF, std::vector<uint8_t>(0x6A00, 0x11)));
        testing::internal::CaptureStderr();
        Image *image = poReadImageFromSRFile(screen, &settings, file.get(), nullptr, nullptr, nullptr);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr) << "screen " << screen;
        // Deleting the result also frees any image if a screen were unexpectedly decoded.
        delete image;
        EXPECT_NE(report.find("Function: poReadImageFromSRFile"), std::string::npos) << report;
        EXPECT_NE(report.find("Unhandled screen type."), std::string::npos) << report;
    }
}
