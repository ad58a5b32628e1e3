/*
 * Tests for the SR picture reader, `poReadImageFromSRFile`, and for the SR and RAW writer,
 * `oWriteImageToSRFile`, checked against each other through shared helpers. Inputs are built in
 * memory with `bsave`, which gives a 7-byte header, and opened as streams. Written output is
 * captured by `writeSR`, which also collects stderr so each test can check the reported text.
 * Writer tests round-trip: the bytes written are decoded again, by the reader or by a video-memory
 * decoder, and compared pixel by pixel with the preview the writer returned.
 */
#include "format_sr.h"
#include "palette.h"
#include "settings.h"
#include "screenfile_support.h"
#include "vram.h"

#include <algorithm>
#include <cstring>

#include <memory>
#include <string>
#include <vector>

namespace {

// Every test starts from `vSetDefaults`, and the cases change only what they test on top of that.
ConversionSettings defaultSettings()
{
    ConversionSettings settings;
    settings.vSetDefaults();
    return settings;
}

// The palette words of colours, low byte first.
std::vector<uint8_t> paletteWords(const std::vector<Color> &colors)
{
    // Each colour becomes two bytes, low byte first; a word 0x0123 is stored as 0x23, 0x01.
    std::vector<uint8_t> words;
    for (const Color &c : colors) {
        const uint32_t word = iGetColorPaletteWord(c);
        words.push_back(static_cast<uint8_t>(word));
        words.push_back(static_cast<uint8_t>(word >> 8));
    }
    return words;
}

} // namespace

// Each screen is read three ways, and the palette file only counts when its load address equals
// the screen's own palette table. When the file is absent, or loaded elsewhere, the pixels must
// keep the default entries.
TEST(SRReader, PaletteFileCountsOnlyWhereItsHeaderPutsIt)
{
    // Data: the first pixels show entries 1, 2 (screen 5 and 7 nibbles, the
    // two blocks of screen 3, the two colours of a screen 2 pattern byte
    // 0x80 with colour 0x12) and, for screen 6, 1, 2, 3, 0.
    struct Case {
        int32_t screen;
        // Inclusive end address of the data, so the memory image holds dataEnd + 1 bytes.
        uint32_t dataEnd;
        std::vector<std::pair<uint32_t, uint8_t>> data;
        // Load address the reader must see in the palette file's header before it uses the file's
        // words.
        uint32_t table;
        // Screen 6 uses four palette words; the other screens use 16.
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
    // Sixteen colours built from the levels, so entries 1 and 2 differ from both default sets the
    // cases list.
    for (int i = 0; i < 16; i++)
        colors.push_back(Color{static_cast<uint8_t>(iLevelToComponent(i & 7)),
                               static_cast<uint8_t>(iLevelToComponent(7 - (i & 7))),
                               static_cast<uint8_t>(iLevelToComponent(i >> 1)), 0});
    const ConversionSettings settings = defaultSettings();
    for (const Case &c : cases) {
        SCOPED_TRACE("screen " + std::to_string(c.screen));
        // Memory image starting zeroed, so only the case's few bytes are non-zero.
        std::vector<uint8_t> memory(c.dataEnd + 1, 0);
        for (const auto &b : c.data)
            memory[b.first] = b.second;
        const std::vector<uint8_t> data = bsave(0, c.dataEnd, memory);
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
            // The palette file covers 2 * words bytes from v.at; for screen 6 that is 8 bytes.
            File paletteFile = openBytes(bsave(v.at, v.at + 2 * c.words - 1, words));
            Palette out;
            std::unique_ptr<Image> image(poReadImageFromSRFile(c.screen, &settings, file.get(),
                                                               v.hasPalette ? paletteFile.get() : nullptr, nullptr,
                                                               &out));
            ASSERT_TRUE(image);
            // Colours from the file are expected only when its address matched; otherwise the
            // defaults stay.
            const Color first = v.fromFile ? colors[1] : c.defaultFirst;
            const Color second = v.fromFile ? colors[2] : c.defaultSecond;
            EXPECT_TRUE(colorIs(image->oGetPixel(0, 0), first.R, first.G, first.B, 255));
            EXPECT_TRUE(colorIs(image->oGetPixel(1, 0), second.R, second.G, second.B, 255));
            // The palette handed back carries alpha 0, while the image pixels carry 255.
            EXPECT_TRUE(colorIs(out.colors[2], second.R, second.G, second.B, 0));
            // The count is 16 even for screen 6, where the file holds only 4 words.
            EXPECT_EQ(out.count, 16u);
        }
    }
}

// With a second page, the reader interleaves the pages: page rows become even rows and second-page
// rows become odd rows. The height doubles to 424 and the aspect ratio doubles.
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
        // One row of each page, with only its first byte set, is enough to tell which page fills
        // which row.
        std::vector<uint8_t> page(c.bytesPerLine, 0), second(c.bytesPerLine, 0);
        page[0] = c.even;
        second[0] = c.odd;
        File file = openBytes(bsave(0, c.bytesPerLine - 1, page));
        File secondFile = openBytes(bsave(0, c.bytesPerLine - 1, second));
        std::unique_ptr<Image> image(
            poReadImageFromSRFile(c.screen, &settings, file.get(), nullptr, secondFile.get(), nullptr));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->height, 424);
        EXPECT_TRUE(sameBits(image->pixelAspectRatio, 2.0 * 1.1041666666666667));
        EXPECT_TRUE(colorIs(image->oGetPixel(0, 0), c.evenColor.R, c.evenColor.G, c.evenColor.B, 255));
        EXPECT_TRUE(colorIs(image->oGetPixel(0, 1), c.oddColor.R, c.oddColor.G, c.oddColor.B, 255));
    }
}

// Screen numbers the reader has no decoder for must give null and print both the function name and
// the reason to stderr.
TEST(SRReader, OtherScreenNumbersAreReportedAndGiveNoPicture)
{
    const ConversionSettings settings = defaultSettings();
    for (int32_t screen : {0, 4, 9, 255}) {
        // A full screen 5 sized memory image of 0x6A00 bytes is given, so the rejection depends on
        // the screen number alone.
        File file = openBytes(bsave(0, 0x69FF, std::vector<uint8_t>(0x6A00, 0x11)));
        testing::internal::CaptureStderr();
        Image *image = poReadImageFromSRFile(screen, &settings, file.get(), nullptr, nullptr, nullptr);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr) << "screen " << screen;
        delete image;
        EXPECT_NE(report.find("Function: poReadImageFromSRFile"), std::string::npos) << report;
        EXPECT_NE(report.find("Unhandled screen type."), std::string::npos) << report;
    }
}

namespace {

// Sets the conversion type, the screen mode and the standard RGB to YJK method on top of the
// defaults.
ConversionSettings srSettings(uint32_t screenMode, uint32_t type = ConversionType::SR)
{
    ConversionSettings settings = defaultSettings();
    settings.ConversionType = type;
    settings.ScreenMode = screenMode;
    settings.RGB2YJKMethod = RGB2YJKMethod::Standard;
    return settings;
}

// Everything one write produces: the bytes of each stream, the preview, the palette handed back,
// the colour error and the captured stderr.
struct Written {
    std::vector<uint8_t> main, palette, second;
    std::unique_ptr<Image> preview;
    Palette paletteOut;
    ColorError error;
    std::string report;
};

// Writes source as SR with the companion streams asked for; with raw, one
// stream serves as output and palette stream, as for a RAW file.
Written writeSR(const Image &source, const ConversionSettings &settings, bool withPalette, bool withSecondPage,
                bool raw = false)
{
    Written w;
    File main = newFile(), palette = newFile(), second = newFile();
    // In raw mode the main stream is passed as the palette stream too, so palette words and data
    // land in one output and the separate palette stream stays empty.
    FILE *paletteStream = raw ? main.get() : (withPalette ? palette.get() : nullptr);
    Image *preview = nullptr;
    // Cleared first, so a writer that hands no palette back leaves a count of 0.
    w.paletteOut.count = 0;
    testing::internal::CaptureStderr();
    w.error = oWriteImageToSRFile(&source, &settings, main.get(), paletteStream,
                                  withSecondPage ? second.get() : nullptr, &preview, &w.paletteOut);
    w.report = testing::internal::GetCapturedStderr();
    // The test takes ownership of the preview the writer allocated.
    w.preview.reset(preview);
    w.main = streamBytes(main.get());
    w.palette = streamBytes(palette.get());
    w.second = streamBytes(second.get());
    return w;
}

std::vector<uint8_t> header(uint32_t start, uint32_t end)
{
    // With no data this yields only the 7-byte header for the range, which is compared against the
    // first 7 bytes written.
    return bsave(start, end, {});
}

std::vector<uint8_t> prefix(const std::vector<uint8_t> &bytes, size_t n)
{
    // Clamps n to the vector's size, so a short or empty output gives a short prefix instead of
    // reading past the end.
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

} // namespace

// Each screen mode is written plain and interlaced, then read back and expected to match the
// preview. Each case sets the sizes the test expects: a header plus dataEnd + 1 bytes per page,
// and a palette file of 7 + 2 * words bytes at the screen's table address, or no palette file at
// all.
TEST(SRWriter, EveryScreenReadsBackAsItsPreview)
{
    struct Case {
        const char *what;
        uint32_t mode;
        uint8_t screen10Palette;
        uint32_t dataEnd;
        uint32_t paletteAt; // 0: no palette file
        size_t paletteLength;
    } cases[] = {
        {"screen 2", ScreenMode::Screen2, 0, 0x37FF, 0x1B80, 39},
        {"screen 3", ScreenMode::Screen3, 0, 0x05FF, 0x2020, 39},
        {"screen 5", ScreenMode::Screen5, 0, 0x69FF, 0x7680, 39},
        {"screen 6", ScreenMode::Screen6, 0, 0x69FF, 0x7680, 15},
        {"screen 7", ScreenMode::Screen7, 0, 0xD3FF, 0xFA80, 39},
        {"screen 8", ScreenMode::Screen8, 0, 0xD3FF, 0, 0},
        {"screen 10", ScreenMode::Screen10, 1, 0xD3FF, 0xFA80, 39},
        {"screen 12", ScreenMode::Screen12, 0, 0xD3FF, 0, 0},
    };
    std::unique_ptr<Image> source(poMakePhotoLikeImage(230, 300, 8));
    for (const Case &c : cases)
        for (uint8_t interlacedMode : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (interlacedMode ? ", interlaced" : ""));
            ConversionSettings settings = srSettings(c.mode);
            settings.Screen10Palette = c.screen10Palette;
            settings.InterlacedMode = interlacedMode;
            // Relies on the order of the ScreenMode values: interlacing gives a second page only
            // from screen 5 on, so interlaced screens 2 and 3 still write one page.
            const bool twoPages = interlacedMode && c.mode >= ScreenMode::Screen5;
            const Written w = writeSR(*source, settings, true, true);
            ASSERT_TRUE(w.preview);
            EXPECT_EQ(w.report, "");
            // A photo-like source cannot be matched exactly, so a zero error total would mean no
            // colour error was measured.
            EXPECT_GT(w.error.errorR + w.error.errorG + w.error.errorB, 0.0);

            for (const std::vector<uint8_t> *page : {&w.main, &w.second}) {
                if (page == &w.second && !twoPages) {
                    EXPECT_TRUE(page->empty());
                    continue;
                }
                EXPECT_EQ(page->size(), 7 + c.dataEnd + 1);
                EXPECT_EQ(prefix(*page, 7), header(0, c.dataEnd));
            }
            ASSERT_EQ(w.palette.size(), c.paletteLength);
            if (c.paletteAt) {
                EXPECT_EQ(prefix(w.palette, 7), header(c.paletteAt, c.paletteAt + 0x1F));
                // Every word present after the header must equal the palette handed back; screen 6
                // has 4 words, the others 16.
                for (size_t i = 0; 7 + 2 * i < w.palette.size(); i++)
                    EXPECT_EQ(iWordAt(w.palette, 7 + 2 * i), iGetColorPaletteWord(w.paletteOut.colors[i]))
                        << "word " << i;
            }

            File main = openBytes(w.main), palette = openBytes(w.palette), second = openBytes(w.second);
            // The palette file is passed only when one was expected, and the second page only when
            // two pages were written.
            std::unique_ptr<Image> back(poReadImageFromSRFile(iScreenNumber(c.mode), &settings, main.get(),
                                                              c.paletteAt ? palette.get() : nullptr,
                                                              twoPages ? second.get() : nullptr, nullptr));
            EXPECT_TRUE(readsBackAs(back.get(), *w.preview));
        }
}

// Interlaced output with no stream for the second page must report that, yet still write a full
// screen 5 page and palette. The page holds only the preview's even rows.
TEST(SRWriter, InterlacedWithoutSecondPageWritesTheEvenRowsOnlyAndSaysSo)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(200, 300, 9));
    ConversionSettings settings = srSettings(ScreenMode::Screen5);
    settings.InterlacedMode = 1;
    const Written w = writeSR(*source, settings, true, false);
    EXPECT_NE(w.report.find("Function: oWriteImageToSRFile"), std::string::npos) << w.report;
    EXPECT_NE(w.report.find("second page"), std::string::npos) << w.report;
    ASSERT_TRUE(w.preview);
    // The preview keeps both fields, 424 rows, although only one page is written.
    ASSERT_EQ(w.preview->height, 424);
    EXPECT_EQ(w.main.size(), 7u + 0x6A00);
    EXPECT_EQ(prefix(w.main, 7), header(0, 0x69FF));
    EXPECT_EQ(w.palette.size(), 39u);

    // The main file holds the even rows of the picture, as with a second page.
    File main = openBytes(w.main), palette = openBytes(w.palette);
    std::unique_ptr<Image> back(poReadImageFromSRFile(5, &settings, main.get(), palette.get(), nullptr, nullptr));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->height, 212);
    size_t different = 0;
    for (int32_t y = 0; y < 212; y++)
        for (int32_t x = 0; x < 256; x++) {
            // Row y read back must match preview row 2y, the even row.
            const Color a = back->oGetPixel(x, y), b = w.preview->oGetPixel(x, 2 * y);
            different += a.R != b.R || a.G != b.G || a.B != b.B;
        }
    EXPECT_EQ(different, 0u);
}

// RAW output is the palette words followed by the picture data, cut to the output size where the
// screen allows. Worked sizes at 4 bits per pixel: 100 x 50 gives 2500 bytes, and 101 x 51 gives
// 5151 pixels, or 20604 bits, rounded up to 2576 bytes. Screens 2 and 3 keep fixed sizes of 12288
// and 1536 bytes whatever the output size.
TEST(RAWWriter, PaletteWordsThenTheDataOfTheCutPicture)
{
    struct Case {
        const char *what;
        uint32_t mode;
        int32_t outWidth, outHeight;
        int32_t width, height; // of the picture converted
        size_t words;
        size_t dataBytes;
    } cases[] = {
        {"screen 5 cut", ScreenMode::Screen5, 100, 50, 100, 50, 16, 2500},
        {"screen 5, the last byte filled up", ScreenMode::Screen5, 101, 51, 101, 51, 16, 2576},
        {"screen 6 at the default size", ScreenMode::Screen6, 256, 212, 256, 212, 4, 13568},
        {"screen 7 not enlarged", ScreenMode::Screen7, 600, 300, 512, 212, 16, 54272},
        {"screen 8", ScreenMode::Screen8, 256, 212, 256, 212, 0, 54272},
        {"screen 2 whatever the size", ScreenMode::Screen2, 100, 50, 100, 50, 16, 12288},
        {"screen 2", ScreenMode::Screen2, 256, 212, 256, 192, 16, 12288},
        {"screen 3", ScreenMode::Screen3, 256, 212, 64, 48, 16, 1536},
        {"screen 10 without its palette", ScreenMode::Screen10, 256, 212, 256, 212, 16, 54272},
        {"screen 12", ScreenMode::Screen12, 256, 212, 256, 212, 0, 54272},
    };
    std::unique_ptr<Image> source(poMakePhotoLikeImage(240, 180, 10));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConversionSettings settings = srSettings(c.mode, ConversionType::RAW);
        settings.OutputWidth = c.outWidth;
        settings.OutputHeight = c.outHeight;
        const Written w = writeSR(*source, settings, true, true, true);
        ASSERT_TRUE(w.preview);
        EXPECT_EQ(w.report, "");
        EXPECT_EQ(w.preview->width, c.width);
        EXPECT_EQ(w.preview->height, c.height);
        ASSERT_EQ(w.main.size(), 2 * c.words + c.dataBytes);
        // In raw mode nothing goes to the separate palette stream or to the second page.
        EXPECT_TRUE(w.palette.empty() && w.second.empty());

        // Interlacing is not for RAW.
        settings.InterlacedMode = 1;
        // Turning interlacing on must not change a byte of the RAW output.
        EXPECT_EQ(writeSR(*source, settings, true, true, true).main, w.main);

        // Decoded with the file's own palette words, the data shows the
        // preview. RAW hands no palette back.
        Color colors[16] = {};
        for (size_t i = 0; i < c.words; i++) {
            colors[i] = oGetPaletteWordColor(iWordAt(w.main, 2 * i));
            if (c.mode == ScreenMode::Screen10) {
                // Screen 10 still writes 16 palette words, but the test expects every one of them
                // to be zero.
                EXPECT_EQ(iWordAt(w.main, 2 * i), 0u) << "no palette was built";
            }
        }
        const std::vector<uint8_t> data(w.main.begin() + static_cast<std::ptrdiff_t>(2 * c.words), w.main.end());
        size_t different = 0;
        if (c.mode == ScreenMode::Screen5 || c.mode == ScreenMode::Screen6 || c.mode == ScreenMode::Screen7) {
            // The pixels follow one another over the row ends.
            const int64_t bits = c.mode == ScreenMode::Screen6 ? 2 : 4;
            const int64_t pixels = static_cast<int64_t>(c.width) * c.height;
            for (int64_t k = 0; k < pixels; k++) {
                const int64_t bit = k * bits;
                // Pixel k starts at bit k * bits, counted from the top of each byte. At 4 bits, k
                // = 0 shifts by 4 and takes the high nibble, and k = 1 shifts by 0 and takes the
                // low nibble.
                const uint32_t index = data[static_cast<size_t>(bit / 8)] >> (8 - bits - bit % 8) & ((1u << bits) - 1);
                const Color a = colors[index];
                const Color b =
                    w.preview->oGetPixel(static_cast<int32_t>(k % c.width), static_cast<int32_t>(k / c.width));
                different += a.R != b.R || a.G != b.G || a.B != b.B;
            }
            // Number of unused low bits in the last byte. For 101 x 51 at 4 bits, 20604 % 8 = 4,
            // so 4 bits must be zero; a byte-aligned total gives 0.
            const int64_t spare = (8 - pixels * bits % 8) % 8;
            EXPECT_EQ(data.back() & ((1u << spare) - 1), 0u) << "the last byte is filled up with zero bits";
        } else {
            // Into the video-memory model where the screen keeps them.
            VRAM vram;
            // The VRAM palette takes all 16 entries; those past the file's words stay zeroed.
            for (int i = 0; i < 16; i++)
                vram.palette[i] = colors[i];
            std::unique_ptr<Image> screen;
            switch (c.mode) {
            case ScreenMode::Screen2:
                // The first 6144 data bytes go to address 0 and the next 6144 to 0x2000, splitting
                // the 12288 bytes in two.
                memcpy(vram.memory, data.data(), 6144);
                memcpy(vram.memory + 0x2000, data.data() + 6144, 6144);
                // The 768 positions from 0x1800 get i modulo 256, so the numbering 0 to 255
                // repeats three times.
                for (int i = 0; i < 768; i++)
                    vram.memory[0x1800 + i] = static_cast<uint8_t>(i);
                screen.reset(poDecodeScreen2(&vram));
                break;
            case ScreenMode::Screen3:
                memcpy(vram.memory, data.data(), data.size());
                screen.reset(poDecodeScreen3(&vram));
                break;
            default:
                memcpy(vram.memory, data.data(), data.size());
                // The decoders are called with false and 0 for their extra options.
                screen.reset(c.mode == ScreenMode::Screen8    ? poDecodeScreen8(&vram, false, false)
                             : c.mode == ScreenMode::Screen10 ? poDecodeScreen10(&vram, false, 0, false)
                                                              : poDecodeScreen12(&vram, false, 0, false));
                break;
            }
            for (int32_t y = 0; y < c.height; y++)
                for (int32_t x = 0; x < c.width; x++) {
                    const Color a = screen->oGetPixel(x, y), b = w.preview->oGetPixel(x, y);
                    different += a.R != b.R || a.G != b.G || a.B != b.B;
                }
        }
        EXPECT_EQ(different, 0u);
    }
}

// Mode value 8 must be rejected in both SR and RAW. Nothing is written to any stream, the failure
// is reported, and the error totals stay zero.
TEST(SRWriter, UnknownScreensWriteNothing)
{
    std::unique_ptr<Image> source(poMakePhotoLikeImage(64, 48, 2));
    for (uint32_t type : {ConversionType::SR, ConversionType::RAW}) {
        const ConversionSettings settings = srSettings(8, type);
        const Written w = writeSR(*source, settings, true, true, type == ConversionType::RAW);
        EXPECT_TRUE(w.main.empty() && w.palette.empty() && w.second.empty());
        EXPECT_NE(w.report.find("Function: oWriteImageToSRFile"), std::string::npos) << w.report;
        EXPECT_NE(w.report.find("Unhandled screen type."), std::string::npos) << w.report;
        EXPECT_EQ(w.error.errorR + w.error.errorG + w.error.errorB, 0.0);
    }
}

// The file is opened read-only, so the writer gets a stream that takes no byte.
TEST(SRWriter, AStreamThatTakesNoByteIsReported)
{
    TempDir dir;
    const std::string path = dir.file("read-only.sr5");
    ASSERT_TRUE(writeFileBytes(path, {}));
    std::unique_ptr<Image> source(poMakePhotoLikeImage(64, 48, 2));
    for (uint32_t type : {ConversionType::SR, ConversionType::RAW}) {
        const ConversionSettings settings = srSettings(ScreenMode::Screen5, type);
        FILE *file = fopen(path.c_str(), "rb");
        ASSERT_TRUE(file);
        testing::internal::CaptureStderr();
        // The same read-only stream serves as main and palette stream, and null is passed for the
        // second page, the preview and the palette out.
        const ColorError error = oWriteImageToSRFile(source.get(), &settings, file, file, nullptr, nullptr, nullptr);
        const std::string report = testing::internal::GetCapturedStderr();
        fclose(file);
        // A failed write must give zero error totals along with the report.
        EXPECT_EQ(error.errorR + error.errorG + error.errorB, 0.0);
        EXPECT_NE(report.find("Unable to write the SR file."), std::string::npos) << report;
    }
}
